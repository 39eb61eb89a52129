// SPDX-License-Identifier: MIT
// Output files that a failed run leaves as they were.
//
// outfile_open() opens a named output. A regular file (or a name that does
// not exist yet) is never written in place: the bytes go to a temporary file
// beside it, in the same folder, and only outfile_commit() renames that over
// the target, which keeps its mode and, where the process may, its owner and
// group. A symbolic link, dangling or not, is followed to the file it names,
// and stays a link. Where no temporary file can be made beside the target
// (a folder the user may not write, no free inode, ...), or the target could
// not be replaced at the end (a file the user may not write, another user's
// file in a sticky folder), the output is refused at once with the reason
// and the target is not touched. A name whose file is the one on standard
// output (/dev/stdout, or the file the shell redirected it to) is written
// through that descriptor; devices, pipes and sockets are opened and written
// directly. Any end of the process but a good commit (exit, or one of the
// signals SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGALRM,
// SIGUSR1, SIGUSR2 unless it was ignored at start-up, which stays ignored)
// removes the temporary file. One output per process.
#ifndef OUTFILE_H
#define OUTFILE_H

#include <cstdio>

// Opens `name` for writing with the stdio `mode` ("w" or "wb"): stdout
// itself when `name` is the file on descriptor 1. When the output cannot be
// opened or is refused, says why on standard error ("PROGRAM: NAME: reason")
// and returns null; the target is then as it was.
FILE *outfile_open(const char *name, const char *mode);

// Ends the output well: flushes `f` and checks it for write errors; for a
// temporary file also writes it to disk and renames it over the target.
// 0 on success, -1 on failure (a temporary file is then removed). Any
// stream may be given; for one outfile_open() did not make it only flushes
// and checks. The caller still closes `f`.
int outfile_commit(FILE *f);

#endif
