// SPDX-License-Identifier: MIT
// midi_notes against the test host, under the sanitizers: every cut of a
// file and every byte of it changed must end in notes or in an error with
// the reader's message, never in a crash or an exit of the host; the
// argument checks; and what is refused before it is read.
#include "mex.h"

#include <gtest/gtest.h>

#include "smf_bytes.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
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

TEST_F(MidiNotesTest, NameTakenWholeUpToItsLimit)
{
    const std::string f = write_file(File);
    const std::string a4095(4095, 'a');
    const struct {
        std::string name, error;
    } cases[] = {
        // f is a MIDI file: a name cut at its NUL would read it.
        {f + std::string("\0junk", 5), "FILE must not hold a NUL character."},
        {std::string("\0", 1), "FILE must not hold a NUL character."},
        {std::string(5000, 'a'), "FILE is too long: 5000 characters, at most 4095."},
        {std::string(4096, 'a'), "FILE is too long: 4096 characters, at most 4095."},
        {a4095, "Cannot open '" + a4095 + "': File name too long"},
    };
    for (const auto &c : cases) {
        HostCall r = hostCall(1, {hostString(c.name)});
        EXPECT_FALSE(r.ok) << c.name.size();
        EXPECT_EQ(r.error, c.error);
        hostReset();
    }
    std::remove(f.c_str());
}

TEST_F(MidiNotesTest, ReadsOnlyRegularFilesOfAtMostOneGiB)
{
    const std::string stem = "midi_notes_test_" + std::to_string(getpid());
    const std::string dir = stem + ".d", fifo = stem + ".fifo", big = stem + ".big";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::fclose(std::fopen(big.c_str(), "wb"));
    ASSERT_EQ(truncate(big.c_str(), (1LL << 30) + 1), 0); // sparse: nothing written
    const struct {
        std::string name, error;
    } cases[] = {
        {"/dev/zero", "/dev/zero: not a regular file (a device)"},
        {dir, dir + ": not a regular file (a folder)"},
        {fifo, fifo + ": not a regular file (a FIFO)"},
        {big, big + ": too large for a MIDI file: 1073741825 bytes, at most 1073741824 (1 GiB)"},
    };
    for (const auto &c : cases) {
        // A writer for the FIFO: a module that waits for one to open it
        // then reads an empty file and fails here, rather than hanging.
        std::thread writer;
        if (c.name == fifo)
            writer = std::thread([&] {
                int fd = open(fifo.c_str(), O_WRONLY);
                if (fd >= 0)
                    close(fd);
            });
        HostCall r = hostCall(1, {hostString(c.name)});
        if (writer.joinable()) {
            int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // frees a writer still waiting
            writer.join();
            close(fd);
        }
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, c.error);
        hostReset();
    }
    std::remove(big.c_str());
    std::remove(fifo.c_str());
    rmdir(dir.c_str());
}

} // namespace
