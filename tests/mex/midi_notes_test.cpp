// SPDX-License-Identifier: MIT
// midi_notes against the test host, under the sanitizers: every cut of a
// file and every byte of it changed must end in notes or in an error with
// the reader's message, never in a crash or an exit of the host; what
// follows the announced tracks, read past with a warning; the argument
// checks; "~" names; and what is refused before it is read.
#include "mex.h"

#include <gtest/gtest.h>

#include "smf_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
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
    EXPECT_TRUE(r.warnings.empty());
}

const char *const TrailingId = "midikit:midi_notes:trailing_data";

// Another file, to join to File: a tempo change (1 s a quarter) and a note
// in the first track, a note in the second.
const Bytes OtherFirst = {0, 0xff, 0x51, 3, 0x0f, 0x42, 0x40, 0, 0x90, 70, 1, 0x60, 70, 0, 0, 0xff, 0x2f, 0};
const Bytes Other = smf(1, 96, {OtherFirst, {0, 0x90, 71, 1, 0x60, 71, 0, 0, 0xff, 0x2f, 0}});

TEST_F(MidiNotesTest, JoinedFilesGiveTheFirstFilesNotesWithAWarning)
{
    std::string f = write_file(cat(File, Other));
    HostCall r = hostCall(2, {hostString(f)});
    std::remove(f.c_str());
    ASSERT_TRUE(r.ok) << r.error;
    // As File alone: the second file's tempo and notes are not read.
    EXPECT_EQ(r.out[0]->re, (std::vector<double>{0, 0.5, 0.5, 0.75, 1, 2, 60, 64, 100, 90, 2, 2}));
    EXPECT_EQ(r.out[1]->re, (std::vector<double>{0, 96, 0, 0.5, 500000, 250000, 0, 0}));
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].id, TrailingId);
    EXPECT_EQ(r.warnings[0].text, f + ": Garbage at end: " + std::to_string(Other.size()) +
                                      " bytes after the tracks the header announces, not read");
}

TEST_F(MidiNotesTest, TrackChunksPastTheAnnouncedOnesAreNotRead)
{
    // Other with its header announcing one track: the second's note is
    // not given, and nothing of it counts.
    Bytes b = Other;
    b[11] = 1;
    std::string f = write_file(b);
    HostCall r = hostCall(2, {hostString(f)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out[0]->re, (std::vector<double>{0, 1, 1, 70, 1, 1}));
    EXPECT_EQ(r.out[1]->re, (std::vector<double>{0, 0, 1000000, 0}));
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].id, TrailingId);
    EXPECT_EQ(r.warnings[0].text,
              f + ": more track chunks than the header announces: expected 1, found 2; the others are not read");
    hostReset();

    // Announcing none: no notes, and the chunks are said to follow.
    b[11] = 0;
    write_file(b);
    r = hostCall(2, {hostString(f)});
    std::remove(f.c_str());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out[0]->m, 0);
    EXPECT_EQ(r.out[1]->re, (std::vector<double>{0, 0, 500000, 0}));
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].text,
              f + ": more track chunks than the header announces: expected 0, found 2; the others are not read");
}

