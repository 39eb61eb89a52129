// SPDX-License-Identifier: MIT
// Helpers of the command-line tests: files as strings, and a shell command
// run in a folder of its own with its standard output and error captured.
#ifndef CMDLINE_SHELL_H
#define CMDLINE_SHELL_H

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline std::string slurp(const std::string &name)
{
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void spit(const std::string &name, const std::string &text)
{
    std::ofstream(name, std::ios::binary) << text;
}

inline bool exists(const std::string &name) { return std::ifstream(name).good(); }

struct Shell {
    std::string out, err;
    int status; // exit status, or -1 when killed by a signal
};

// Empties folder `dir` (made anew) for a case; files go in with spit().
inline void fresh(const std::string &dir)
{
    std::system(("rm -rf '" + dir + "' && mkdir '" + dir + "'").c_str());
}

// Runs `cmd` in `dir` with both programs on the path, so that they name
// themselves plainly in messages.
inline Shell shell(const std::string &dir, const std::string &cmd)
{
    std::string line = "cd '" + dir + "' && PATH=" BINDIRS ":$PATH; (" + cmd + ") >stdout 2>stderr";
    int rc = std::system(line.c_str());
    return Shell{slurp(dir + "/stdout"), slurp(dir + "/stderr"), WIFEXITED(rc) ? WEXITSTATUS(rc) : -1};
}

#endif
