// SPDX-License-Identifier: MIT
// The MIDI file writer's edge cases: the exact bytes of headers, track
// chunks, every event function and variable-length numbers, running status,
// the tempo track, and each fatal failure with its message.
#include "midifile.h"

#include "smf_bytes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the MIDI writer byte for byte by driving it through its global hooks. The fixture opens a
// temporary file as Out and resets the hooks before each test. A test stores its events in Body,
// which body runs as the track function; write_one starts a one-track write this way and contents
// reads Out back for comparison. Out, Body and the Mf_ variables are shared process-wide, so a
// test sets what it needs after SetUp has run.
FILE *Out = nullptr;

int putc_out(unsigned char c) { return std::putc(c, Out); }

void print_error(const char *msg) { std::fprintf(stderr, "Error: %s\n", msg); }

// Returns everything in Out from its start and leaves the stream at its end. A test that wants to
// write again from an empty file must rewind and truncate first.
Bytes contents()
{
    std::fflush(Out);
    Bytes s;
    std::rewind(Out);
    for (int c; (c = std::getc(Out)) != EOF;)
        s.push_back((unsigned char)c);
    return s;
}

class Writer : public testing::Test {
protected:
    // The hooks would otherwise keep the values of the test before. Some tests rely on these
    // defaults: WithoutTrackFunction needs the null Mf_wtrack.
    void SetUp() override
    {
        Out = std::tmpfile();
        Mf_putc = putc_out;
        Mf_error = print_error;
        Mf_wtrack = nullptr;
        Mf_wtempotrack = nullptr;
        Mf_RunStat = 0;
    }
    void TearDown() override { std::fclose(Out); }
};

// The track function of each test.
void (*Body)() = nullptr;
// Adapts Body to the track function's signature. The track number is dropped, so with several
// tracks each one gets the same events.
int body(int) { Body(); return 0; }

Bytes write_one(void (*events)())
{
    Body = events;
    Mf_wtrack = body;
    mfwrite(0, 1, 96, Out);
    return contents();
}

TEST_F(Writer, EmptyTrackGetsItsEndOfTrack)
{
    Bytes f = write_one([] {});
    EXPECT_EQ(f, Bytes({0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00,
                        0x60, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x04, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST_F(Writer, OwnEndOfTrackIsNotDoubled)
{
    Bytes f = write_one([] { mf_w_meta_event(5, 0x2F, nullptr, 0); });
    EXPECT_EQ(f, smf(0, 96, {{0x05, 0xFF, 0x2F, 0x00}}));
}

TEST_F(Writer, TempoLastGetsAnEndOfTrack)
{
    Bytes f = write_one([] { mf_w_tempo(0, 500000); });
    EXPECT_EQ(f, smf(0, 96, {cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, EOT})}));
}

TEST_F(Writer, OtherMetaLastGetsAnEndOfTrack)
{
    // A meta event of another type after an end of track: one more is added.
    Bytes f = write_one([] {
        mf_w_meta_event(0, 0x2F, nullptr, 0);
        unsigned char d[1] = {'x'};
        mf_w_meta_event(0, 0x01, d, 1);
    });
    EXPECT_EQ(f, smf(0, 96, {cat({EOT, {0x00, 0xFF, 0x01, 0x01, 'x'}, EOT})}));
}

// Both notes have status 0x90, the second with velocity 0, so running status can leave out the
// second status byte unless the tempo event comes between.
void two_notes_with_meta_between(bool meta)
{
    unsigned char on[2] = {0x3C, 0x40}, off[2] = {0x3C, 0x00};
    mf_w_midi_event(0, 0x90, 0, on, 2);
    if (meta)
        mf_w_tempo(0, 500000);
    mf_w_midi_event(10, 0x90, 0, off, 2);
}

TEST_F(Writer, RunningStatus)
{
    Mf_RunStat = 1;
    Bytes f = write_one([] { two_notes_with_meta_between(false); });
    EXPECT_EQ(f, smf(0, 96, {cat({{0x00, 0x90, 0x3C, 0x40, 0x0A, 0x3C, 0x00}, EOT})}));
}

TEST_F(Writer, RunningStatusRestartsAfterMeta)
{
    Mf_RunStat = 1;
    Bytes f = write_one([] { two_notes_with_meta_between(true); });
    EXPECT_EQ(f, smf(0, 96, {cat({{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                                   0x0A, 0x90, 0x3C, 0x00},
                                  EOT})}));
}

TEST_F(Writer, RunningStatusRestartsAfterSysexAndAtEachTrack)
{
    Mf_RunStat = 1;
    Body = [] {
        unsigned char on[2] = {1, 2}, sx[2] = {0xF0, 0xF7};
        mf_w_midi_event(0, 0x90, 0, on, 2);
        mf_w_sysex_event(0, sx, 2);
        mf_w_midi_event(0, 0x90, 0, on, 2);
    };
    Mf_wtrack = body;
    mfwrite(1, 2, 96, Out);
    // The sysex F0 F7 is stored as F0, length 1, F7. Status 0x90 is written again after it, and
    // also at the start of the second track although the first ended on the same status.
    Bytes t = cat({{0x00, 0x90, 1, 2, 0x00, 0xF0, 0x01, 0xF7, 0x00, 0x90, 1, 2}, EOT});
    EXPECT_EQ(contents(), smf(1, 96, {t, t}));
}

TEST_F(Writer, NoRunningStatusWithoutTheSwitch)
{
    Bytes f = write_one([] { two_notes_with_meta_between(false); });
    EXPECT_EQ(f, smf(0, 96, {cat({{0x00, 0x90, 0x3C, 0x40, 0x0A, 0x90, 0x3C, 0x00}, EOT})}));
}

// Track numbers in call order, from both hooks. The hooks take captureless lambdas, which can
// reach this list only because it is not a local variable.
std::vector<int> Calls;

TEST_F(Writer, TempoTrackOfFormat1)
{
    Calls.clear();
    Mf_wtempotrack = [](int n) { Calls.push_back(n); return 0; };
    Mf_wtrack = [](int n) { Calls.push_back(n); return 0; };
    mfwrite(1, 3, 480, Out);
    // The count of 3 includes the tempo track: it comes first with number -1, and the other two
    // get 0 and 1.
    EXPECT_EQ(Calls, (std::vector<int>{-1, 0, 1}));
    Bytes f = contents();
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 14), header(1, 3, 480));
    EXPECT_EQ(f.size(), 14u + 3 * 12);
}

