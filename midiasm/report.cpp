// SPDX-License-Identifier: MIT
// midiasm's reports and its way out; see report.h.
#include "report.h"

#include <cstdio>
#include <cstdlib>

void (*Quit_hook)(int) = nullptr;

void quit(int status)
{
    if (Quit_hook != nullptr)
        (*Quit_hook)(status);
    std::exit(status);
}

int Errors = 0;

void error(const char *msg)
{
    std::fprintf(stderr, "Error: %s\n", msg);
    Errors++;
}