TEST_F(MidiNotesTest, ACutInsideAnAnnouncedTrackStaysAnError)
{
    // Every cut of File and Other joined, and of Other announcing one
    // track: an error up to the end of the announced tracks, from there on
    // their notes with a warning of what follows (none at the very end).
    Bytes one = Other;
    one[11] = 1;
    const size_t one_end = 14 + 8 + OtherFirst.size(); // the header, the first track
    const struct {
        Bytes bytes;
        size_t end;
        std::vector<double> notes;
    } cases[] = {
        {cat(File, Other), File.size(), {0, 0.5, 0.5, 0.75, 1, 2, 60, 64, 100, 90, 2, 2}},
        {one, one_end, {0, 1, 1, 70, 1, 1}},
    };
    for (const auto &c : cases)
        for (size_t n = 0; n <= c.bytes.size(); n++) {
            std::string f = write_file(Bytes(c.bytes.begin(), c.bytes.begin() + (long)n));
            HostCall r = hostCall(1, {hostString(f)});
            std::remove(f.c_str());
            if (n < c.end) {
                EXPECT_FALSE(r.ok) << "cut at " << n;
                EXPECT_EQ(r.error.find(f + ": "), 0u) << r.error;
                EXPECT_TRUE(r.warnings.empty()) << "cut at " << n;
            } else {
                ASSERT_TRUE(r.ok) << "cut at " << n << ": " << r.error;
                EXPECT_EQ(r.out[0]->re, c.notes) << "cut at " << n;
                ASSERT_EQ(r.warnings.size(), n > c.end ? 1u : 0u) << "cut at " << n;
                if (n > c.end && n < c.bytes.size()) {
                    EXPECT_EQ(r.warnings[0].text,
                              f + ": Garbage at end: " + std::to_string(n - c.end) +
                                  (n - c.end == 1 ? " byte" : " bytes") +
                                  " after the tracks the header announces, not read");
                }
            }
            hostReset();
        }
    // A header chunk cut short, announcing no track: cut, not garbage.
    Bytes h = header(0, 0, 96);
    h[7] = 10;
    std::string f = write_file(cat(h, {0, 0}));
    HostCall r = hostCall(1, {hostString(f)});
    std::remove(f.c_str());
    EXPECT_EQ(r.error, f + ": premature EOF");
}

TEST_F(MidiNotesTest, AWarningMadeAnErrorEndsTheCall)
{
    // As after warning ("error", ID): the warning's text becomes the error.
    hostErrorWarnings.insert(TrailingId);
    std::string f = write_file(cat(File, Other));
    HostCall r = hostCall(2, {hostString(f)});
    std::remove(f.c_str());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, f + ": Garbage at end: " + std::to_string(Other.size()) +
                           " bytes after the tracks the header announces, not read");
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].id, TrailingId);
}

TEST_F(MidiNotesTest, TildeNamesTheHomeFolder)
{
    char dir[] = "midi_notes_test_home_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char *cwd = getcwd(nullptr, 0);
    const std::string scratch = std::string(cwd) + "/" + dir;
    std::free(cwd);
    const char *was = std::getenv("HOME");
    const std::string old = was ? was : "";
    setenv("HOME", scratch.c_str(), 1);
    const std::string x = scratch + "/x.mid";
    FILE *out = std::fopen(x.c_str(), "wb");
    std::fwrite(File.data(), 1, File.size(), out);
    std::fclose(out);

    HostCall r = hostCall(1, {hostString("~/x.mid")});
    EXPECT_TRUE(r.ok) << r.error;
    if (r.ok) {
        EXPECT_EQ(r.out[0]->re, (std::vector<double>{0, 0.5, 0.5, 0.75, 1, 2, 60, 64, 100, 90, 2, 2}));
    }
    hostReset();
    // Messages name the file as written.
    const struct {
        std::string name, error;
    } cases[] = {
        {"~", "~: Is a directory"},
        {"~/", "~/: Is a directory"},
        {"~/missing.mid", "Cannot open '~/missing.mid': No such file or directory"},
        {"~no_such_user_of_midi_notes/x.mid",
         "Cannot open '~no_such_user_of_midi_notes/x.mid': No such file or directory"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hostCall(1, {hostString(c.name)}).error, c.error);
        hostReset();
    }
    // "~user": that user's folder, whatever HOME says.
    struct stat st;
    const passwd *pw = getpwuid(getuid());
    if (pw && pw->pw_dir && stat(pw->pw_dir, &st) == 0 && S_ISDIR(st.st_mode)) {
        const std::string me = std::string("~") + pw->pw_name;
        EXPECT_EQ(hostCall(1, {hostString(me)}).error, me + ": Is a directory");
        hostReset();
    }
    if (was)
        setenv("HOME", old.c_str(), 1);
    else
        unsetenv("HOME");
    std::remove(x.c_str());
    rmdir(dir);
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
        {dir, dir + ": Is a directory"},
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
