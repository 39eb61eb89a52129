// SPDX-License-Identifier: MIT
// The few calls the programs use that Windows names otherwise: one place
// for them, so that the sources build with MinGW-w64 as they are.
#ifndef PORTABLE_H
#define PORTABLE_H

#include <cstdio>

#ifdef _WIN32
#include <io.h>
// One thread: the stream locks are not needed, as on POSIX.
#define putc_unlocked _putc_nolock
#define getc_unlocked _getc_nolock
#define NULL_DEVICE "NUL"
#else
#include <unistd.h>
#define NULL_DEVICE "/dev/null"
#endif

// A stream that reads the n bytes at buf: fmemopen() where the system has
// it, else a temporary file holding them.
inline FILE *memory_stream(void *buf, size_t n)
{
#ifdef _WIN32
    FILE *f = std::tmpfile();
    if (f != nullptr && (std::fwrite(buf, 1, n, f) != n || std::fseek(f, 0, SEEK_SET) != 0)) {
        std::fclose(f);
        f = nullptr;
    }
    return f;
#else
    return fmemopen(buf, n, "rb");
#endif
}

#endif
