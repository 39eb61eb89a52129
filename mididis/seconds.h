// SPDX-License-Identifier: MIT
// mididis -e: the time in seconds of every event as a trailing comment.
#ifndef SECONDS_H
#define SECONDS_H

#include <cstdio>

extern int seconds; // non-zero: print the comments

// Reads all of `in`, collects the file's tempo map, and gives the stream
// the printer reads instead: the same bytes, from memory. Before initfuncs().
FILE *seconds_prepare(FILE *in);
// Makes the printer's hooks add the comments; after initfuncs().
void seconds_install();

#endif
