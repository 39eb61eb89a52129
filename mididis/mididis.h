// SPDX-License-Identifier: MIT
// State and callbacks of mididis's printer, shared by its driver and by the
// tests and fuzz harness that run the printer in-process.
//
// The printer turns every chunk and event the MIDI file reader reports into
// one line of the text notation on standard output. The time base (Clicks,
// Beat, Measure, M0, T0) lives in the notation unit.
#ifndef MIDIDIS_H
#define MIDIDIS_H

#include <cstdio>

// Options, set by the driver before the read.
extern int fold;  // width at which quoted text and hex data fold; 0 = never
extern int notes; // non-zero: keys as note names
extern int times; // non-zero: measure:beat:tick time stamps
extern int utf8;  // non-zero: strings that are valid UTF-8 printed as they are

extern int TrksToDo; // announced tracks not yet finished (read by error())
extern int TrkNr;    // current track, counting from 1
extern int Trks;     // tracks the header announces; -1 before the header

extern long Inoffset;  // bytes filegetc() has read: the offset of the next byte
extern int Reports;    // reports so far, by report() and error()
extern int Text_whole; // set by error() when the text holds every announced track

// Channel-message formats: the short set, or the verbose one after -v.
extern const char *Onmsg, *Offmsg, *PoPrmsg, *Parmsg, *Pbmsg, *PrChmsg, *ChPrmsg;
void verbose_formats();

extern FILE *F; // the MIDI input

void initfuncs();
int filegetc();
// "Error: <s>" on standard error, counted in Reports.
void report(const char *s);
// The reader's Mf_error hook: report(s), or "Garbage at end" once every
// announced track has been read.
void error(const char *s);

#endif
