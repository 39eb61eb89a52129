// SPDX-License-Identifier: MIT
// Opening a named file for either converter program, or giving up.
//
// efopen() returns the open stream; when the file cannot be opened it says
// why with file_error() of cmdline.h ("<program>: <name>: <the system's
// reason>") and ends the process with status 1.
#ifndef EFOPEN_H
#define EFOPEN_H

#include <cstdio>

FILE *efopen(const char *name, const char *mode);

#endif
