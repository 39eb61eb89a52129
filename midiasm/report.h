// SPDX-License-Identifier: MIT
// midiasm's reports and its way out, shared by the scanner, the translator
// and the driver.
//
// Every report about the input is one line in the form compilers use, so
// that editors jump to it:
//     FILE:LINE: words: what was found
// FILE is the input's name (Input_name: the file name, or "<stdin>"), LINE
// the line of the token in hand. A report may be followed by the token
// itself, "*** token ***", and by a hint, "FILE:LINE: note: ...". Shown text
// is cut to a readable length, and one line gives at most a few reports.
// Messages that are about no place in the input begin with the program's
// name instead ("midiasm: ..."; see fail() and file_error() of cmdline.h).
//
// report() and error() go on with the run, unless Strict is set: then the
// first report ends it through quit(1). quit() ends the run: the scanner,
// the translator and the driver end early only through it. The other ways
// out are the library's: the command-line checks of cmdline.h (help,
// version, a refused command line; before anything is opened), efopen() and
// the writer's fatal errors (mferror(), after the Mf_error hook) exit on
// their own.
#ifndef REPORT_H
#define REPORT_H

namespace midiasm {

// The input's name in reports; "<stdin>" until the driver names a file.
extern const char *Input_name;

// Non-zero: the first report is fatal (the option -s).
extern int Strict;

// Reports so far: any makes the exit status 1, after the file has been
// written all the same.
extern int Errors;

// The line of the token in hand, for report(): the scanner's token_line(),
// which the scanner installs when it starts (the scanner depends on these
// reports, not the other way round); line 1 until then.
extern int (*Report_line)();

// The one place that writes a report: "FILE:LINE: words" (LINE the line of
// the token in hand), then ": found"
// when `found` is not null, then the token "*** token ***" when `token` is
// not null (`toklen` bytes), then "FILE:LINE: note: hint" when `hint` is
// not null. Counts the report; with Strict it is the last.
void report(const char *words, const char *found, const char *token, long toklen, const char *hint);

// The same about a line other than the token's (the header's, say).
void report_on_line(int line, const char *words, const char *found, const char *token, long toklen,
                    const char *hint);

// report(msg) with nothing found, no token, no hint.
void error(const char *msg);

// "FILE:LINE: note: text": a remark on the input, not a report: it neither
// counts nor ends a strict run.
void note_on_line(int line, const char *text);

// `text` (`len` bytes) as a report shows it: control bytes escaped, bytes
// above 0x7f too unless the text is valid UTF-8, and cut to a readable
// length (at a character's end) with "..." behind. The text lives until the
// next call.
const char *shown(const char *text, long len);

// Starts a new input: no line has had reports yet (the translator calls it;
// a harness runs several inputs in one process).
void reports_restart();

// "midiasm: msg" on standard error: a failure that is no place in the input.
void fail(const char *msg);

// Quit_hook, when set, is called first (a harness throws from it to stay
// alive); then exit(status).
extern void (*Quit_hook)(int status);
[[noreturn]] void quit(int status);

} // namespace midiasm

#endif
