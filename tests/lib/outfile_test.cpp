// SPDX-License-Identifier: MIT
// Output files that a failed run leaves alone: the target changes only at
// outfile_commit(), keeps its permissions, and any other end of the process
// leaves neither a changed target nor a temporary file behind.
#include "outfile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// A fresh folder for each test (ctest runs them in parallel), removed with
// all it holds at the end of the test.
struct Folder {
    std::string path;
    Folder()
    {
        std::string base = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
        std::string tmpl = base + "/outfile-test-XXXXXX";
        if (mkdtemp(tmpl.data()) != nullptr)
            path = tmpl;
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

std::set<std::string> names(const std::string &dir)
{
    std::set<std::string> s;
    DIR *d = opendir(dir.c_str());
    for (dirent *e; d != nullptr && (e = readdir(d)) != nullptr;)
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            s.insert(e->d_name);
    if (d != nullptr)
        closedir(d);
    return s;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const std::string &path, const std::string &text, mode_t mode)
{
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

void expect_file(const std::string &path, const std::string &text, mode_t mode)
{
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(slurp(path), text);
    EXPECT_EQ(st.st_mode & 07777, mode);
}

// A whole good run: open, write `text`, commit, close; the commit's result.
int write_through(const std::string &name, const char *text)
{
    FILE *f = outfile_open(name.c_str(), "w");
    if (f == nullptr)
        return -2;
    std::fputs(text, f);
    int r = outfile_commit(f);
    std::fclose(f);
    return r;
}

// Makes `target` an old file of `mode` and starts writing `text` over it.
FILE *start_over(const std::string &target, mode_t mode, const char *text)
{
    spit(target, "old", mode);
    FILE *f = outfile_open(target.c_str(), "wb");
    if (f != nullptr) {
        std::fputs(text, f);
        std::fflush(f);
    }
    return f;
}

TEST(Outfile, ReplacesTheTargetOnlyAtCommitKeepingItsMode)
{
    Folder tmp;
    std::string dir = tmp.path, target = dir + "/song.mid";
    FILE *f = start_over(target, 0640, "new bytes");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(names(dir).size(), 2u); // the target and the temporary file beside it
    EXPECT_EQ(outfile_commit(f), 0);
    std::fclose(f);
    expect_file(target, "new bytes", 0640);
    EXPECT_EQ(names(dir), std::set<std::string>{"song.mid"});
}

TEST(Outfile, NewFileGetsTheUsualMode)
{
    Folder tmp;
    std::string dir = tmp.path, target = dir + "/new.txt";
    mode_t mask = umask(022);
    EXPECT_EQ(write_through(target, "x"), 0);
    umask(mask);
    expect_file(target, "x", 0644);
}

TEST(Outfile, SymbolicLinkStaysALink)
{
    Folder tmp;
    std::string dir = tmp.path, real = dir + "/real.mid", link = dir + "/link.mid";
    spit(real, "old", 0600);
    ASSERT_EQ(symlink("real.mid", link.c_str()), 0);
    EXPECT_EQ(write_through(link, "new"), 0);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    expect_file(real, "new", 0600);
}

// Any end but the commit: an exit, or a signal that ends the process.
TEST(Outfile, FailedRunLeavesTheTargetAndNoTemporaryFile)
{
    Folder tmp;
    std::string dir = tmp.path, target = dir + "/keep.mid", fresh = dir + "/fresh.mid";
    spit(target, "old", 0644);
    for (int how = 0; how < 3; how++) {
        for (const std::string &name : {target, fresh}) {
            std::fflush(nullptr);
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                FILE *f = outfile_open(name.c_str(), "wb");
                std::fputs("partial", f);
                std::fflush(f);
                if (how == 0)
                    std::exit(1);
                if (how == 1)
                    std::raise(SIGTERM);
                std::fclose(f); // closed, but never committed
                std::exit(0);
            }
            int st;
            waitpid(pid, &st, 0);
        }
        EXPECT_EQ(slurp(target), "old") << how;
        EXPECT_EQ(names(dir), std::set<std::string>{"keep.mid"}) << how;
    }
}

// What is not a regular file is written directly and stays what it was: a
// FIFO and a terminal (a pseudo-terminal of the test's own), each read at
// its other end.
TEST(Outfile, DevicesAreWrittenDirectly)
{
    Folder tmp;
    std::string fifo = tmp.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int r = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // so that opening the writing end cannot block
    ASSERT_GE(r, 0);
    EXPECT_EQ(write_through(fifo, "x"), 0);
    char c[2] = {};
    EXPECT_EQ(read(r, c, 2), 1);
    EXPECT_EQ(c[0], 'x');
    close(r);
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr ||
        stat(ptsname(master), &st) != 0) // a root without /dev/pts
        GTEST_SKIP() << "no pseudo-terminal here: only the FIFO was written";
    std::string tty = ptsname(master);
    EXPECT_EQ(write_through(tty, "y"), 0);
    EXPECT_EQ(read(master, c, 1), 1);
    EXPECT_EQ(c[0], 'y');
    ASSERT_EQ(stat(tty.c_str(), &st), 0); // before the master closes, which removes it
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    close(master);
}

TEST(Outfile, FailedWriteIsNotCommitted)
{
    Folder tmp;
    std::string dir = tmp.path, target = dir + "/t";
    FILE *f = start_over(target, 0644, "new");
    ASSERT_NE(f, nullptr);
    close(fileno(f)); // every later write fails
    std::fputs("more", f);
    EXPECT_EQ(outfile_commit(f), -1);
    std::fclose(f);
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(names(dir), std::set<std::string>{"t"});
}

TEST(Outfile, FolderThatCannotBeWrittenIsNull)
{
    EXPECT_EQ(outfile_open("/nonexistent-folder/x.mid", "wb"), nullptr);
}

} // namespace
