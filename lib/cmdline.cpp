// SPDX-License-Identifier: MIT
// Command-line conventions shared by both programs; see cmdline.h.
#include "cmdline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef MIDIKIT_VERSION
#define MIDIKIT_VERSION "unknown"
#endif

void usage_exit(const char *usage, int status)
{
    std::fputs(usage, status == 0 ? stdout : stderr);
    if (status == 0 && std::fflush(stdout) != 0)
        status = 1; // help into a closed pipe is no success
    std::exit(status);
}

int is_stdstream(const char *name) { return std::strcmp(name, "-") == 0; }

int options_end(int argc, char **argv, const char *program, const char *usage)
{
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
        if (std::strcmp(argv[i], "--help") == 0)
            usage_exit(usage, 0);
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s (midikit) %s\n", program, MIDIKIT_VERSION);
            std::exit(std::fflush(stdout) != 0 ? 1 : 0);
        }
    }
    return i;
}

void check_names(int argc, char **argv, int first, int most, const char *usage)
{
    // A misplaced option says more than a count: it is named first.
    const char *fault = nullptr;
    for (int i = first + 1; i < argc && fault == nullptr; i++)
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            fault = "options come before file names";
    if (fault == nullptr && argc - first > most)
        fault = "too many file names";
    if (fault == nullptr)
        return;
    std::fprintf(stderr, "%s: %s\n", argv[0], fault);
    usage_exit(usage, 1);
}
