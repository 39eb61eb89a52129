// SPDX-License-Identifier: MIT
// mididis -e: the time in seconds of every event as a trailing comment.
#ifndef SECONDS_H
#define SECONDS_H

#include <cstdio>

extern int seconds; // non-zero: print the comments

// Collects the tempo map of `in` (the printer's input F) with a first pass
// of the reader and gives the stream the printer reads instead: `in` itself,
// back where it stood, when it is a regular file; else a stream over the
// input held in memory, the same bytes. Before initfuncs(): it leaves the
// reader's hooks empty.
FILE *seconds_prepare(FILE *in);
// Makes the printer's hooks add the comments; after initfuncs().
void seconds_install();

// In mididis.cpp, beside the printer's other digit writers and its channel
// lines: writes v in decimal at p and returns the end;
char *put_decimal(char *p, unsigned long long v);
// called, when set, at the end of every channel line of the fast path, with
// the end of the line (after its newline), to go on from what it returns;
extern char *(*Chanline_end)(char *end);
// true when the fast path prints every channel line of the formats in use.
bool chanlines_fast();

#endif
