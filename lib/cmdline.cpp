// SPDX-License-Identifier: MIT
// Command-line conventions shared by both programs; see cmdline.h.
#include "cmdline.h"
#include "portable.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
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

static const char *Program = nullptr;

// Whether descriptor fd is open.
static bool fd_open(int fd)
{
#ifdef _WIN32
    return _get_osfhandle(fd) != -1;
#else
    return fcntl(fd, F_GETFD) >= 0 || errno != EBADF;
#endif
}

void stdfds_open()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fd_open(fd))
            continue;
        // The lowest free number is fd itself: 0..fd-1 are open by now.
        int n = open(NULL_DEVICE, fd == 0 ? O_RDONLY : O_WRONLY);
        if (n != fd)
            _exit(1); // nowhere to say it
    }
}

// "PROGRAM: NAME: what reason" on standard error.
static void file_message(const char *name, const char *what, const char *reason)
{
    if (Program != nullptr)
        std::fprintf(stderr, "%s: ", Program);
    std::fprintf(stderr, "%s: %s%s\n", name, what, reason);
}

void file_error(const char *name, const char *what, int err) { file_message(name, what, std::strerror(err)); }

int options_end(int argc, char **argv, const char *program, const char *usage, int *first)
{
    Program = program;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0' && std::strcmp(argv[i], "--") != 0; i++) {
        if (std::strcmp(argv[i], "--help") == 0)
            usage_exit(usage, 0);
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s (midikit) %s\n", program, MIDIKIT_VERSION);
            std::exit(std::fflush(stdout) != 0 ? 1 : 0);
        }
    }
    *first = i < argc && std::strcmp(argv[i], "--") == 0 ? i + 1 : i;
    return i;
}

void usage_error(const char *prog, const char *fault, const char *shown, const char *usage)
{
    if (shown != nullptr)
        std::fprintf(stderr, "%s: %s: %s\n", prog, fault, shown);
    else
        std::fprintf(stderr, "%s: %s\n", prog, fault);
    usage_exit(usage, 1);
}

void check_names(int argc, char **argv, int first, int most, const char *usage)
{
    // A misplaced option says more than a count: it is named first.
    const char *fault = nullptr;
    bool after_end = first > 1 && std::strcmp(argv[first - 1], "--") == 0;
    for (int i = first + 1; i < argc && fault == nullptr && !after_end; i++)
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            fault = "options come before file names";
    if (fault == nullptr && argc - first > most)
        fault = "too many file names";
    if (fault != nullptr)
        usage_error(argv[0], fault, nullptr, usage);
}

// The file a name stands for; false when there is none yet.
static bool identify(const char *name, int stdfd, struct stat *st)
{
    return is_stdstream(name) ? fstat(stdfd, st) == 0 : stat(name, st) == 0;
}

void check_same_file(const char *inname, const char *outname)
{
    struct stat in, out;
    if (!identify(inname, STDIN_FILENO, &in) || !identify(outname, STDOUT_FILENO, &out))
        return;
    // Terminals, pipes and devices are read and written at once, not replaced.
    if (!S_ISREG(in.st_mode) || in.st_dev != out.st_dev || in.st_ino != out.st_ino)
        return;
    // The name the user gave for the file; the stream's when both are streams.
    const char *name = !is_stdstream(outname) ? outname : !is_stdstream(inname) ? inname : "<stdout>";
    file_message(name, "", "input and output are the same file");
    std::exit(1);
}
