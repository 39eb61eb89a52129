// SPDX-License-Identifier: MIT
// Golden tests of the mididis program: a MIDI file built byte by byte, the
// command-line options, and the exact standard output, standard error and
// exit status expected. Also the driver's stream handling (pipes, output
// file, unopenable files) and the replay of the fuzzer's regression inputs.
#include <gtest/gtest.h>

#include "run.h"
#include "smf_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Put into shell commands as it stands, without quotes. Reports about the options begin with this
// path, while those about files begin with plain "mididis", so the tests expect both forms.
const std::string Exe = MIDIDIS_EXE;

// A format-0 file with one track holding `body`.
Bytes one(const Bytes &body, int division = 96) { return smf(0, division, {body}); }

// spit() is given a string, so the byte list is converted first.
void writefile(const std::string &name, const Bytes &b) { spit(name, str(b)); }

// The "::" is needed: without it the name would mean this one-argument function, which hides the
// global one here. Callers ask for the same extension again and again and count on getting the
// same name each time.
std::string scratch(const char *ext) { return ::scratch("md_", ext); }

// The command goes through a shell, so tests may use pipes, redirections and groups in it.
Result sh(const std::string &cmd) { return capture(cmd, scratch("")); }

// Runs mididis on the file `midi`; its reports name it "in.mid".
Result run(const std::string &opts, const Bytes &midi)
{
    // Written anew for each call, so a test may run several inputs one after the other under the
    // one name.
    writefile(scratch(".mid"), midi);
    Result r = sh(Exe + " " + opts + " " + scratch(".mid"));
    // The search goes on from the place just replaced, so several reports in one output are all
    // renamed. Table rows can then hold fixed text, whatever the scratch file is called.
    for (size_t p = 0; (p = r.err.find(scratch(".mid"), p)) != std::string::npos;)
        r.err.replace(p, scratch(".mid").size(), "in.mid");
    return r;
}

// One row of the table. The expected texts are bare pointers, so whatever they point to must
// outlive the tests: literals, or strings at namespace scope such as Sysex60At80.
struct Case {
    const char *name;
    const char *opts;
    Bytes midi;
    const char *out;
    const char *err;
    int status;
};

// Parameterised tests show the case by its name.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Carries the rows and no state: each run writes its own input file.
class Prints : public ::testing::TestWithParam<Case> {};

