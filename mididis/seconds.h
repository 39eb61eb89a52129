// SPDX-License-Identifier: MIT
// mididis -e: the time in seconds of every event as a trailing comment.
#ifndef SECONDS_H
#define SECONDS_H

#include <cstdio>

extern int seconds; // non-zero: print the comments

// Collects the tempo map of `in` (the printer's input F) with a first pass
// (a scan of its chunks, or the reader where the file is not plainly well
// formed, and always with Fast_paths off) and gives the stream the printer reads instead: `in` itself,
// back where it stood, when it is a regular file; else a stream over the
// input held in memory, the same bytes. Before initfuncs(): it leaves the
// reader's hooks empty.
FILE *seconds_prepare(FILE *in);
// Makes the printer's hooks add the comments; after initfuncs().
void seconds_install();

#endif
