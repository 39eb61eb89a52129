// SPDX-License-Identifier: MIT
// Helpers of the command-line tests, beside the shared ones of run.h: a
// folder of its own for each case, and a shell command run in it with both
// programs on the path.
#ifndef CMDLINE_SHELL_H
#define CMDLINE_SHELL_H

#include "run.h"

#include <cstdlib>
#include <fstream>
#include <string>

inline bool exists(const std::string &name) { return std::ifstream(name).good(); }

// Empties folder `dir` (made anew) for a case; files go in with spit().
inline void fresh(const std::string &dir)
{
    std::system(("rm -rf '" + dir + "' && mkdir '" + dir + "'").c_str());
}

// Runs `cmd` in `dir` with both programs on the path, so that they name
// themselves plainly in messages.
inline Result shell(const std::string &dir, const std::string &cmd)
{
    return capture("(cd '" + dir + "' && PATH=" BINDIRS ":$PATH && " + cmd + ")", dir + "/std");
}

#endif
