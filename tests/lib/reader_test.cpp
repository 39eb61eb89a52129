// SPDX-License-Identifier: MIT
// Tests of the MIDI file reader: byte strings in, the sequence of hook calls
// out (as one log line each), and the fatal messages with exit status 1.
#include <gtest/gtest.h>

#include "smf_bytes.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "midifile.h"

namespace {

// Feeds byte strings to mfread() and checks the hook calls it makes. The reader pulls its input
// through vecgetc(), which walks In by Pos, and the hooks set by install() append lines to Log;
// run() resets this shared state, reads one input and returns the log for comparison. Tests that
// need a hook of their own call install() first and then replace it. Fatal inputs are run in a
// child process, because the reader ends the process on them.
std::vector<unsigned char> In;
size_t Pos;
std::string Log;

// Bytes come back as 0 to 255, so a 0xFF in the data stays distinct from the -1 that marks the end
// of input.
int vecgetc() { return Pos < In.size() ? In[Pos++] : -1; }

void add(const std::string &s) { Log += s + "\n"; }

std::string hexbytes(int n, const char *m)
{
    std::string s;
    // Room for a space, two hex digits and the terminating zero. Without the cast below, a
    // negative char such as 0xaa would widen to ffffffaa and be cut to " ff".
    char b[4];
    for (int i = 0; i < n; i++) {
        std::snprintf(b, sizeof b, " %02x", (unsigned char)m[i]);
        s += b;
    }
    return s;
}

// Mf_currtime is read while the hook runs, so a line carries the event's time in ticks from the
// start of its track. For example, the delta time 81 80 00 is 1 * 16384, and a following 7f adds
// 127: the log shows @16384 and then @16511.
std::string at() { return "@" + std::to_string(Mf_currtime) + " "; }

// Sets the hooks anew each time, because they are globals and some tests replace them or set them
// to null. The lambdas capture nothing, so that they convert to plain function pointers; this is
// why the log and input are globals too.
void install()
{
    Mf_getc = vecgetc;
    // Only prints and returns; the exit with status 1 that the failure tests expect comes from the
    // reader afterwards. The angle brackets mark where the message begins and ends.
    Mf_error = [](const char *m) { std::fprintf(stderr, "ERR<%s>\n", m); };
    Mf_header = [](int f, int n, int d) {
        add("header " + std::to_string(f) + " " + std::to_string(n) + " " + std::to_string(d));
    };
    Mf_starttrack = [] { add("start"); };
    Mf_endtrack = [] { add("end"); };
    // A note-on of velocity 0 is logged as "on", not "off": the reader hands it over unchanged.
    Mf_on = [](int c, int k, int v) {
        add(at() + "on " + std::to_string(c) + " " + std::to_string(k) + " " + std::to_string(v));
    };
    Mf_off = [](int c, int k, int v) {
        add(at() + "off " + std::to_string(c) + " " + std::to_string(k) + " " + std::to_string(v));
    };
    Mf_pressure = [](int c, int k, int v) {
        add(at() + "pressure " + std::to_string(c) + " " + std::to_string(k) + " " +
            std::to_string(v));
    };
    Mf_parameter = [](int c, int k, int v) {
        add(at() + "parameter " + std::to_string(c) + " " + std::to_string(k) + " " +
            std::to_string(v));
    };
    // The two data bytes arrive apart and in file order: e3 00 40 gives "pitchbend 3 0 64", not
    // one combined value.
    Mf_pitchbend = [](int c, int k, int v) {
        add(at() + "pitchbend " + std::to_string(c) + " " + std::to_string(k) + " " +
            std::to_string(v));
    };
    Mf_program = [](int c, int p) {
        add(at() + "program " + std::to_string(c) + " " + std::to_string(p));
    };
    Mf_chanpressure = [](int c, int p) {
        add(at() + "chanpressure " + std::to_string(c) + " " + std::to_string(p));
    };
    // The reader puts the status byte in front of the data, so n is one more than the packet's
    // length: a packet of length 4 arrives as "f0 43 12 00 07", and one of length 0 as just "f0".
    Mf_sysex = [](int n, char *m) { add(at() + "sysex" + hexbytes(n, m)); };
    // Takes 0xF7 packets that are not merged into a sysex. Here the status byte is not part of the
    // data: f7 03 40 00 f7 is logged as "40 00 f7".
    Mf_arbitrary = [](int n, char *m) { add(at() + "arbitrary" + hexbytes(n, m)); };
    // Receives types without a hook of their own, and also known types whose length is not the
    // fixed one. The type is printed in decimal: a tempo event (0x51) of length 0 gives "metamisc
    // 81".
    Mf_metamisc = [](int t, int n, char *m) {
        add(at() + "metamisc " + std::to_string(t) + hexbytes(n, m));
    };
    Mf_seqnum = [](int n) { add(at() + "seqnum " + std::to_string(n)); };
    // Called for an end of track that closes the chunk; an earlier one comes as "metamisc 47". The
    // "end" line is separate and appears even when a track has no such event.
    Mf_eot = [] { add(at() + "eot"); };
    // The values are signed: a last byte of 0xff is logged as -1, just as the key signature byte
    // 0xfd below becomes -3.
    Mf_smpte = [](int a, int b, int c, int d, int e) {
        add(at() + "smpte " + std::to_string(a) + " " + std::to_string(b) + " " +
            std::to_string(c) + " " + std::to_string(d) + " " + std::to_string(e));
    };
    // The three data bytes are joined high byte first: 07 a1 20 is 500000.
    Mf_tempo = [](long t) { add(at() + "tempo " + std::to_string(t)); };
    Mf_timesig = [](int a, int b, int c, int d) {
        add(at() + "timesig " + std::to_string(a) + " " + std::to_string(b) + " " +
            std::to_string(c) + " " + std::to_string(d));
    };
    Mf_keysig = [](int a, int b) {
        add(at() + "keysig " + std::to_string(a) + " " + std::to_string(b));
    };
    Mf_sqspecific = [](int n, char *m) { add(at() + "sqspecific" + hexbytes(n, m)); };
    Mf_text = [](int t, int n, char *m) {
        // Built from pointer and length, so the text may hold zero bytes and needs no terminator.
        add(at() + "text " + std::to_string(t) + " " + std::to_string(n) + " " + std::string(m, n));
    };
    Mf_warning = [](const char *m) { add(at() + "warning " + m); };
}


std::string run(const Bytes &in, int nomerge = 0)
{
    In = in;
    Pos = 0;
    Log.clear();
    // The value 1 makes the reader join a sysex with its 0xF7 continuations and deliver it once
    // complete; with 0 the packets are delivered one by one, the continuations through
    // Mf_arbitrary.
    Mf_nomerge = nomerge;
    install();
    mfread();
    return Log;
}

struct Case {
    const char *name;
    Bytes in;
    int nomerge;
    const char *log;
};

// Parameterised tests show the case by its name.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class ReaderEvents : public ::testing::TestWithParam<Case> {};

// Compares the whole log, so an extra, missing or misplaced hook call fails the case as surely as
// a wrong value.
TEST_P(ReaderEvents, GiveTheseHookCalls)
{
    const Case &c = GetParam();
    EXPECT_EQ(run(c.in, c.nomerge), c.log);
}

const Bytes H = header();

// The generator at the end makes the case names part of the test names, so they must be unique and
// hold only letters, digits and underscores. The same sysex bytes appear with nomerge 1 and 0 to
// show both deliveries. A sysex still waiting for its continuation when the track ends gives no
// log line at all.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderEvents,
    ::testing::Values(
        Case{"empty_input", {}, 0, ""},
        Case{"header_only", header(1, 2, 96), 0, "header 1 2 96\n"},
        Case{"long_header_skipped",
             cat(Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 10, 0, 1, 0, 1, 0, 96, 9, 9, 9, 9},
                 track({0, 0xff, 0x2f, 0})),
             0, "header 1 1 96\nstart\n@0 eot\nend\n"},
        Case{"header_values_unchecked", header(7, 65535, 0xe728), 0, "header 7 65535 59176\n"},
        Case{"end_after_two_tag_bytes", cat(H, Bytes{'M', 'T'}), 0, "header 0 1 96\n"},
        Case{"delta_times_add_up",
             cat(H, track({0x81, 0x80, 0x00, 0x90, 60, 64, 0x7f, 0x80, 60, 0})), 0,
             "header 0 1 96\nstart\n@16384 on 0 60 64\n@16511 off 0 60 0\nend\n"},
        Case{"running_status", cat(H, track({0, 0x90, 0x3c, 0x40, 0, 0x3c, 0})), 0,
             "header 0 1 96\nstart\n@0 on 0 60 64\n@0 on 0 60 0\nend\n"},
        Case{"running_status_survives_meta",
             cat(H, track({0, 0x90, 0x3c, 0x40, 0, 0xff, 0x01, 1, 'x', 0, 0x40, 0x40})), 0,
             "header 0 1 96\nstart\n@0 on 0 60 64\n@0 text 1 1 x\n@0 on 0 64 64\nend\n"},
        Case{"every_channel_message",
             cat(H, track({0, 0x85, 1, 2, 0, 0xa6, 3, 4, 0, 0xb7, 5, 6, 0, 0xc8, 7, 0, 0xd9, 8,
                           0, 0xe3, 0x00, 0x40})),
             0,
             "header 0 1 96\nstart\n@0 off 5 1 2\n@0 pressure 6 3 4\n@0 parameter 7 5 6\n"
             "@0 program 8 7\n@0 chanpressure 9 8\n@0 pitchbend 3 0 64\nend\n"},
        Case{"meta_values",
             cat(H, track({0, 0xff, 0x00, 2, 0x01, 0x02, 0, 0xff, 0x51, 3, 0x07, 0xa1, 0x20, 0,
                           0xff, 0x54, 5, 1, 2, 3, 4, 0xff, 0, 0xff, 0x58, 4, 6, 3, 24, 8, 0,
                           0xff, 0x59, 2, 0xfd, 0x01, 0, 0xff, 0x7f, 2, 0xaa, 0xbb, 0, 0xff,
                           0x21, 1, 0x05, 0, 0xff, 0x0f, 1, 'z'})),
             0,
             "header 0 1 96\nstart\n@0 seqnum 258\n@0 tempo 500000\n@0 smpte 1 2 3 4 -1\n"
             "@0 timesig 6 3 24 8\n@0 keysig -3 1\n@0 sqspecific aa bb\n@0 metamisc 33 05\n"
             "@0 text 15 1 z\nend\n"},
        // Fixed-size meta events of another size come as they are.
        Case{"short_and_long_meta_events",
             cat(H, track({0, 0xff, 0x00, 1, 0x01, 0, 0xff, 0x51, 0, 0, 0xff, 0x58, 1, 3, 0,
                           0xff, 0x59, 1, 0xfe, 0, 0xff, 0x54, 2, 1, 2, 0, 0xff, 0x01, 1, 'q',
                           0, 0xff, 0x51, 4, 7, 0xa1, 0x20, 9, 0, 0xff, 0x2f, 1, 5, 0, 0xff,
                           0x59, 3, 1, 0, 0})),
             0,
             "header 0 1 96\nstart\n@0 metamisc 0 01\n@0 metamisc 81\n@0 metamisc 88 03\n"
             "@0 metamisc 89 fe\n@0 metamisc 84 01 02\n@0 text 1 1 q\n@0 metamisc 81 07 a1 20 09\n"
             "@0 metamisc 47 05\n@0 metamisc 89 01 00 00\nend\n"},
        Case{"sysex_merged",
             cat(H, track({0, 0xf0, 4, 0x43, 0x12, 0, 7, 0, 0xf7, 3, 0x40, 0, 0xf7})), 1,
             "header 0 1 96\nstart\n@0 sysex f0 43 12 00 07 40 00 f7\nend\n"},
        Case{"sysex_not_merged",
             cat(H, track({0, 0xf0, 4, 0x43, 0x12, 0, 7, 0, 0xf7, 3, 0x40, 0, 0xf7})), 0,
             "header 0 1 96\nstart\n@0 sysex f0 43 12 00 07\n@0 arbitrary 40 00 f7\nend\n"},
        Case{"zero_length_f7_completes_held_sysex",
             cat(H, track({0, 0xf0, 2, 0x43, 0x12, 5, 0xf7, 0})), 1,
             "header 0 1 96\nstart\n@5 sysex f0 43 12\nend\n"},
        Case{"held_sysex_dropped_at_track_end", cat(H, track({0, 0xf0, 2, 0x43, 0x12})), 1,
             "header 0 1 96\nstart\nend\n"},
        Case{"zero_length_sysex_unmerged", cat(H, track({0, 0xf0, 0, 0, 0xf0, 1, 0xf7})), 0,
             "header 0 1 96\nstart\n@0 sysex f0\n@0 sysex f0 f7\nend\n"},
        // An end of track before the chunk's end does not end it, and is no
        // end-of-track event.
        Case{"eot_mid_track_does_not_end_it",
             cat(H, track({0, 0xff, 0x2f, 0, 10, 0x90, 1, 2, 0, 0xff, 0x2f, 0})), 0,
             "header 0 1 96\nstart\n@0 metamisc 47\n@10 on 0 1 2\n@10 eot\nend\n"},
        // Numbers of more than 4 bytes are read on, with a warning once the
        // number is read.
        Case{"long_variable_length_numbers",
             cat(H, track({0x80, 0x80, 0x80, 0x80, 0x05, 0x90, 1, 2, 0, 0xff, 0x01, 0x80, 0x80, 0x80,
                           0x80, 0x01, 'x', 0, 0xf0, 0x80, 0x80, 0x80, 0x80, 0x00})),
             0,
             "header 0 1 96\nstart\n@5 warning variable-length number of more than 4 bytes\n"
             "@5 on 0 1 2\n@5 warning variable-length number of more than 4 bytes\n@5 text 1 1 x\n"
             "@5 warning variable-length number of more than 4 bytes\n"
             "@5 sysex f0\nend\n"},
        Case{"tracks_beyond_the_count_are_read",
             cat(cat(H, track({0, 0xc0, 1})), track({3, 0xc1, 2})), 0,
             "header 0 1 96\nstart\n@0 program 0 1\nend\nstart\n@3 program 1 2\nend\n"},
        // An event running past the chunk's length is read whole; the time
        // restarts in the next track.
        Case{"event_past_chunk_end",
             cat(H, Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 2, 0, 0x90, 1, 2}), 0,
             "header 0 1 96\nstart\n@0 on 0 1 2\nend\n"}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST(Reader, BufferGrowsForALongTextAndKeepsEveryByte)
{
    // The length takes two bytes of seven bits: 82 gives 2 * 128 and 2c adds 44.
    Bytes body = {0, 0xff, 0x01, 0x82, 0x2c}; // length 300
    for (int i = 0; i < 300; i++)
        body.push_back((unsigned char)('a' + i % 26));
    std::string text;
    for (int i = 0; i < 300; i++)
        text += (char)('a' + i % 26);
    EXPECT_EQ(run(cat(H, track(body))), "header 0 1 96\nstart\n@0 text 1 300 " + text + "\nend\n");
}

