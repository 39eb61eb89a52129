// SPDX-License-Identifier: MIT
// Command-line option scanner shared by both programs.
//
// Each call returns the next option letter (a letter followed by '|' in the
// flag string takes a value from the rest of the same argument, left in
// arg_option), 0 when the options end (arg_index then names the first
// non-option argument), or -1 for an unlisted letter after printing
// "<prog>: no such flag: <rest>" on standard error.
#ifndef CRACK_H
#define CRACK_H

extern int arg_index;
extern char *arg_option;
extern char *pvcon;

int crack(int argc, char **argv, const char *flags, int ign);

#endif
