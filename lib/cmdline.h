// SPDX-License-Identifier: MIT
// The command-line conventions both programs keep around crack(): options
// come first and end at the first file name, --help and --version are
// answered before any letter is scanned, a lone "-" names the standard
// stream, and a command line with a fault is refused before any file is
// opened or written.
#ifndef CMDLINE_H
#define CMDLINE_H

// Index in argv of the first file name: the first argument after the program
// name that does not begin with '-' or is a lone "-"; argc when there is none.
// crack() is then run over argv[0..end) only. An option argument "--help"
// prints `usage` on standard output, "--version" prints `program` and the
// version; either ends the process with status 0.
int options_end(int argc, char **argv, const char *program, const char *usage);

// Refuses file names argv[first..argc) that the program cannot take: more
// than `most` of them, or one after the first that looks like an option
// ("./-t" names a file). The message names argv[0], the usage follows it on
// standard error, and the process ends with status 1.
void check_names(int argc, char **argv, int first, int most, const char *usage);

// Prints `usage` and ends the process: on standard output with status 0
// (asked for), on standard error with status 1 (a usage error).
[[noreturn]] void usage_exit(const char *usage, int status);

// Non-zero when the file name stands for the standard stream.
int is_stdstream(const char *name);

// Opens on /dev/null each of the descriptors 0, 1 and 2 that is closed, so
// that no file opened later takes a standard stream's number (an input
// taken for standard output, a MIDI file that receives the reports). Called
// first in main; a process that cannot do it ends with status 1.
void stdfds_open();

// A failure about a file, not about a place in the input: "PROGRAM: NAME: "
// (PROGRAM as options_end() was given it), then `what` and the system's text
// for the error number `err`, on standard error.
void file_error(const char *name, const char *what, int err);

#endif
