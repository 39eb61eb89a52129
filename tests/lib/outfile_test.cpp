// SPDX-License-Identifier: MIT
// Output files that a failed run leaves alone: the target changes only at
// outfile_commit(), keeps its permissions, and any other end of the process
// leaves neither a changed target nor a temporary file behind.
#include "outfile.h"

#include <gtest/gtest.h>

#include <dirent.h>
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

// A fresh folder for each test: ctest runs them in parallel.
std::string folder()
{
    std::string base = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
    std::string tmpl = base + "/outfile-test-XXXXXX";
    return mkdtemp(tmpl.data()) != nullptr ? tmpl : "";
}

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

mode_t mode_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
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

TEST(Outfile, ReplacesTheTargetOnlyAtCommitKeepingItsMode)
{
    std::string dir = folder(), target = dir + "/song.mid";
    spit(target, "old", 0640);
    FILE *f = outfile_open(target.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new bytes", f);
    std::fflush(f);
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(names(dir).size(), 2u); // the target and the temporary file beside it
    EXPECT_EQ(outfile_commit(f), 0);
    std::fclose(f);
    EXPECT_EQ(slurp(target), "new bytes");
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_EQ(names(dir), std::set<std::string>{"song.mid"});
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(Outfile, NewFileGetsTheUsualMode)
{
    std::string dir = folder(), target = dir + "/new.txt";
    mode_t mask = umask(022);
    EXPECT_EQ(write_through(target, "x"), 0);
    umask(mask);
    EXPECT_EQ(slurp(target), "x");
    EXPECT_EQ(mode_of(target), 0644u);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(Outfile, SymbolicLinkStaysALink)
{
    std::string dir = folder(), real = dir + "/real.mid", link = dir + "/link.mid";
    spit(real, "old", 0600);
    ASSERT_EQ(symlink("real.mid", link.c_str()), 0);
    EXPECT_EQ(write_through(link, "new"), 0);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(slurp(real), "new");
    EXPECT_EQ(mode_of(real), 0600u);
    std::system(("rm -rf '" + dir + "'").c_str());
}

// Any end but the commit: an exit, or a signal that ends the process.
TEST(Outfile, FailedRunLeavesTheTargetAndNoTemporaryFile)
{
    std::string dir = folder(), target = dir + "/keep.mid", fresh = dir + "/fresh.mid";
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
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(Outfile, DevicesAreWrittenDirectly)
{
    EXPECT_EQ(write_through("/dev/null", "x"), 0);
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(Outfile, FailedWriteIsNotCommitted)
{
    std::string dir = folder(), target = dir + "/t";
    spit(target, "old", 0644);
    FILE *f = outfile_open(target.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    close(fileno(f)); // every later write fails
    EXPECT_EQ(outfile_commit(f), -1);
    std::fclose(f);
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(names(dir), std::set<std::string>{"t"});
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(Outfile, FolderThatCannotBeWrittenIsNull)
{
    EXPECT_EQ(outfile_open("/nonexistent-folder/x.mid", "wb"), nullptr);
}

} // namespace
