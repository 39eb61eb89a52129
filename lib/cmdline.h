// SPDX-License-Identifier: MIT
// The command-line conventions both programs keep around crack(): options
// come first and end at the first file name, --help and --version are
// answered before any letter is scanned, a lone "-" names the standard
// stream, and a command line with a fault is refused before any file is
// opened or written.
#ifndef CMDLINE_H
#define CMDLINE_H

// End of the options: the index of the first argument after the program
// name that does not begin with '-', is a lone "-" or is "--"; argc when
// there is none. crack() is then run over argv[0..end) only. *first gets the
// index of the first file name: end, or the argument after a "--", which
// ends the options so that every later argument is a file name. An option
// argument "--help" prints `usage` on standard output, "--version" prints
// `program` and the version; either ends the process with status 0.
int options_end(int argc, char **argv, const char *program, const char *usage, int *first);

// Refuses file names argv[first..argc) that the program cannot take: more
// than `most` of them, or one after the first that looks like an option
// ("./-t" names a file; after "--" nothing does). The message names
// argv[0], the usage follows it on standard error, and the process ends
// with status 1.
void check_names(int argc, char **argv, int first, int most, const char *usage);

// A usage error: "<prog>: <fault>" (and ": <shown>" when not null) and the
// usage on standard error, then status 1.
[[noreturn]] void usage_error(const char *prog, const char *fault, const char *shown, const char *usage);

// Refuses to run when the input and the output (each a file name, or "-"
// for the standard stream) are one and the same file, which the run would
// destroy as it reads it: "PROGRAM: NAME: input and output are the same
// file" on standard error (NAME the output's name, or the input's when the
// output is standard output), status 1. Nothing is opened.
void check_same_file(const char *inname, const char *outname);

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
