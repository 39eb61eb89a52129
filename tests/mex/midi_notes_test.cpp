// SPDX-License-Identifier: MIT
// midi_notes against the test host, under the sanitizers: every cut of a
// file and every byte of it changed must end in notes or in an error with
// the reader's message, never in a crash or an exit of the host; and the
// argument checks.
#include "mex.h"

#include <gtest/gtest.h>

#include "smf_bytes.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

class MidiNotesTest : public ::testing::Test {
protected:
    void TearDown() override { hostReset(); }
};

std::string write_file(const Bytes &b)
{
    std::string name = "midi_notes_test_" + std::to_string(getpid()) + ".mid";
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!b.empty())
        std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return name;
}

// Two tracks: notes, a tempo change, a SysEx, running status.
const Bytes File = smf(1, 96, {{0, 0xff, 0x51, 3, 0x07, 0xa1, 0x20, 0, 0xf0, 2, 0x43, 0xf7, 0x60,
                                0xff, 0x51, 3, 0x03, 0xd0, 0x90, 0, 0xff, 0x2f, 0},
                               {0, 0x90, 60, 100, 0x60, 60, 0, 0, 0x91, 64, 90, 0x60, 0x81, 64, 0,
                                0, 0xff, 0x2f, 0}});

TEST_F(MidiNotesTest, ReadsNotesAndTempoMap)
{
    std::string f = write_file(File);
    HostCall r = hostCall(2, {hostString(f)});
    std::remove(f.c_str());
    ASSERT_TRUE(r.ok) << r.error;
    // Key 60 from 0 to 0.5 s; key 64 on channel 2 from 0.5 to 0.75 s (250000 from tick 96).
    EXPECT_EQ(r.out[0]->re, (std::vector<double>{0, 0.5, 0.5, 0.75, 1, 2, 60, 64, 100, 90, 2, 2}));
    EXPECT_EQ(r.out[1]->re, (std::vector<double>{0, 96, 0, 0.5, 500000, 250000, 0, 0}));
}

TEST_F(MidiNotesTest, EveryCutAndEveryChangedByteEndsCleanly)
{
    for (size_t n = 0; n < File.size(); n++) {
        std::string f = write_file(Bytes(File.begin(), File.begin() + (long)n));
        HostCall r = hostCall(1, {hostString(f)});
        EXPECT_FALSE(r.ok) << "cut at " << n;
        EXPECT_EQ(r.error.find("midi_notes_test_"), 0u) << r.error;
        hostReset();
    }
    for (size_t i = 0; i < File.size(); i++)
        for (int v : {0x00, 0x7f, 0x80, 0xf7, 0xff}) {
            Bytes b = File;
            b[i] = (unsigned char)v;
            std::string f = write_file(b);
            HostCall r = hostCall(2, {hostString(f)});
            if (!r.ok) {
                EXPECT_FALSE(r.error.empty());
            }
            hostReset();
        }
    std::remove(write_file({}).c_str());
}

TEST_F(MidiNotesTest, ArgumentChecks)
{
    EXPECT_EQ(hostCall(1, {}).error, "Exactly one input argument expected.");
    EXPECT_EQ(hostCall(3, {hostString("x.mid")}).error, "At most two output arguments expected.");
    EXPECT_EQ(hostCall(1, {hostScalar(1)}).error, "FILE must be a file name (a character string).");
    EXPECT_EQ(hostCall(1, {hostString("")}).error, "FILE must be a file name (a character string).");
    EXPECT_EQ(hostCall(1, {hostString("no-such-dir/x.mid")}).error,
              "Cannot open 'no-such-dir/x.mid': No such file or directory");
}

} // namespace
