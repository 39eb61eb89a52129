// SPDX-License-Identifier: MIT
// State and entry points of midiasm's translator, shared by its driver, its
// tests and its fuzz harness. Reports and the way out are in report.h.
#ifndef MIDIASM_H
#define MIDIASM_H

#include <cstdio>

// The program's own names: a namespace of their own, so that its core
// links into one binary with mididis's.
namespace midiasm {

extern FILE *F;     // the MIDI output: a file, or a pipe (the writer holds each track)

// Reads the header line and writes the whole MIDI file through mfwrite().
void translate();
// The writer's Mf_wtrack hook: reads one track block and writes its events.
int mywritetrack(int trackno);
// The writer's Mf_putc hook: one byte to F; the byte, or -1 on failure.
int fileputc(unsigned char c);

} // namespace midiasm

#endif
