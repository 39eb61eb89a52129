// SPDX-License-Identifier: MIT
// Option scanner: single letters after a dash, groupable, with values glued
// to their letter ("-F72"). The state lives in three process-wide variables so
// that a program loops over crack() with a switch on the letter.
#include "crack.h"

#include <cstdio>
#include <cstring>

int arg_index = 0;
char *arg_option = nullptr;
char *pvcon = nullptr;

int crack(int argc, char **argv, const char *flags, int ign)
{
    while (arg_index < argc) {
        char *p;
        if (pvcon != nullptr) {
            p = pvcon;
        } else {
            if (++arg_index >= argc)
                return 0;
            p = argv[arg_index];
            if (*p != '-')
                return 0;
        }
        char c = *++p;
        if (c == '\0') {
            pvcon = nullptr;
            continue;
        }
        const char *f = flags != nullptr ? std::strchr(flags, c) : nullptr;
        if (f != nullptr && c != '|') {
            pvcon = p;
            if (f[1] == '|') {
                arg_option = p + 1;
                pvcon = nullptr;
            }
            return c;
        }
        pvcon = nullptr;
        if (!ign) {
            std::fprintf(stderr, "%s: no such flag: %s\n", argv[0], p);
            return -1;
        }
    }
    return 0;
}