TEST_F(Writer, TempoTrackOnlyForFormat1)
{
    Calls.clear();
    Mf_wtempotrack = [](int n) { Calls.push_back(n); return 0; };
    Mf_wtrack = [](int n) { Calls.push_back(n); return 0; };
    mfwrite(0, 2, 96, Out);
    EXPECT_EQ(Calls, (std::vector<int>{0, 1}));
}

TEST_F(Writer, SysexLengthLeavesOutTheStatusByte)
{
    Bytes f = write_one([] {
        unsigned char m[5] = {0xF0, 0x43, 0x12, 0x00, 0xF7};
        EXPECT_EQ(mf_w_sysex_event(0, m, 5), 5);
    });
    EXPECT_EQ(f, smf(0, 96, {cat({{0x00, 0xF0, 0x04, 0x43, 0x12, 0x00, 0xF7}, EOT})}));
}

TEST_F(Writer, SysexWithoutStatusByteWritesNothing)
{
    Bytes f = write_one([] {
        unsigned char m[1] = {0xF0};
        EXPECT_EQ(mf_w_sysex_event(0, m, 0), -1);
    });
    EXPECT_EQ(f, smf(0, 96, {EOT}));
}

TEST_F(Writer, MetaEventAndCount)
{
    Bytes f = write_one([] {
        unsigned char d[3] = {1, 2, 3};
        EXPECT_EQ(mf_w_meta_event(200, 0x7F, d, 3), 3);
    });
    EXPECT_EQ(f, smf(0, 96, {cat({{0x81, 0x48, 0xFF, 0x7F, 0x03, 1, 2, 3}, EOT})}));
}

TEST_F(Writer, VariableLengthNumbers)
{
    // Values on either side of a length change: with 7 bits per byte, 127 fits one byte, 128 needs
    // two and 16384 three. 0x0FFFFFFF fills the 28 bits of four bytes.
    struct {
        unsigned long v;
        Bytes b;
    } table[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto &row : table) {
        // Empties the file so that contents() returns this row's bytes only. The rewind also puts
        // the next write at the start of the file.
        std::rewind(Out);
        ASSERT_EQ(ftruncate(fileno(Out), 0), 0);
        WriteVarLen(row.v);
        EXPECT_EQ(contents(), row.b) << row.v;
    }
}

TEST_F(Writer, BigEndianNumbersAndDivision)
{
    write32bit(0x01020304);
    write16bit(0x0506);
    EXPECT_EQ(contents(), Bytes({1, 2, 3, 4, 5, 6}));
    std::rewind(Out);
    ASSERT_EQ(ftruncate(fileno(Out), 0), 0);
    mf_w_header_chunk(1, 2, 0x1E728); // the low 16 bits of the division
    EXPECT_EQ(contents(), header(1, 2, 0xE728));
}