TEST(Reader, HugeSysExArrivesWhole)
{
    const int n = 1 << 20;
    // c0 80 00 is 64 * 16384 = 1048576. The n - 1 data bytes and the closing 0xF7 pushed below
    // make up exactly this length.
    Bytes body = {0, 0xf0, 0xc0, 0x80, 0x00}; // length 2^20
    for (int i = 0; i < n - 1; i++)
        body.push_back((unsigned char)(i & 0x7f));
    body.push_back(0xf7);
    In = cat(H, track(body));
    Pos = 0;
    install();
    // Static, so that the hook can reach them without a capture. They are set to 0 separately
    // because a static is initialised only once, and a repeated run of the test would otherwise
    // see old values.
    static int got, ok;
    got = 0;
    ok = 0;
    // Must come after install(), which would overwrite it; this is also why the test does not go
    // through run(). With the 0xF0 in front, m[1000] is data byte 999, whose value is 999 % 128 =
    // 103, so a shift of the data shows up.
    Mf_sysex = [](int len, char *m) {
        got = len;
        ok = (unsigned char)m[0] == 0xf0 && (unsigned char)m[len - 1] == 0xf7 && m[1000] == 999 % 128;
    };
    Mf_nomerge = 1;
    mfread();
    // The n bytes of the packet and the 0xF0 in front of them.
    EXPECT_EQ(got, n + 1);
    EXPECT_TRUE(ok);
}

