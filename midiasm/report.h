// SPDX-License-Identifier: MIT
// midiasm's reports and its way out, shared by the scanner, the translator
// and the driver.
//
// error() reports a problem and the run goes on. quit() ends the run: the
// scanner, the translator and the driver end early only through it. The
// other ways out are the library's: the command-line checks of cmdline.h
// (help, version, a refused command line; before anything is opened),
// efopen() and the writer's fatal errors (mferror(), after the Mf_error
// hook) exit on their own.
#ifndef REPORT_H
#define REPORT_H

// "Error: <msg>" on standard error; the run goes on.
void error(const char *msg);

// Reports so far, by error() and the translator's line reports: any makes
// the exit status 1, after the file has been written all the same.
extern int Errors;

// Quit_hook, when set, is called first (a harness throws from it to stay
// alive); then exit(status).
extern void (*Quit_hook)(int status);
[[noreturn]] void quit(int status);

#endif