TEST_P(Prints, ExactLines)
{
    const Case &c = GetParam();
    // The three results are compared without stopping at the first difference, so a failing row
    // shows text, reports and status together.
    Result r = run(c.opts, c.midi);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

// The smallest useful track: delta time 0, note-on for channel 1 (low half byte 0), note 60,
// velocity 100. No end-of-track event is in it, and the printed text then has no "Meta TrkEnd"
// line, only the chunk's own TrkEnd.
const Bytes NoteOn = one({0, 0x90, 60, 100});
// One message of each channel kind, 0x80 to 0xe0. The delta times 0 to 6 add up to the printed
// ticks 0, 1, 3, 6, 10, 15 and 21, and the low half byte counts channels from 0, so 0xef is
// channel 16.
const Bytes Channels = one({0, 0x80, 61, 1, 1, 0x91, 62, 2, 2, 0xa2, 63, 3, 3, 0xb3, 7, 4, 4,
                            0xc4, 5, 5, 0xd5, 6, 6, 0xef, 0x7f, 0x7f});
// The pitch wheel's two data bytes hold 7 bits each, the low part first: 0x7f, 0x7f is 127*128 +
// 127 = 16383.
const char *const ChannelsShort = "MFile 0 1 96\nMTrk\n"
                                  "0 Off ch=1 n=61 v=1\n1 On ch=2 n=62 v=2\n"
                                  "3 PoPr ch=3 n=63 v=3\n6 Par ch=4 c=7 v=4\n"
                                  "10 PrCh ch=5 p=5\n15 ChPr ch=6 v=6\n21 Pb ch=16 v=16383\n"
                                  "TrkEnd\n";
// The same events with the long words. Only the names differ from ChannelsShort, the numbers must
// not.
const char *const ChannelsVerbose = "MFile 0 1 96\nMTrk\n"
                                    "0 Off ch=1 note=61 vol=1\n1 On ch=2 note=62 vol=2\n"
                                    "3 PolyPr ch=3 note=63 val=3\n6 Param ch=4 con=7 val=4\n"
                                    "10 ProgCh ch=5 prog=5\n15 ChanPr ch=6 val=6\n"
                                    "21 Pb ch=16 val=16383\nTrkEnd\n";

// 480 ticks after a 3/4 signature at 0, and the plain 4/4 start.
const Bytes Measures = one({0x83, 0x60, 0x90, 1, 1, 0, 0xff, 0x58, 4, 3, 2, 24, 8, 0x83, 0x60,
                            0x90, 2, 2});
// The delta 0x83 0x60 is 3*128 + 96 = 480 ticks. In 4/4 at 96 ticks a quarter that is one measure
// (384) and one beat, 1:1:0. The 3/4 signature starts its own count there, from measure 1: 480
// ticks more are one measure of 288 and two beats, 2:2:0.
const char *const MeasuresOut = "MFile 0 1 96\nMTrk\n1:1:0 On ch=1 n=1 v=1\n"
                                "1:1:0 TimeSig 3/4 24 8\n2:2:0 On ch=1 n=2 v=2\nTrkEnd\n";

// A 20-byte SysEx: f0, 01..12, f7.
Bytes sysex20()
{
    // The length, 19, covers the 18 data bytes and the closing f7 but not the f0, which is why 20
    // bytes are printed.
    Bytes b = {0, 0xf0, 19};
    for (int i = 1; i < 19; i++)
        b.push_back((unsigned char)i);
    // The closing f7 inside the length marks the message as complete. Without it the reader would
    // expect a continuation packet.
    b.push_back(0xf7);
    return one(b);
}
// The lines hold 2, 7, 7 and 4 bytes, 20 together. Each broken line ends in a backslash and the
// next one starts with a tab, the form the notation reads as one line.
const char *const Sysex20Fold30 = "MFile 0 1 96\nMTrk\n0 SysEx f0 01\\\n"
                                  "\t02 03 04 05 06 07 08\\\n"
                                  "\t09 0a 0b 0c 0d 0e 0f\\\n"
                                  "\t10 11 12 f7\nTrkEnd\n";
// The same 20 bytes with folding off, so a difference between the two texts can only come from the
// line breaks.
const char *const Sysex20Flat = "MFile 0 1 96\nMTrk\n0 SysEx f0 01 02 03 04 05 06 07 08 09 0a 0b "
                                "0c 0d 0e 0f 10 11 12 f7\nTrkEnd\n";

// 60 hex bytes (f0, 58 x 0x11, f7): at 80 the lines hold 19, then 23 bytes.
Bytes sysex60()
{
    // As in sysex20(), the length leaves out the f0: 58 data bytes and the f7 make 59.
    Bytes b = {0, 0xf0, 59};
    for (int i = 1; i < 59; i++)
        b.push_back(0x11);
    b.push_back(0xf7);
    return one(b);
}
// Builds the expected text from the number of bytes on each line. The counts must add up to 60:
// {19, 23, 18} puts f0 first, breaks before the 20th and the 43rd byte, and ends with f7.
std::string sysex60out(const std::vector<int> &lines)
{
    std::string s = "MFile 0 1 96\nMTrk\n0 SysEx";
    for (size_t l = 0; l < lines.size(); l++)
        for (int i = 0; i < lines[l]; i++) {
            // The first and last byte of the whole message, not of a line: they alone differ from
            // 0x11.
            bool first = l == 0 && i == 0;
            bool last = l + 1 == lines.size() && i + 1 == lines[l];
            // A break takes the place of the blank before a byte, so no line ends in a blank ahead
            // of its backslash.
            s += (i == 0 && l > 0) ? "\\\n\t" : " ";
            s += first ? "f0" : last ? "f7" : "11";
        }
    return s + "\nTrkEnd\n";
}
// Kept at namespace scope because the table takes their c_str(): a temporary's text would be gone
// before the test ran.
const std::string Sysex60At80 = sysex60out({19, 23, 18});
const std::string Sysex60At60 = sysex60out({12, 17, 17, 14});
const std::string Sysex60Flat = sysex60out({60});

// Text with every kind of byte, folded so that a space falls after a break.
const Bytes Texts = cat(
    cat(header(1, 2, 96),
        track({0, 0xff, 0x05, 3, 'a', '"', 'b', 0, 0xff, 0x01, 7, 0, '\n', '\r', '\\', 0xe9, 0x7f,
               '\t', 0, 0xff, 0x03, 1, 'S', 0, 0xff, 0x08, 1, 'u', 0, 0xff, 0x0a, 1, 'x', 0, 0xff,
               0x02, 1, 'c', 0, 0xff, 0x04, 1, 'i', 0, 0xff, 0x06, 1, 'm', 0, 0xff, 0x07, 1, 'q',
               0, 0xff, 0x0f, 0})),
    track({0, 0xff, 0x03, 1, 'T', 0, 0xff, 0x01, 8, 'a', 'b', 'c', 'd', 'e', ' ', 'g', 'h'}));
// Control bytes, the quote, the backslash and bytes from 0x7f up come out escaped, so the text
// stays plain ASCII. The same event type, 3, is SeqName in the first track and TrkName in the
// second. Type 8 prints as Unrec, while 0x0a and 0x0f print as their numbers, the latter with an
// empty text.
const char *const TextsOut = "MFile 1 2 96\nMTrk\n"
                             "0 Meta Lyric \"a\\\"b\"\n"
                             "0 Meta Text \"\\0\\n\\r\\\\\\xe9\\x7f\\x09\"\n"
                             "0 Meta SeqName \"S\"\n0 Meta Unrec \"u\"\n0 Meta 0x0a \"x\"\n"
                             "0 Meta Copyright \"c\"\n0 Meta InstrName \"i\"\n"
                             "0 Meta Marker \"m\"\n0 Meta Cue \"q\"\n0 Meta 0x0f \"\"\n"
                             "TrkEnd\nMTrk\n0 Meta TrkName \"T\"\n"
                             "0 Meta Text \"abcde gh\"\nTrkEnd\n";
// Column 25, five letters reach 30: the space after the break is escaped.
const char *const TextsFold30 = "MFile 1 2 96\nMTrk\n"
                                "0 Meta Lyric \"a\\\"b\"\n"
                                "0 Meta Text \"\\0\\n\\r\\\n\t\\\\\\xe9\\x7f\\x09\"\n"
                                "0 Meta SeqName \"S\"\n0 Meta Unrec \"u\"\n0 Meta 0x0a \"x\"\n"
                                "0 Meta Copyright \"c\"\n0 Meta InstrName \"i\"\n"
                                "0 Meta Marker \"m\"\n0 Meta Cue \"q\"\n0 Meta 0x0f \"\"\n"
                                "TrkEnd\nMTrk\n0 Meta TrkName \"T\"\n"
                                "0 Meta Text \"abcde\\\n\t\\ gh\"\nTrkEnd\n";

// One event for each named form that is not text, then a type without a name (0x21), and an
// end-of-track event last. The second SeqSpec is empty, to show that no data means no trailing
// blank.
const Bytes Metas = one({0, 0xff, 0x00, 2, 0, 5, 0, 0xff, 0x51, 3, 0x07, 0xa1, 0x20, 0, 0xff,
                         0x54, 5, 1, 2, 3, 4, 0xff, 0, 0xff, 0x58, 4, 6, 3, 24, 8, 0, 0xff, 0x59,
                         2, 0xfb, 1, 0, 0xff, 0x59, 2, 2, 0, 0, 0xff, 0x7f, 3, 0, 0, 0x41, 0, 0xff,
                         0x7f, 0, 0, 0xff, 0x21, 1, 0, 0, 0xff, 0x2f, 0});
// Worked from the bytes: 07 a1 20 is 500000; the SMPTE event's last byte ff is taken as signed,
// -1; the 6/8 comes from 6 and 2 to the power 3; the key fb is -5. The end-of-track event prints
// as Meta TrkEnd, and the end of the chunk adds its own TrkEnd.
const char *const MetasOut = "MFile 0 1 96\nMTrk\n0 SeqNr 5\n0 Tempo 500000\n"
                             "0 SMPTE 1 2 3 4 -1\n0 TimeSig 6/8 24 8\n0 KeySig -5 minor\n"
                             "0 KeySig 2 major\n0 SeqSpec 00 00 41\n0 SeqSpec\n"
                             "0 Meta 0x21 00\n0 Meta TrkEnd\nTrkEnd\n";

// Key signatures of mode 0xff and keys 9 and -8, a short one, tempo and
// sequence number of other lengths, an end of track inside the track and one
// with data; then the named forms at their edges.
const Bytes Oddmetas = one({0, 0xff, 0x59, 2, 1, 0xff, 0, 0xff, 0x59, 2, 9, 0, 0, 0xff, 0x59, 2, 0xf8, 1,
                            0, 0xff, 0x59, 1, 1, 0, 0xff, 0x51, 2, 7, 0xa1, 0, 0xff, 0x00, 3, 1, 2, 3,
                            0, 0xff, 0x58, 4, 3, 0x80, 24, 8, 0, 0xff, 0x2f, 0, 0, 0xff, 0x59, 2, 0xf9,
                            1, 0, 0xff, 0x59, 2, 7, 0, 0, 0xff, 0x58, 4, 3, 0x7f, 24, 8, 0, 0xff, 0x2f,
                            1, 0});
// What the named form cannot express falls back to type and bytes: mode ff, keys beyond -7 to 7,
// wrong lengths, and an end of track that more events follow or that carries data. The exponent
// 0x7f still gets its name, with 2 to the power 127 written out in full, while 0x80 does not.
const char *const OddmetasOut = "MFile 0 1 96\nMTrk\n0 Meta 0x59 01 ff\n0 Meta 0x59 09 00\n0 Meta 0x59 f8 01\n"
                                "0 Meta 0x59 01\n0 Meta 0x51 07 a1\n0 Meta 0x00 01 02 03\n"
                                "0 Meta 0x58 03 80 18 08\n0 Meta 0x2f\n0 KeySig -7 minor\n0 KeySig 7 major\n"
                                "0 TimeSig 3/170141183460469231731687303715884105728 24 8\n0 Meta 0x2f 00\n"
                                "TrkEnd\n";

// One message in two packets. The first lacks the closing f7, so the second, a 0xf7 event,
// continues it. Merged they print as one SysEx, and apart the second prints as Arb.
const Bytes Packets = one({0, 0xf0, 4, 0x43, 0x12, 0, 7, 0, 0xf7, 3, 0x40, 0, 0xf7});

// Unusable time signatures: numerator 0, exponent 40 and 127 (denominator far
// beyond Clicks * 4), then a usable one again.
const Bytes BadSigs = one({0, 0xff, 0x58, 4, 0, 2, 24, 8, 0x60, 0x90, 1, 1, 0, 0xff, 0x58, 4, 4,
                           40, 24, 8, 0x60, 0x90, 2, 2, 0, 0xff, 0x58, 4, 2, 127, 0, 0, 0, 0xff,
                           0x58, 4, 2, 0xff, 0, 0, 0x60, 0x90, 3, 3, 0, 0xff, 0x58, 4, 2, 2, 0, 0,
                           0x60, 0x90, 4, 4});
// A numerator of 0 or a huge denominator gives no measures to count, so the events after it show
// plain ticks, here 96 and 192. The signature with exponent ff prints as its bytes, and the stamps
// return after it: the note 96 ticks later is 0:0:96, still inside the first beat. The 2/4 counts
// from there, and 96 ticks are then one whole beat, 0:1:0.
const char *const BadSigsOut = "MFile 0 1 96\nMTrk\n0:0:0 TimeSig 0/4 24 8\n96 On ch=1 n=1 v=1\n"
                               "96 TimeSig 4/1099511627776 24 8\n192 On ch=1 n=2 v=2\n"
                               "192 TimeSig 2/"
                               "170141183460469231731687303715884105728 0 0\n"
                               "192 Meta 0x58 02 ff 00 00\n0:0:96 On ch=1 n=3 v=3\n"
                               "0:0:96 TimeSig 2/4 0 0\n0:1:0 On ch=1 n=4 v=4\nTrkEnd\n";

// A tempo change in the second track, at tick 96, halves the time of a
// quarter for the first track's note at 192 too.
const Bytes SecondsTwoTracks =
    smf(1, 96, {{0, 0x90, 60, 100, 0x81, 0x40, 0x90, 62, 100}, {0x60, 0xff, 0x51, 3, 0x03, 0xd0, 0x90}});
// Before the first tempo event a quarter lasts half a second, so tick 96 is at 0.5. The new tempo,
// 250000 microseconds, adds 0.25 for the next 96 ticks: 0.75 and not 1.0. The first track is
// printed before the second, so the tempo must be known ahead of its place in the file.
const char *const SecondsTwoTracksOut = "MFile 1 2 96\nMTrk\n0 On ch=1 n=60 v=100 # 0.000000\n"
                                        "192 On ch=1 n=62 v=100 # 0.750000\nTrkEnd\nMTrk\n"
                                        "96 Tempo 250000 # 0.500000\nTrkEnd\n";

// Each of the seven channel messages with a data byte above 127, as real
// files have them: a pitch bend with its high byte and one with its low byte
// above 127, a note off with both bytes so (one report, of the first). A
// plain note after them.
const Bytes HighData = one({0, 0x90, 60, 0xcc, 0, 0xb0, 7, 0xff, 0, 0xc0, 0x80, 0, 0xe0, 0x00, 0xff,
                            1, 0x80, 0xcc, 0xc0, 1, 0xa0, 60, 0x80, 1, 0xd0, 0xff, 1, 0xe0, 0xff, 0x10,
                            0, 0x90, 61, 1});
std::string high_data_out(bool names)
{
    std::string c5 = names ? "c5" : "60", key = names ? "c17" : "204", cis5 = names ? "c#5" : "61";
    return "MFile 0 1 96\nMTrk\n0 On ch=1 n=" + c5 + " v=204\n0 Par ch=1 c=7 v=255\n0 PrCh ch=1 p=128\n" +
           "0 Pb ch=1 v=32640\n1 Off ch=1 n=" + key + " v=192\n2 PoPr ch=1 n=" + c5 + " v=128\n" +
           "3 ChPr ch=1 v=255\n4 Pb ch=1 v=2303\n4 On ch=1 n=" + cis5 + " v=1\nTrkEnd\n";
}
const std::string HighDataOut = high_data_out(false), HighDataNames = high_data_out(true);
const char *const HighDataReports =
    "in.mid: track 1, byte 25, tick 0: channel message data byte 0xcc above 0x7f: printed as read\n"
    "in.mid: track 1, byte 29, tick 0: channel message data byte 0xff above 0x7f: printed as read\n"
    "in.mid: track 1, byte 32, tick 0: channel message data byte 0x80 above 0x7f: printed as read\n"
    "in.mid: track 1, byte 36, tick 0: channel message data byte 0xff above 0x7f: printed as read\n"
    "in.mid: track 1, byte 39, tick 1: channel message data byte 0xcc above 0x7f: printed as read\n"
    "in.mid: track 1, byte 44, tick 2: channel message data byte 0x80 above 0x7f: printed as read\n"
    "in.mid: track 1, byte 47, tick 3: channel message data byte 0xff above 0x7f: printed as read\n"
    "in.mid: track 1, byte 50, tick 4: channel message data byte 0xff above 0x7f: printed as read\n";

INSTANTIATE_TEST_SUITE_P(
    Table, Prints,
    ::testing::Values(
        Case{"header_and_note", "", cat(header(1, 1, 96), track({0, 0x90, 60, 100})),
             "MFile 1 1 96\nMTrk\n0 On ch=1 n=60 v=100\nTrkEnd\n", "", 0},
        Case{"smpte_division_keeps_ticks", "-t",
             cat(header(1, 1, 0xe728), track({0x83, 0x60, 0x90, 60, 100})),
             "MFile 1 1 -25 40\nMTrk\n480 On ch=1 n=60 v=100\nTrkEnd\n", "", 0},
        Case{"note_names_n", "-n", NoteOn, "MFile 0 1 96\nMTrk\n0 On ch=1 n=c5 v=100\nTrkEnd\n",
             "", 0},
        Case{"note_names_N", "-N", one({0, 0x90, 61, 1, 0, 0x80, 0, 0, 0, 0xa0, 127, 0}),
             "MFile 0 1 96\nMTrk\n0 On ch=1 n=c#5 v=1\n0 Off ch=1 n=c0 v=0\n"
             "0 PoPr ch=1 n=g10 v=0\nTrkEnd\n",
             "", 0},
        Case{"verbose_v", "-v", NoteOn, "MFile 0 1 96\nMTrk\n0 On ch=1 note=60 vol=100\nTrkEnd\n",
             "", 0},
        Case{"channels_short", "", Channels, ChannelsShort, "", 0},
        Case{"channels_verbose_V", "-V", Channels, ChannelsVerbose, "", 0},
        Case{"channels_verbose_v", "-v", Channels, ChannelsVerbose, "", 0},
        Case{"pitch_wheel_centre", "", one({0, 0xe0, 0x00, 0x40}),
             "MFile 0 1 96\nMTrk\n0 Pb ch=1 v=8192\nTrkEnd\n", "", 0},
        Case{"measures_t", "-t", Measures, MeasuresOut, "", 0},
        Case{"three_four_at_zero", "-t",
             one({0, 0xff, 0x58, 4, 3, 2, 24, 8, 0x83, 0x60, 0x90, 1, 1}),
             "MFile 0 1 96\nMTrk\n0:0:0 TimeSig 3/4 24 8\n1:2:0 On ch=1 n=1 v=1\nTrkEnd\n", "", 0},
        Case{"measures_T", "-T", Measures, MeasuresOut, "", 0},
        Case{"measures_b", "-b", Measures, MeasuresOut, "", 0},
        Case{"measures_B", "-B", Measures, MeasuresOut, "", 0},
        Case{"ticks_without_t", "", Measures,
             "MFile 0 1 96\nMTrk\n480 On ch=1 n=1 v=1\n480 TimeSig 3/4 24 8\n960 On ch=1 n=2 v=2\n"
             "TrkEnd\n",
             "", 0},
        Case{"six_eight_beat_is_48", "-t",
             one({0, 0xff, 0x58, 4, 6, 3, 24, 8, 0x60, 0x90, 1, 1, 0x81, 0x20, 0x90, 1, 0}),
             "MFile 0 1 96\nMTrk\n0:0:0 TimeSig 6/8 24 8\n0:2:0 On ch=1 n=1 v=1\n"
             "0:5:16 On ch=1 n=1 v=0\nTrkEnd\n",
             "", 0},
        // The time base carries over into later tracks; times before the
        // last signature come out negative.
        Case{"time_base_spans_tracks", "-t",
             cat(cat(header(1, 2, 96), track({0x83, 0x60, 0xff, 0x58, 4, 3, 2, 24, 8})),
                 track({0, 0x90, 1, 1, 0x87, 0x40, 0x90, 2, 2})),
             "MFile 1 2 96\nMTrk\n1:1:0 TimeSig 3/4 24 8\nTrkEnd\nMTrk\n"
             "0:-2:0 On ch=1 n=1 v=1\n2:2:0 On ch=1 n=2 v=2\nTrkEnd\n",
             "", 0},
        Case{"unusable_time_signatures", "-t", BadSigs, BadSigsOut, "", 0},
        Case{"division_zero", "-t", one({0, 0xff, 0x58, 4, 4, 2, 24, 8, 5, 0x90, 1, 1}, 0),
             "MFile 0 1 0\nMTrk\n0 TimeSig 4/4 24 8\n5 On ch=1 n=1 v=1\nTrkEnd\n", "", 0},
        Case{"negative_numerator", "-t",
             one({0, 0xff, 0x58, 4, 0xff, 2, 0, 0, 0x81, 0x40, 0x90, 1, 1}),
             "MFile 0 1 96\nMTrk\n0:0:0 TimeSig -1/4 0 0\n-2:0:0 On ch=1 n=1 v=1\nTrkEnd\n", "",
             0},
        Case{"texts", "", Texts, TextsOut, "", 0},
        Case{"texts_fold_30", "-F30", Texts, TextsFold30, "", 0},
        Case{"metas", "", Metas, MetasOut, "", 0},
        Case{"fold_30_sysex_2_7_7_4", "-F30", sysex20(), Sysex20Fold30, "", 0},
        Case{"fold_f30_lower_case", "-f30", sysex20(), Sysex20Fold30, "", 0},
        Case{"fold_default_80", "-F", sysex60(), Sysex60At80.c_str(), "", 0},
        Case{"fold_60", "-F60", sysex60(), Sysex60At60.c_str(), "", 0},
        Case{"fold_0_off", "-F0", sysex60(), Sysex60Flat.c_str(), "", 0},
        Case{"no_fold_by_default", "", sysex20(), Sysex20Flat, "", 0},
        Case{"sysex_merged_by_default", "", Packets,
             "MFile 0 1 96\nMTrk\n0 SysEx f0 43 12 00 07 40 00 f7\nTrkEnd\n", "", 0},
        Case{"sysex_packets_m", "-m", Packets,
             "MFile 0 1 96\nMTrk\n0 SysEx f0 43 12 00 07\n0 Arb 40 00 f7\nTrkEnd\n", "", 0},
        Case{"sysex_packets_M", "-M", Packets,
             "MFile 0 1 96\nMTrk\n0 SysEx f0 43 12 00 07\n0 Arb 40 00 f7\nTrkEnd\n", "", 0},
        Case{"options_grouped", "-tnv", Measures,
             "MFile 0 1 96\nMTrk\n1:1:0 On ch=1 note=c#0 vol=1\n1:1:0 TimeSig 3/4 24 8\n"
             "2:2:0 On ch=1 note=d0 vol=2\nTrkEnd\n",
             "", 0},
        // Meta events the named forms cannot carry are printed as their bytes.
        Case{"named_metas_that_cannot_read_back", "", Oddmetas, OddmetasOut, "", 0},
        // Channel data bytes of 128 or more: reported where they stand, and
        // printed as read, so that the text keeps every event.
        Case{"channel_data_above_127", "",
             one({0, 0x90, 60, 0xff, 0, 0xb0, 0x87, 1, 0, 0xc0, 0x80, 0, 0x90, 61, 1}),
             "MFile 0 1 96\nMTrk\n0 On ch=1 n=60 v=255\n0 Par ch=1 c=135 v=1\n0 PrCh ch=1 p=128\n"
             "0 On ch=1 n=61 v=1\nTrkEnd\n",
             "in.mid: track 1, byte 25, tick 0: channel message data byte 0xff above 0x7f: printed as read\n"
             "in.mid: track 1, byte 28, tick 0: channel message data byte 0x87 above 0x7f: printed as read\n"
             "in.mid: track 1, byte 32, tick 0: channel message data byte 0x80 above 0x7f: printed as read\n",
             1},
        Case{"every_channel_message_above_127", "", HighData, HighDataOut.c_str(), HighDataReports, 1},
        Case{"keys_above_127_named_n", "-n", HighData, HighDataNames.c_str(), HighDataReports, 1},
        // Under -s the first report ends the run before anything is printed.
        Case{"channel_data_above_127_strict", "-s", HighData, "",
             "in.mid: track 1, byte 25, tick 0: channel message data byte 0xcc above 0x7f: would be printed as read\n",
             1},
        Case{"variable_length_number_too_long", "", one({0x80, 0x80, 0x80, 0x80, 0x05, 0x90, 1, 1}),
             "MFile 0 1 96\nMTrk\n5 On ch=1 n=1 v=1\nTrkEnd\n",
             "in.mid: track 1, byte 26, tick 5: variable-length number of more than 4 bytes\n", 1},
        // Cut files and counts that differ from the header's.
        Case{"empty_input", "", {}, "", "in.mid: byte 0: premature EOF: expected a header chunk, found nothing\n", 1},
        Case{"part_of_a_header_tag", "", {'M', 'T', 'h'}, "",
             "in.mid: byte 3: premature EOF: expected a header chunk, found 3 bytes\n", 1},
        Case{"cut_in_the_header", "", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, "", "in.mid: byte 10: premature EOF: expected a header chunk, found 10 bytes\n", 1},
        Case{"cut_at_a_chunk_boundary", "", cat(header(1, 3, 96), track({0, 0xc0, 1})),
             "MFile 1 3 96\nMTrk\n0 PrCh ch=1 p=1\nTrkEnd\n",
             "in.mid: byte 25: premature EOF: expected 3 track chunks, found 1\n", 1},
        Case{"cut_inside_a_tag", "", cat({header(1, 2, 96), track({0, 0xc0, 1}), {'M', 'T', 'r'}}),
             "MFile 1 2 96\nMTrk\n0 PrCh ch=1 p=1\nTrkEnd\n",
             "in.mid: byte 28: premature EOF: expected 2 track chunks, found 1\n", 1},
        Case{"more_tracks_than_announced", "", cat({header(1, 1, 96), track({0, 0xc0, 1}), track({0, 0xc0, 2})}),
             "MFile 1 1 96\nMTrk\n0 PrCh ch=1 p=1\nTrkEnd\nMTrk\n0 PrCh ch=1 p=2\nTrkEnd\n",
             "in.mid: byte 36: more track chunks than the header announces: expected 1, found 2\n", 1},
        // Failures of the reader, reported through error().
        Case{"not_midi", "", {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'}, "",
             "in.mid: byte 0: expecting MThd\n", 1},
        Case{"garbage_at_end", "", cat(one({0, 0xc0, 1}), Bytes{'j', 'u', 'n', 'k'}),
             "MFile 0 1 96\nMTrk\n0 PrCh ch=1 p=1\nTrkEnd\n", "in.mid: byte 25: Garbage at end\n", 1},
        Case{"other_chunk_while_tracks_remain", "",
             cat(cat(header(1, 2, 96), track({0, 0xc0, 1})), Bytes{'j', 'u', 'n', 'k'}),
             "MFile 1 2 96\nMTrk\n0 PrCh ch=1 p=1\nTrkEnd\n", "in.mid: byte 25: expecting MTrk\n", 1},
        Case{"premature_eof", "", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T',
                                   'r', 'k', 0, 0, 0, 9, 0, 0x90, 1, 1, 0},
             "MFile 0 1 96\nMTrk\n0 On ch=1 n=1 v=1\n", "in.mid: track 1, byte 27, tick 0: premature EOF\n", 1},
        Case{"running_status_first", "", one({0, 0x3c, 0x40}), "MFile 0 1 96\nMTrk\n",
             "in.mid: track 1, byte 23, tick 0: unexpected running status\n", 1},
        Case{"sysex_continuation_missing", "", one({0, 0xf0, 1, 0x43, 0, 0xc0, 1}),
             "MFile 0 1 96\nMTrk\n", "in.mid: track 1, byte 27, tick 0: didn't find expected continuation of a sysex\nin.mid: track 1, byte 27, tick 0: note: mididis -m prints the packets apart, as SysEx and Arb\n", 1},
        Case{"unexpected_byte", "", one({0, 0xf8}), "MFile 0 1 96\nMTrk\n",
             "in.mid: track 1, byte 23, tick 0: unexpected byte: 0xf8\n", 1},
        Case{"format_3", "", cat(header(3, 1, 96), track({0, 0xc0, 1})), "MFile 3 1 96\n",
             "in.mid: byte 8: Can't deal with format 3 files\n", 1},
                     // -e: seconds from the start of the file as a trailing comment.
        Case{"seconds_tempo_of_later_track", "-e", SecondsTwoTracks, SecondsTwoTracksOut, "", 0},
        Case{"seconds_E", "-E", SecondsTwoTracks, SecondsTwoTracksOut, "", 0},
        // 1/3 and 2/3 of a second to the nearest microsecond; half of one rounds up.
        Case{"seconds_rounded_to_microseconds", "-e",
             one({0, 0xff, 0x51, 3, 0x0f, 0x42, 0x40, 1, 0x90, 60, 1, 1, 0x90, 61, 1}, 3),
             "MFile 0 1 3\nMTrk\n0 Tempo 1000000 # 0.000000\n1 On ch=1 n=60 v=1 # 0.333333\n"
             "2 On ch=1 n=61 v=1 # 0.666667\nTrkEnd\n",
             "", 0},
        // Of two tempi at one tick the later holds from there.
        Case{"seconds_later_tempo_at_one_tick_wins", "-e",
             one({0, 0xff, 0x51, 3, 0x0f, 0x42, 0x40, 0, 0xff, 0x51, 3, 0x07, 0xa1, 0x20, 0x60, 0x90, 60, 1}),
             "MFile 0 1 96\nMTrk\n0 Tempo 1000000 # 0.000000\n0 Tempo 500000 # 0.000000\n"
             "96 On ch=1 n=60 v=1 # 0.500000\nTrkEnd\n",
             "", 0},
        Case{"seconds_half_microsecond_up", "-e", one({0, 0xff, 0x51, 3, 0, 0, 1, 1, 0x90, 60, 1}, 2),
             "MFile 0 1 2\nMTrk\n0 Tempo 1 # 0.000000\n1 On ch=1 n=60 v=1 # 0.000001\nTrkEnd\n",
             "", 0},
        // SMPTE: ticks over frames per second times ticks per frame; no tempo counts.
        Case{"seconds_smpte_25", "-e",
             cat(header(0, 1, 0xe728), track({0, 0xff, 0x51, 3, 0, 0, 1, 0x83, 0x60, 0x90, 60, 1})),
             "MFile 0 1 -25 40\nMTrk\n0 Tempo 1 # 0.000000\n480 On ch=1 n=60 v=1 # 0.480000\n"
             "TrkEnd\n",
             "", 0},
        Case{"seconds_smpte_29_is_drop_frame", "-e",
             cat(header(0, 1, 0xe30a), track({0x82, 0x2c, 0x90, 60, 1})),
             "MFile 0 1 -29 10\nMTrk\n300 On ch=1 n=60 v=1 # 1.001000\nTrkEnd\n", "", 0},
        // Format 2: every track its own sequence, with its own tempo.
        Case{"seconds_format_2_per_track", "-e",
             smf(2, 96, {{0, 0xff, 0x51, 3, 0x0f, 0x42, 0x40, 0x60, 0x90, 60, 1}, {0x60, 0x90, 61, 1}}),
             "MFile 2 2 96\nMTrk\n0 Tempo 1000000 # 0.000000\n96 On ch=1 n=60 v=1 # 1.000000\n"
             "TrkEnd\nMTrk\n96 On ch=1 n=61 v=1 # 0.500000\nTrkEnd\n",
             "", 0},
        Case{"seconds_with_t_n_v", "-e -tnv", Measures,
             "MFile 0 1 96\nMTrk\n1:1:0 On ch=1 note=c#0 vol=1 # 2.500000\n"
             "1:1:0 TimeSig 3/4 24 8 # 2.500000\n2:2:0 On ch=1 note=d0 vol=2 # 5.000000\nTrkEnd\n",
             "", 0},
        Case{"seconds_folded_on_the_last_line", "-e -F30", sysex20(),
             "MFile 0 1 96\nMTrk\n0 SysEx f0 01\\\n\t02 03 04 05 06 07 08\\\n"
             "\t09 0a 0b 0c 0d 0e 0f\\\n\t10 11 12 f7 # 0.000000\nTrkEnd\n",
             "", 0},
        Case{"seconds_texts", "-e", one({0x60, 0xff, 0x01, 2, '#', '"', 0, 0xff, 0x2f, 0}),
             "MFile 0 1 96\nMTrk\n96 Meta Text \"#\\\"\" # 0.500000\n"
             "96 Meta TrkEnd # 0.500000\nTrkEnd\n",
             "", 0},
        Case{"seconds_damaged_text_before_it", "-e",
             {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 9,
              0x60, 0x90, 1, 1, 0},
             "MFile 0 1 96\nMTrk\n96 On ch=1 n=1 v=1 # 0.500000\n", "in.mid: track 1, byte 27, tick 96: premature EOF\n", 1},
        Case{"seconds_division_zero_no_comment", "-e", one({5, 0x90, 1, 1}, 0),
             "MFile 0 1 0\nMTrk\n5 On ch=1 n=1 v=1\nTrkEnd\n", "", 0},
        Case{"seconds_empty_input", "-e", {}, "",
             "in.mid: byte 0: premature EOF: expected a header chunk, found nothing\n", 1}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST(Driver, UnknownFlag)
{
    // The v is a known flag and is accepted, and only the q behind it is named. The input is good,
    // so the empty output shows that a bad option stops the run before any conversion.
    Result r = run("-vq", NoteOn);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Exe + ": no such flag: q\n");
    EXPECT_EQ(r.status, 1);
}

// A fold width is digits or nothing.
TEST(Driver, FoldWidthMustBeANumber)
{
    // The rest of the argument after F or f is the width, so the t in "-Ft" is not read as another
    // option. Signs are refused as well as letters, and so is a number with something behind it.
    for (const char *opt : {"-Ft", "-Fabc", "-fx", "-F-5", "-F30x", "-vF+2"}) {
        Result r = run(opt, NoteOn);
        EXPECT_EQ(r.out, "");
        // The report shows the option from its F or f on: for "-vF+2" this gives "F+2", and the
        // message ends in "-F+2".
        std::string f = std::string(opt).substr(std::string(opt).find_first_of("Ff"));
        // Just the first line is compared, because a usage text follows it.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), Exe + ": the fold width must be a number: -" + f);
        EXPECT_NE(r.err.find("Usage: mididis"), std::string::npos);
        EXPECT_EQ(r.status, 1);
    }
}

// "--" ends the options: what follows are file names, even with a dash.
TEST(Driver, DoubleDashEndsTheOptions)
{
    // Measures is chosen because -t would change its times: if the name were taken for options,
    // the text would show it.
    writefile("-t.mid", Measures);
    Result r = sh(Exe + " -n -- -t.mid");
    // The note names prove that -n before the "--" still counts, and the plain ticks 480 and 960
    // that "-t.mid" was not read as -t.
    EXPECT_EQ(r.out, "MFile 0 1 96\nMTrk\n480 On ch=1 n=c#0 v=1\n480 TimeSig 3/4 24 8\n960 On ch=1 n=d0 v=2\nTrkEnd\n");
    EXPECT_EQ(r.status, 0);
    // Both names now start with a dash, so the output name too has to be taken as a file, and
    // standard output stays empty.
    r = sh(Exe + " -- -t.mid -t.txt");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(slurp("-t.txt"), "MFile 0 1 96\nMTrk\n480 On ch=1 n=1 v=1\n480 TimeSig 3/4 24 8\n"
                               "960 On ch=1 n=2 v=2\nTrkEnd\n");
    // These two names do not come from scratch(), so the test clears them away itself.
    std::remove("-t.mid");
    std::remove("-t.txt");
}

TEST(Driver, MissingInputFile)
{
    // A file left by an earlier test would make the check at the end fail, so it goes first.
    std::remove(scratch(".txt").c_str());
    Result r = sh(Exe + " no_such_file.mid " + scratch(".txt"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "mididis: no_such_file.mid: No such file or directory\n");
    EXPECT_EQ(r.status, 1);
    struct stat st;
    // stat() fails when the file is absent: the output must not be created for an input that
    // cannot be opened.
    EXPECT_NE(stat(scratch(".txt").c_str(), &st), 0) << "no output file may be created";
}

TEST(Driver, ReadsStandardInputFromPipeAndRedirection)
{
    writefile(scratch(".mid"), Channels);
    Result r = sh("cat " + scratch(".mid") + " | " + Exe);
    EXPECT_EQ(r.out, ChannelsShort);
    EXPECT_EQ(r.status, 0);
    r = sh(Exe + " -v < " + scratch(".mid"));
    EXPECT_EQ(r.out, ChannelsVerbose);
    EXPECT_EQ(r.status, 0);
    // A pipe that ends early is premature EOF as for a file.
    r = sh("head -c 30 " + scratch(".mid") + " | " + Exe);
    EXPECT_EQ(r.err, "<stdin>: track 1, byte 30, tick 1: premature EOF\n");
    EXPECT_EQ(r.status, 1);
    // -e reads all of a pipe before it prints; an empty one holds nothing.
    writefile(scratch(".mid"), SecondsTwoTracks);
    r = sh("cat " + scratch(".mid") + " | " + Exe + " -e");
    EXPECT_EQ(r.out, SecondsTwoTracksOut);
    EXPECT_EQ(r.status, 0);
    r = sh("printf '' | " + Exe + " -e");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "<stdin>: byte 0: premature EOF: expected a header chunk, found nothing\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Driver, WritesTheNamedOutputFile)
{
    writefile(scratch(".mid"), Channels);
    // 5000 bytes are far more than the new text, so leftovers of the old content would show up
    // behind it.
    writefile(scratch(".txt"), Bytes(5000, 'x')); // truncated, not appended to
    Result r = sh(Exe + " " + scratch(".mid") + " " + scratch(".txt"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The file must hold exactly what standard output would have received.
    EXPECT_EQ(slurp(scratch(".txt")), ChannelsShort);
}

TEST(Driver, UnopenableOutputFileIsReportedAndFails)
{
    writefile(scratch(".mid"), NoteOn);
    Result r = sh(Exe + " " + scratch(".mid") + " no_such_dir/out.txt");
    EXPECT_EQ(r.out, "");
    // The reason is the system's own text for the error, put behind the name of the output and not
    // of the input.
    EXPECT_EQ(r.err, "mididis: no_such_dir/out.txt: No such file or directory\n");
    EXPECT_EQ(r.status, 1);
    // Input errors are still reported after it.
    writefile(scratch(".mid"), one({0, 0xf8}));
    r = sh(Exe + " " + scratch(".mid") + " no_such_dir/out.txt");
    // The reports come in this order: the output's failure first, then the fault found while
    // reading. The unopenable output does not end the run at once.
    EXPECT_EQ(r.err, "mididis: no_such_dir/out.txt: No such file or directory\n" + scratch(".mid") +
                         ": track 1, byte 23, tick 0: unexpected byte: 0xf8\n");
    EXPECT_EQ(r.status, 1);
    // The current folder exists but cannot be written as a file. The input still holds the bad
    // byte, so only the first line of the reports is compared.
    r = sh(Exe + " " + scratch(".mid") + " .");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "mididis: .: Is a directory");
}

// A file-size limit stands in for a full disk: the output's writes fail
// past 1 KiB (SIGXFSZ ignored, so they fail with EFBIG), while the few bytes
// of the message still reach the error file.
TEST(Driver, FailedWriteIsAnError)
{
    // 400 notes print as 20 bytes each, about 8000 in all, well past the limit. The input is
    // written by the test itself, outside the limited shell.
    Bytes notes;
    for (int i = 0; i < 400; i++)
        notes = cat(notes, {0, 0x90, 60, 64});
    writefile(scratch(".mid"), one(notes));
    // An ignored signal stays ignored in programs the shell starts. Otherwise SIGXFSZ would end
    // the program before it could report the failed write.
    const std::string limit = "trap '' XFSZ; ulimit -f 1; ";
    Result r = sh(limit + Exe + " " + scratch(".mid") + " " + scratch(".txt"));
    EXPECT_EQ(r.err, "mididis: " + scratch(".txt") + ": File too large\n");
    EXPECT_EQ(r.status, 1);
    // The same through standard output, sent to a file of its own so that the limit meets the
    // text. The report can name no file here and says <stdout>.
    r = sh("{ " + limit + Exe + " < " + scratch(".mid") + " > " + scratch(".out") + "; }");
    EXPECT_EQ(r.err, "mididis: <stdout>: File too large\n");
    EXPECT_EQ(r.status, 1);
}

// A run that ends early leaves an existing text file as it was, with no
// file beside it; a good run replaces it and keeps its permissions.
TEST(Driver, FailedRunKeepsTheTextFile)
{
    const std::string out = scratch(".txt");
    writefile(out, Bytes{'o', 'l', 'd'});
    // Unlike the 0644 that a new file commonly gets, so it shows whether a replacement kept the
    // old file's permissions.
    chmod(out.c_str(), 0640);
    // Three ways to end early: no MIDI header at all, a track whose last two bytes are missing,
    // and a header that announces two tracks with one present.
    writefile(scratch(".bad"), Bytes{'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'});
    writefile(scratch(".cut"), Bytes(NoteOn.begin(), NoteOn.end() - 2));
    writefile(scratch(".short"), cat(header(1, 2, 96), track(EOT)));
    for (const char *in : {".bad", ".cut", ".short"}) {
        Result r = sh(Exe + " " + scratch(in) + " " + out);
        EXPECT_EQ(r.status, 1) << in;
        // Checked after each run without writing "old" again, so damage done by one input cannot
        // be hidden by the next.
        EXPECT_EQ(slurp(out), "old") << in;
        // Looks for a hidden file in the working folder whose name is a dot and then the output's
        // name. "grep -c" prints the number of such names, and it must be 0.
        EXPECT_EQ(sh("ls -a | grep -c '^\\." + out + "'").out, "0\n") << in;
    }
    writefile(scratch(".mid"), NoteOn);
    Result r = sh(Exe + " " + scratch(".mid") + " " + out);
    EXPECT_EQ(r.status, 0);
    // The same output file is now replaced. The first 12 characters are enough to tell the new
    // text from "old".
    EXPECT_EQ(slurp(out).substr(0, 12), "MFile 0 1 96");
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The text of every announced track is whole even when bytes after them are
// bad, or a channel message holds data above 127: the named file is
// written, and the run still fails.
TEST(Driver, CompleteTextIsWrittenDespiteReports)
{
    const std::string out = scratch(".txt"), in = scratch(".mid");
    struct {
        Bytes midi;
        const char *text, *err; // the report behind the input's name
    } cases[] = {
        {cat(one({0, 0xc0, 1}), Bytes{'j', 'u', 'n', 'k'}), "MFile 0 1 96\nMTrk\n0 PrCh ch=1 p=1\nTrkEnd\n",
         ": byte 25: Garbage at end\n"},
        {cat(one({0, 0xc0, 1}), one({0, 0xc0, 2})), "MFile 0 1 96\nMTrk\n0 PrCh ch=1 p=1\nTrkEnd\n",
         ": byte 27: Garbage at end\n"},
        {cat(cat(header(0, 1, 96), track({0, 0xc0, 1})), Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 9, 0, 0xc0}),
         nullptr, ": track 2, byte 35, tick 0: Garbage at end\n"},
        {one({0, 0x90, 1, 0xff, 0, 0xc0, 1}), "MFile 0 1 96\nMTrk\n0 On ch=1 n=1 v=255\n0 PrCh ch=1 p=1\nTrkEnd\n",
         ": track 1, byte 25, tick 0: channel message data byte 0xff above 0x7f: printed as read\n"},
    };
    for (const auto &c : cases) {
        writefile(out, Bytes{'o', 'l', 'd'});
        writefile(in, c.midi);
        Result r = sh(Exe + " " + in + " " + out);
        EXPECT_EQ(r.err, in + c.err);
        EXPECT_EQ(r.status, 1);
        // A track cut short after the announced ones leaves the old file.
        EXPECT_EQ(slurp(out), c.text != nullptr ? c.text : "old");
    }
}

// Cut at 50 bytes, a file of twelve tracks holds one whole track and part
// of the second one's tag.
TEST(Driver, CutFileFails)
{
    // Text event (4 + 17 bytes) and end of track (4) make 25. With 8 bytes of tag and length and
    // the 14 of the header, the first track ends at byte 47, and a cut at 50 leaves three letters
    // of the next tag.
    Bytes t = cat(Bytes{0, 0xff, 0x01, 17}, Bytes(17, 'a'));
    t = cat(t, EOT);
    writefile(scratch(".mid"), smf(1, 96, std::vector<Bytes>(12, t)));
    Result r = sh("head -c 50 " + scratch(".mid") + " | " + Exe);
    // The whole track is printed before the missing ones are noticed, and the header line still
    // shows the announced 12.
    EXPECT_EQ(r.out, "MFile 1 12 96\nMTrk\n0 Meta Text \"aaaaaaaaaaaaaaaaa\"\n0 Meta TrkEnd\nTrkEnd\n");
    EXPECT_EQ(r.err, "<stdin>: byte 50: premature EOF: expected 12 track chunks, found 1\n");
    EXPECT_EQ(r.status, 1);
    // No bytes at all is an error as well, not an empty text with status 0.
    r = sh(Exe + " < /dev/null");
    EXPECT_EQ(r.err, "<stdin>: byte 0: premature EOF: expected a header chunk, found nothing\n");
    EXPECT_EQ(r.status, 1);
}

// One file as both input and output is refused before it is touched.
TEST(Driver, SameFileAsInputAndOutputIsRefused)
{
    const std::string f = scratch(".mid");
    writefile(f, NoteOn);
    // Four ways to name one file twice: the same name, standard input redirected from it, another
    // spelling of the path, and a symbolic link. Comparing the names as text would catch only the
    // first.
    for (const std::string &cmd : {Exe + " " + f + " " + f, Exe + " - " + f + " < " + f,
                                   Exe + " ./" + f + " " + f, "ln -sf " + f + " " + f + ".ln; " + Exe + " " + f + ".ln " + f}) {
        Result r = sh(cmd);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "mididis: " + f + ": input and output are the same file\n") << cmd;
        EXPECT_EQ(r.status, 1);
        // The content must be intact after each command, as the next one uses the same file.
        EXPECT_EQ(slurp(f), str(NoteOn));
    }
    // With ">>" the shell opens the file without emptying it, so the program still finds the whole
    // input and has to notice the clash itself. A plain ">" would have emptied it before the
    // program started.
    Result r = sh("(" + Exe + " " + f + " >> " + f + ")");
    EXPECT_EQ(r.err, "mididis: " + f + ": input and output are the same file\n");
    EXPECT_EQ(slurp(f), str(NoteOn));
    // The link's name is made by adding to scratch(".mid"), so the test removes it itself.
    std::remove((f + ".ln").c_str());
}

// Strict: the first report ends the run, and nothing is written: not to a
// file, not to standard output. Without it, the text so far is kept.
TEST(Driver, StrictWritesNothing)
{
    const std::string out = scratch(".txt");
    writefile(out, Bytes{'o', 'l', 'd'});
    // A good note first, then a bad byte at 22 + 5 = 27: there is text ready to be written when
    // the report comes.
    writefile(scratch(".mid"), one({0, 0x90, 60, 100, 0, 0xf8}));
    Result r = sh(Exe + " -s " + scratch(".mid") + " " + out);
    EXPECT_EQ(r.err, scratch(".mid") + ": track 1, byte 27, tick 0: unexpected byte: 0xf8\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp(out), "old");
    // The pipe's own status would be cat's, so the program's is sent to standard error by echo and
    // compared there, behind the report.
    r = sh("{ { " + Exe + " -S < " + scratch(".mid") + "; echo status $? >&2; } | cat; }");
    EXPECT_EQ(r.err, "<stdin>: track 1, byte 27, tick 0: unexpected byte: 0xf8\nstatus 1\n");
    EXPECT_EQ(r.out, "");
    r = sh(Exe + " " + scratch(".mid"));
    // Without -s the same input leaves the text up to the fault, and no TrkEnd, since the track
    // was never finished.
    EXPECT_EQ(r.out, "MFile 0 1 96\nMTrk\n0 On ch=1 n=60 v=100\n");
    // The same for every report, also those after which a run without -s
    // writes the whole text.
    for (const Bytes &midi : {cat(header(1, 3, 96), track({0, 0xc0, 1})),
                              cat({header(1, 1, 96), track({0, 0xc0, 1}), track({0, 0xc0, 2})}),
                              one({0, 0x90, 60, 0xff, 0, 0xc0, 1}), one({0x80, 0x80, 0x80, 0x80, 0x05, 0x90, 1, 1}),
                              cat(one({0, 0xc0, 1}), Bytes{'j', 'u', 'n', 'k'}), Bytes{}}) {
        writefile(scratch(".mid"), midi);
        r = sh(Exe + " -s " + scratch(".mid") + " " + out);
        EXPECT_EQ(r.status, 1) << r.err;
        // Counting line ends shows that the run stopped at its first report.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // "old" was written once, at the top, so this also covers the runs before.
        EXPECT_EQ(slurp(out), "old") << r.err;
        // Standard output is a pipe here, where text once written cannot be taken back: it has to
        // be held until the run is known to be good.
        r = sh(Exe + " -s " + scratch(".mid") + " | cat");
        EXPECT_EQ(r.out, "") << r.err;
    }
    // A good run writes all of it.
    writefile(scratch(".mid"), Channels);
    r = sh(Exe + " -s " + scratch(".mid") + " | cat");
    EXPECT_EQ(r.out, ChannelsShort);
    EXPECT_EQ(r.status, 0);
    // The strict flag also works grouped with others, and this time the "old" that survived the
    // failed runs is replaced.
    r = sh(Exe + " -vs " + scratch(".mid") + " " + out);
    EXPECT_EQ(slurp(out), ChannelsVerbose);
    EXPECT_EQ(r.status, 0);
}

// The text of data bytes above 127 goes on into midiasm, which reports each
// value it clamps and writes the rest as read (the low pitch-bend byte's
// 2303 is in range).
TEST(Driver, DataAbove127ReadsBackClamped)
{
    const std::string Asm = MIDIASM_EXE;
    ASSERT_EQ(access(Asm.c_str(), X_OK), 0) << Asm;
    writefile(scratch(".mid"), HighData);
    static const struct {
        const char *opts, *key; // the key above 127 as the text has it
    } cases[] = {{" ", "204"}, {" -n ", "c17"}};
    for (const auto &c : cases) {
        Result r = sh(Exe + c.opts + scratch(".mid") + " 2>/dev/null | " + Asm + " - " + scratch(".re.mid"));
        EXPECT_EQ(r.err, std::string("<stdin>:3: Value must be between 0 and 127: v=204, 127 written\n"
                                     "<stdin>:4: Value must be between 0 and 127: v=255, 127 written\n"
                                     "<stdin>:5: Program number must be between 0 and 127: p=128, 127 written\n"
                                     "<stdin>:6: Value must be between 0 and 16383: v=32640, 16383 written\n"
                                     "<stdin>:7: Note must be between 0 and 127: n=") +
                             c.key +
                             ", 127 written\n"
                             "<stdin>:7: Value must be between 0 and 127: v=192, 127 written\n"
                             "<stdin>:8: Value must be between 0 and 127: v=128, 127 written\n"
                             "<stdin>:9: Value must be between 0 and 127: v=255, 127 written\n");
        EXPECT_EQ(r.status, 1);
        r = sh(Exe + " " + scratch(".re.mid"));
        EXPECT_EQ(r.out, "MFile 0 1 96\nMTrk\n0 On ch=1 n=60 v=127\n0 Par ch=1 c=7 v=127\n0 PrCh ch=1 p=127\n"
                         "0 Pb ch=1 v=16383\n1 Off ch=1 n=127 v=127\n2 PoPr ch=1 n=60 v=127\n3 ChPr ch=1 v=127\n"
                         "4 Pb ch=1 v=2303\n4 On ch=1 n=61 v=1\n4 Meta TrkEnd\nTrkEnd\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Driver, UnreadableInputIsAnError)
{
    // The result is not looked at, as a folder left by an earlier run serves just as well.
    mkdir(scratch(".dir").c_str(), 0755);
    Result r = sh(Exe + " " + scratch(".dir"));
    EXPECT_EQ(r.out, "");
    // On Linux a directory can be opened for reading, and it is the read that fails. It must not
    // pass for an empty input.
    EXPECT_EQ(r.err, "mididis: " + scratch(".dir") + ": Is a directory\n");
    EXPECT_EQ(r.status, 1);
}

// Memory running out, whatever took it (the input held whole for -e, its
// tempo map, the reader's buffer of a long SysEx, the time signatures kept
// for -g), ends the run with one line and status 1, and a named output
// stays as it was, with no temporary file beside it.
TEST(Driver, OutOfMemoryEndsTheRun)
{
#ifdef SANITIZED
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#else
    Bytes sysex = {0, 0xf0, 0x8c, 0x80, 0x80, 0x00}; // 24 MiB of data
    sysex.resize(sysex.size() + (24 << 20), 0x01);
    sysex.back() = 0xf7;
    Bytes tempos, timesigs; // 14 MiB, 4 MiB
    for (int i = 0; i < 2 << 20; i++)
        tempos.insert(tempos.end(), {0, 0xff, 0x51, 3, 0x07, 0xa1, 0x20});
    for (int i = 0; i < 1 << 19; i++)
        timesigs.insert(timesigs.end(), {1, 0xff, 0x58, 4, 4, 2, 24, 8});
    const struct {
        const char *opts;
        Bytes midi;
    } cases[] = {{"-e", one(cat(sysex, EOT))},
                 {"-e", one(cat(tempos, EOT))},
                 {"", one(cat(sysex, EOT))},
                 {"-g", one(cat(timesigs, EOT))}};
    const std::string in = scratch(".mid"), out = scratch(".txt");
    for (const auto &c : cases) {
        writefile(in, c.midi);
        writefile(out, Bytes{'o', 'l', 'd'});
        // 40 MB of address space: a few times the program's own, less than any of these runs takes.
        Result r = sh("ulimit -v 40000; " + Exe + " " + c.opts + " " + in + " " + out);
        SCOPED_TRACE(std::string(c.opts) + ", " + std::to_string(c.midi.size()) + " bytes");
        EXPECT_EQ(r.err, "mididis: Out of memory\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(slurp(out), "old");
        EXPECT_EQ(sh("ls -a | grep -c '^\\." + out + "'").out, "0\n");
    }
#endif
}

// -e reads a regular file twice, in the memory a run without -e takes: a
// file of 80 MB prints whole in 60 MB of address space, by name and as
// standard input. From a pipe the input is held whole, and the same file
// runs out of memory.
TEST(Driver, SecondsReadsAFileTwiceAndHoldsAPipe)
{
#ifdef SANITIZED
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#else
    // The first track: 2000 text events of 40000 bytes, then a note at 192;
    // the second: a tempo change at 96, which halves the note's quarters.
    const std::string in = scratch(".mid");
    Bytes text = {0, 0xff, 0x01, 0x82, 0xb8, 0x40}; // 40000 bytes
    text.resize(text.size() + 40000, 'x');
    const Bytes last = cat({{0x81, 0x40, 0x90, 60, 100}, EOT});
    const size_t events = 2000, length = events * text.size() + last.size();
    FILE *f = std::fopen(in.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    Bytes head = cat({header(1, 2, 96), {'M', 'T', 'r', 'k'}, be32(length)});
    std::fwrite(head.data(), 1, head.size(), f);
    for (size_t i = 0; i < events; i++)
        std::fwrite(text.data(), 1, text.size(), f);
    Bytes tail = cat({last, track(cat({{0x60, 0xff, 0x51, 3, 0x03, 0xd0, 0x90}, EOT}))});
    std::fwrite(tail.data(), 1, tail.size(), f);
    ASSERT_EQ(std::fclose(f), 0);

    const std::string limit = "ulimit -v 60000; ";
    const char *const end = "192 On ch=1 n=60 v=100 # 0.750000\n192 Meta TrkEnd # 0.750000\nTrkEnd\nMTrk\n"
                            "96 Tempo 250000 # 0.500000\n96 Meta TrkEnd # 0.500000\nTrkEnd\nstatus 0\n";
    for (const std::string &input : {" " + in, " < " + in}) {
        Result r = sh("{ " + limit + Exe + " -e" + input + " 2>&1; echo status $?; } | tail -n 8");
        EXPECT_EQ(r.out, end) << input;
    }
    Result r = sh(limit + "cat " + in + " | " + Exe + " -e > /dev/null");
    EXPECT_EQ(r.err, "mididis: Out of memory\n");
    EXPECT_EQ(r.status, 1);
    std::remove(in.c_str());
#endif
}

// Every input the fuzzer ever failed on: the first byte picks the options as
// in the harness, the rest is the file. Each must end with status 0 or 1 and
// no sanitizer report.
TEST(FuzzRegressions, EndCleanly)
{
    const std::string dir = FUZZ_REGRESSIONS;
    // The folder must be there. An ASSERT, because readdir() cannot be given a null pointer.
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    int n = 0;
    while (struct dirent *e = readdir(d)) {
        // Leaves out "." and ".." as well as hidden files.
        if (e->d_name[0] == '.')
            continue;
        std::string in = slurp(dir + "/" + e->d_name);
        // Without a first byte there are no options to pick.
        if (in.empty())
            continue;
        int opt = (unsigned char)in[0];
        // The harness's widths 0, 80, 30 and 1 as options: nothing means no folding, and -F
        // without a number is 80.
        static const char *const folds[4] = {"", "-F ", "-F30 ", "-F1 "};
        // The bits are those of the harness, for example 19 = 16 + 2 + 1: bit 0 gives -v, bits 1
        // and 2 hold 1 and give -F, bit 4 gives -t. Bit 5 works the other way round, since the
        // harness merges packets when it is set: here it is clear, so -m is added. The result is
        // "-v -F -t -m ".
        std::string opts = std::string(opt & 1 ? "-v " : "") + folds[(opt >> 1) & 3] +
                           (opt & 8 ? "-n " : "") + (opt & 16 ? "-t " : "") +
                           (opt & 32 ? "" : "-m ") + (opt & 64 ? "-g " : "") +
                           (opt & 128 ? "-u " : "");
        // The option byte is left out, so the offsets in reports are those of the MIDI file alone.
        writefile(scratch(".mid"), Bytes(in.begin() + 1, in.end()));
        Result r = sh(Exe + " " + opts + scratch(".mid"));
        // Damaged files may be refused with 1. Another status would mean that the program ended in
        // some other way, by a signal for instance.
        EXPECT_TRUE(r.status == 0 || r.status == 1) << e->d_name << " status " << r.status;
        // The reports are searched too, because a sanitizer can be set to go on after a finding,
        // and the status alone would then not show it.
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << e->d_name << "\n" << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << e->d_name << "\n" << r.err;
        n++;
    }
    closedir(d);
    // An empty folder would pass the loop without testing anything, so at least one input must
    // have been run.
    EXPECT_GT(n, 0);
}

} // namespace