TEST(Reader, NullHooksAreSkipped)
{
    In = cat(H, track({0, 0x90, 1, 2, 0, 0xff, 0x01, 1, 'x', 0, 0xf0, 1, 0xf7}));
    Pos = 0;
    Log.clear();
    install();
    // Set after install() has filled them. The bytes of the three events must still be consumed,
    // or the reader would lose its place and not reach the "end" line.
    Mf_on = nullptr;
    Mf_text = nullptr;
    Mf_sysex = nullptr;
    Mf_nomerge = 1;
    mfread();
    EXPECT_EQ(Log, "header 0 1 96\nstart\nend\n");
}

// An input that makes the reader give up, with the text it must hand to Mf_error. The message is
// used as a regular expression, so special characters in it would need escaping.
struct Fatal {
    const char *name;
    Bytes in;
    int nomerge;
    const char *message;
};

// Parameterised tests show the case by its name.
void PrintTo(const Fatal &c, std::ostream *os) { *os << c.name; }

class ReaderFailures : public ::testing::TestWithParam<Fatal> {};

TEST_P(ReaderFailures, ExitWithStatus1AndMessage)
{
    const Fatal &c = GetParam();
    // The statement runs in a child process, so the exit does not end the test program and the
    // globals changed by run() stay as they were in the parent. A reader that returned normally
    // would fail the test.
    EXPECT_EXIT(run(c.in, c.nomerge), ::testing::ExitedWithCode(1),
                std::string("ERR<") + c.message + ">");
}

