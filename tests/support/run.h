// SPDX-License-Identifier: MIT
// Running a program under test: a fresh scratch folder for each test, files
// in and out, and a shell command with its standard output and error
// captured. A program killed by a signal has the status the shell gives it:
// 128 plus the signal number. The files of a folder.
#ifndef RUN_H
#define RUN_H

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// Status of a command run by std::system, as the shell reports it: its exit
// status, or 128 plus the number of the signal that killed it (-1 when no
// shell ran).
inline int shell_status(int rc)
{
    if (rc == -1)
        return -1;
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
}

// Every test runs in a folder of its own, made empty under $TMPDIR (or /tmp)
// as it starts and removed with all it holds when it ends, failed or not:
// relative names are scratch files no other test or run sees, and a run
// killed midway leaves nothing that a later run would read.
class ScratchFolder : public ::testing::EmptyTestEventListener {
    std::string home_, path_;

    void OnTestStart(const ::testing::TestInfo &) override
    {
        char cwd[PATH_MAX];
        home_ = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
        const char *tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/midikit-test-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr || chdir(tmpl.c_str()) != 0) {
            std::perror(tmpl.c_str());
            std::exit(1);
        }
        path_ = tmpl;
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        if (path_.empty())
            return;
        if (chdir(home_.c_str()) != 0)
            std::perror(home_.c_str());
        std::system(("chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'").c_str());
        path_.clear();
    }
};
inline const bool Scratch_folders = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchFolder);
    return true;
}();

// The folder of the running test, as an absolute path.
inline std::string scratch_folder()
{
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
}

// A scratch file name of the running test, in its own folder.
inline std::string scratch(const std::string &prefix, const std::string &ext)
{
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string n = prefix + t->test_suite_name() + "_" + t->name();
    for (char &c : n)
        if (c == '/')
            c = '_';
    return n + ext;
}

struct Result {
    std::string out, err;
    int status; // as shell_status() gives it
};

// Runs the shell command line `cmd` with standard output and error going to
// base.out and base.err, and reads both back.
inline Result capture(const std::string &cmd, const std::string &base)
{
    const std::string o = base + ".out", e = base + ".err";
    int rc = std::system((cmd + " >" + o + " 2>" + e).c_str());
    return {slurp(o), slurp(e), shell_status(rc)};
}

// Everything `f` holds, from its start.
inline std::string read_stream(FILE *f)
{
    std::string s;
    std::rewind(f);
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        s.append(buf, n);
    return s;
}

// Every regular file directly in `dir` (none when dir is empty or absent).
inline std::vector<std::string> files_in(const char *dir)
{
    std::vector<std::string> files;
    DIR *d = dir[0] != '\0' ? opendir(dir) : nullptr;
    if (d == nullptr)
        return files;
    for (dirent *e; (e = readdir(d)) != nullptr;) {
        std::string p = std::string(dir) + "/" + e->d_name;
        struct stat st;
        if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files.push_back(p);
    }
    closedir(d);
    return files;
}

#endif
