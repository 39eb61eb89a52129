// SPDX-License-Identifier: MIT
// State and callbacks of mididis's printer, shared by its driver and by the
// tests and fuzz harness that run the printer in-process.
//
// The printer turns every chunk and event the MIDI file reader reports into
// one line of the text notation on standard output. The time base (Clicks,
// Beat, Measure, M0, T0) lives in the notation unit.
#ifndef MIDIDIS_H
#define MIDIDIS_H

#include <cstddef>
#include <cstdio>

// Options, set by the driver before the read.
extern int fold;  // width at which quoted text and hex data fold; 0 = never
extern int notes; // non-zero: keys as note names
extern int times; // non-zero: measure:beat:tick time stamps
extern int utf8;  // non-zero: strings that are valid UTF-8 printed as they are

extern int TrksToDo; // announced tracks not yet finished (read by error())
extern int TrkNr;    // current track, counting from 1
extern int Trks;     // tracks the header announces; -1 before the header
extern int Text_whole; // set by error() when the text holds every announced track

// Channel-message formats: the short set, or the verbose one after
// verbose_formats(1) (option -v); verbose_formats(0) goes back to the short.
void verbose_formats(int verbose);

extern FILE *F; // the MIDI input

// Reports about the input name the place in the file:
//     FILE: track N, byte OFFSET, tick TICK: words
// (only "FILE: byte OFFSET: words" outside a track), where FILE is
// Input_name and OFFSET counts from 0 the bytes the reader has taken. A hint
// may follow, "FILE: PLACE: note: ...". Messages about no place in the input
// begin with the program's name (file_error() of cmdline.h).
extern const char *Input_name; // the file name, or "<stdin>"
extern int Strict;             // the first report ends the run (-s)
extern int Reports;            // reports so far: the exit status is 1

// Called, when set, before the printer ends the process on a header it
// cannot print (format above 2): a harness leaves through it to stay alive.
extern void (*Quit_hook)(int status);

void initfuncs();
// The reader's Mf_getc: one byte of F, -1 at its end; a failed read ends
// the run with the system's reason.
int filegetc();
// The reader's Mf_getblock: up to `size` bytes of F, 0 at its end; a failed
// read ends the run as in filegetc().
size_t fileblock(unsigned char *buf, size_t size);
// The one place that writes a report, about the last byte read (or the end
// of the input); the run goes on unless Strict is set.
void report(const char *s);
// The report of an input that ends before its header is whole, into msg.
void header_cut(char *msg, size_t size);
// The reader's Mf_error hook: report(s), or "Garbage at end" once every
// announced track has been read.
void error(const char *s);

// Beside the printer's other digit writers and its channel lines, for the
// seconds of -e (seconds.cpp): writes v in decimal at p and returns the end;
char *put_decimal(char *p, unsigned long long v);
// called, when set, at the end of every channel line of the fast path, with
// the end of the line (after its newline), to go on from what it returns;
extern char *(*Chanline_end)(char *end);
// true when the fast path prints every channel line of the formats in use.
bool chanlines_fast();

#endif
