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

#endif
