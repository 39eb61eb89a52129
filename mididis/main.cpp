// SPDX-License-Identifier: MIT
// mididis's driver: scans the options, opens the input (a named file or
// standard input, as raw bytes) and the output (standard output, or a named
// file), installs the printer's callbacks in the reader's hook table and
// runs the reader once.
#include "mididis.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "crack.h"
#include "efopen.h"
#include "midifile.h"
#include "notation.h"
#include "outfile.h"
#include "outbuf.h"

int main(int argc, char **argv)
{
    int status = 0;
    Mf_nomerge = 1;
    int flag;
    while ((flag = crack(argc, argv, "F|f|BbNnTtVvMm", 0)) != 0) {
        switch (flag) {
        case -1:
            std::exit(1);
        case 'F':
        case 'f':
            if (*arg_option == '\0') {
                fold = 80;
            } else {
                long v = std::strtol(arg_option, nullptr, 10);
                fold = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
            }
            break;
        case 'B':
        case 'b':
        case 'T':
        case 't':
            times++;
            break;
        case 'N':
        case 'n':
            notes++;
            break;
        case 'V':
        case 'v':
            verbose_formats();
            break;
        case 'M':
        case 'm':
            Mf_nomerge = 0;
            break;
        }
    }

    if (arg_index < argc) {
        F = efopen(argv[arg_index], "rb");
        arg_index++;
    } else {
        F = std::freopen(nullptr, "rb", stdin);
        if (F == nullptr)
            F = stdin;
    }
    static char inbuf[1 << 16];
    std::setvbuf(F, inbuf, _IOFBF, sizeof inbuf);

    // A file is written beside its target and renamed over it only when the
    // run ends well; standard output then writes into it.
    FILE *out = arg_index < argc ? outfile_open(argv[arg_index], "w") : nullptr;
    if (out != nullptr && dup2(fileno(out), STDOUT_FILENO) < 0) {
        std::fclose(out);
        out = nullptr;
    }
    if (out != nullptr)
        std::fclose(out);
    else if (arg_index < argc) {
        error("Can't open output file");
        // The run goes on so that input errors still show, but the text has
        // nowhere to go, and the run has failed.
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            std::exit(1);
        status = 1;
    }
    std::atexit(outflush); // every exit keeps the text printed so far

    initfuncs();
    Mf_getc = filegetc;
    TrkNr = 0;
    timebase_init(96);

    mfread();

    outflush();
    // A failed read or write must not pass for success, and a failed read
    // leaves an output file as it was.
    if (std::ferror(F)) {
        std::fprintf(stderr, "Error: %s\n", "Input file error");
        status = 1;
    } else if (outfile_commit(stdout) != 0) {
        std::fprintf(stderr, "Error: %s\n", "Output file error");
        status = 1;
    }
    std::fclose(F);
    std::exit(status);
}
