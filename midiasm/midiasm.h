// State and operations of midiasm's main unit that its other units, its
// tests and its fuzz harness share: the translator's entry points, the report
// function, the bank-number conversion the scanner calls, and the one exit
// of the program.
#ifndef MIDIASM_H
#define MIDIASM_H

#include <cstdio>

extern FILE *F;     // the MIDI output; must be able to seek
extern int Format;  // from the header line
extern int Ntrks;   // from the header line

// Reads the header line and writes the whole MIDI file through mfwrite().
void translate();
// The writer's Mf_wtrack hook: reads one track block and writes its events.
int mywritetrack(int trackno);
// The writer's Mf_putc hook: one byte to F; the byte, or -1 on failure.
int fileputc(unsigned char c);

// "Error: <msg>" on standard error; the run goes on.
void error(const char *msg);

// Value of the first `count` characters of `text` as a base-8 number whose
// digits are a-h (any case) or 1-8.
long bankno(const char *text, int count);

// Every early end of the program goes through here. Quit_hook, when set, is
// called first (a harness throws from it to stay alive); then exit(status).
extern void (*Quit_hook)(int status);
[[noreturn]] void quit(int status);

#endif