// In eof_in_long_meta the length 8f ff ff 7f is 2^25 - 1 = 33554431, but a single byte follows.
// The missing continuation fails only because merging is on: the held sysex does not end in 0xF7,
// and a note-on comes next.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderFailures,
    ::testing::Values(
        Fatal{"not_a_midi_file", {'R', 'I', 'F', 'F'}, 0, "expecting MThd"},
        Fatal{"other_chunk_after_header", cat(H, Bytes{'X', 'F', 'I', 'R', 0, 0, 0, 0}), 0,
              "expecting MTrk"},
        Fatal{"eof_in_header", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0}, 0, "premature EOF"},
        Fatal{"eof_in_track", cat(H, Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 9, 0, 0x90, 1}), 0,
              "premature EOF"},
        Fatal{"eof_in_long_meta", cat(H, track({0, 0xff, 0x01, 0x8f, 0xff, 0xff, 0x7f, 'a'})), 0,
              "premature EOF"},
        Fatal{"running_status_first", cat(H, track({0, 0x3c, 0x40})), 0,
              "unexpected running status"},
        Fatal{"sysex_continuation_missing",
              cat(H, track({0, 0xf0, 2, 0x43, 0x12, 0, 0x90, 1, 2})), 1,
              "didn't find expected continuation of a sysex"},
        // With merging on, a zero-length 0xF0 packet waits for its continuation.
        Fatal{"zero_length_sysex_held", cat(H, track({0, 0xf0, 0, 0, 0xf0, 1, 0xf7})), 1,
              "didn't find expected continuation of a sysex"},
        Fatal{"bad_status_f8", cat(H, track({0, 0xf8, 0, 0})), 0, "unexpected byte: 0xf8"},
        Fatal{"bad_status_f1", cat(H, track({0, 0xf1, 0, 0})), 0, "unexpected byte: 0xf1"}),
    [](const ::testing::TestParamInfo<Fatal> &i) { return std::string(i.param.name); });

TEST(ReaderFailure, NoGetcHook)
{
    // install() is not used here since it would set Mf_getc. The error hook is set by hand, so the
    // test does not depend on one that ran before it.
    Mf_getc = nullptr;
    Mf_error = [](const char *m) { std::fprintf(stderr, "ERR<%s>\n", m); };
    EXPECT_EXIT(mfread(), ::testing::ExitedWithCode(1),
                "ERR<mfread\\(\\) called without setting Mf_getc>");
}

} // namespace
