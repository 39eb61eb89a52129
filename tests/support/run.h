// SPDX-License-Identifier: MIT
// Running a program under test: scratch files named after the running test,
// files in and out, and a shell command with its standard output and error
// captured. A program killed by a signal has the status the shell gives it:
// 128 plus the signal number.
#ifndef RUN_H
#define RUN_H

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

// A scratch file name of the running test: ctest runs tests in parallel.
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

#endif
