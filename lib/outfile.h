// SPDX-License-Identifier: MIT
// Output files that a failed run leaves as they were.
//
// outfile_open() opens a named output. A regular file (or a name that does
// not exist yet) is not written in place: the bytes go to a temporary file
// beside it, in the same folder, with the target's permissions, and only
// outfile_commit() renames that over the target. Any other end of the
// process (exit, or SIGINT, SIGTERM, SIGHUP) removes the temporary file, so
// the old file stays whole and no partial file is left. Devices, pipes and
// sockets are opened and written directly. One output per process.
#ifndef OUTFILE_H
#define OUTFILE_H

#include <cstdio>

// Opens `name` for writing with the stdio `mode` ("w" or "wb"); null with
// errno set when even a direct open fails. Where no temporary file can be
// made beside the target (a folder without write permission), the target
// is opened directly.
FILE *outfile_open(const char *name, const char *mode);

// Ends the output well: flushes `f` and checks it for write errors; for a
// temporary file also writes it to disk and renames it over the target.
// 0 on success, -1 on failure (a temporary file is then removed). Any
// stream may be given; for one outfile_open() did not make it only flushes
// and checks. The caller still closes `f`.
int outfile_commit(FILE *f);

#endif