// The status byte would change type (0x80 | 16 is 0x90): nothing of the
// event is written, and the events around it are unchanged.
TEST_F(Writer, ChannelAbove15WarnsAndWritesNothing)
{
    testing::internal::CaptureStderr();
    Bytes f = write_one([] {
        unsigned char d[2] = {1, 2};
        // The dropped event's delta of 5 is lost with it: the next event keeps its own delta of 3.
        // Channel 15 is still accepted and gives 0x80 | 15 = 0x8F.
        EXPECT_EQ(mf_w_midi_event(5, 0x80, 16, d, 2), -1);
        EXPECT_EQ(mf_w_midi_event(3, 0x80, 15, d, 2), 2);
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: MIDI channel greater than 16\n");
    EXPECT_EQ(f, smf(0, 96, {cat({{0x03, 0x8F, 1, 2}, EOT})}));
}

TEST_F(Writer, ShortWriteOfMetaDataReturnsMinusOne)
{
    // Answers 0x42 with another value and writes nothing. That mismatch is the failure under test;
    // a hook returning -1 ends the process instead, as PutcFails shows.
    Mf_putc = [](unsigned char c) { return c == 0x42 ? 0x43 : std::putc(c, Out); };
    Body = [] {
        unsigned char d[2] = {0x42, 0x42};
        EXPECT_EQ(mf_w_meta_event(0, 1, d, 2), -1);
        unsigned char s[2] = {0xF0, 0x42};
        EXPECT_EQ(mf_w_sysex_event(0, s, 2), -1);
    };
    Mf_wtrack = body;
    mfwrite(0, 1, 96, Out);
}

// A stream that cannot seek gets each track once its length is known: the
// same bytes as a file, for tracks small and larger than any block.
TEST_F(Writer, PipeGetsTheBytesOfAFile)
{
    // An event takes 4 bytes here, so 40000 of them make a track of 160004 bytes with its end of
    // track.
    static const long sizes[] = {0, 1, 5000, 40000};
    for (long n : sizes) {
        static long count;
        count = n;
        Body = [] {
            unsigned char d[2] = {0x3C, 0x40};
            for (long i = 0; i < count; i++)
                mf_w_midi_event(1, 0x90, 0, d, 2);
        };
        Bytes file = write_one(Body);
        std::fclose(Out);

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        FILE *w = fdopen(fds[1], "wb");
        FILE *r = fdopen(fds[0], "rb");
        Out = w;
        Mf_wtrack = body;
        // Two tracks, so the second follows a held one. The other end is
        // read at the same time: a pipe may hold less than a track.
        Bytes piped;
        std::thread reader([&] {
            for (int c; (c = std::getc(r)) != EOF;)
                piped.push_back((unsigned char)c);
        });
        mfwrite(0, 2, 96, w);
        // Closing the write end gives the reader its EOF; without it join() would wait forever.
        // The main thread may read piped only after the join.
        std::fclose(w);
        reader.join();
        std::fclose(r);
        Bytes second(file.begin() + 14, file.end()); // the track chunk, after the header
        Bytes expect = file;
        // The count occupies bytes 10 and 11, after 4 bytes of chunk name, 4 of length and 2 of
        // format.
        expect[11] = 2; // the header's track count
        EXPECT_EQ(piped, cat(expect, second)) << n << " events";
        Out = std::tmpfile();
    }
}

using WriterDeath = Writer;

// EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. Setting
// Mf_wtrack leaves Mf_putc as the one missing hook.
TEST_F(WriterDeath, WithoutPutc)
{
    Mf_putc = nullptr;
    Mf_wtrack = body;
    EXPECT_EXIT(mfwrite(0, 1, 96, Out), testing::ExitedWithCode(1),
                "^Error: mfmf_write\\(\\) called without setting Mf_putc\n$");
}

TEST_F(WriterDeath, WithoutTrackFunction)
{
    EXPECT_EXIT(mfwrite(0, 1, 96, Out), testing::ExitedWithCode(1),
                "^Error: mfmf_write\\(\\) called without setting Mf_mf_writetrack\n$");
}

TEST_F(WriterDeath, PutcUnsetWhileWriting)
{
    Mf_putc = nullptr;
    EXPECT_EXIT(eputc(1), testing::ExitedWithCode(1), "^Error: Mf_putc undefined\n$");
}

TEST_F(WriterDeath, PutcFails)
{
    Mf_putc = [](unsigned char) { return -1; };
    EXPECT_EXIT(WriteVarLen(0), testing::ExitedWithCode(1), "^Error: error writing\n$");
}

} // namespace
