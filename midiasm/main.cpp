// SPDX-License-Identifier: MIT
// midiasm's driver: scans the options, opens the notation input and the MIDI
// output, installs the writer's hooks and runs the translator once.
#include "midiasm.h"

#include <cstdio>
#include <cstdlib>

#include "crack.h"
#include "efopen.h"
#include "midiasmlex.h"
#include "midifile.h"
#include "notation.h"
#include "outfile.h"
#include "report.h"

int main(int argc, char **argv)
{
    int c;
    while ((c = crack(argc, argv, "Rr", 0)) != 0) {
        if (c == -1)
            quit(1);
        if (c == 'R' || c == 'r')
            Mf_RunStat = 1;
    }

    yyin = stdin;
    if (arg_index < argc) {
        yyin = efopen(argv[arg_index], "r");
        arg_index++;
    }
    if (arg_index < argc) {
        // A file is written beside its target and renamed over it only when
        // the run ends; efopen() says why when it cannot be opened at all.
        F = outfile_open(argv[arg_index], "wb");
        if (F == nullptr)
            F = efopen(argv[arg_index], "wb");
    } else
        F = fdopen(fileno(stdout), "wb");
    if (F == nullptr) {
        error("Cannot write to standard output");
        quit(1);
    }

    Mf_putc = fileputc;
    Mf_wtrack = mywritetrack;
    Mf_error = error; // the writer's failures say why
    timebase_init(96);

    translate();

    if (outfile_commit(F) != 0 || std::fclose(F) != 0) { // the last bytes are written only now
        error("error writing");
        quit(1);
    }
    std::fclose(yyin);
    std::exit(Errors > 0 ? 1 : 0);
}
