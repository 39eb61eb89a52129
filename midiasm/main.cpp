// SPDX-License-Identifier: MIT
// midiasm's driver: scans the options, opens the notation input and the MIDI
// output, installs the writer's hooks and runs the translator once.
#include "midiasm.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "cmdline.h"
#include "crack.h"
#include "efopen.h"
#include "heldout.h"
#include "midiasmlex.h"
#include "midifile.h"
#include "notation.h"
#include "outfile.h"
#include "report.h"

using namespace midiasm;

static const char Usage[] =
    "Usage: midiasm [options] [textfile [midifile]]\n"
    "Writes the Standard MIDI File that a MIDI text notation file describes.\n"
    "  -r, -R         channel messages with running status\n"
    "  -g, -G         bars of the whole file in every track: tick 0 is 0:0:0\n"
    "                 (as a line \"# bars: whole file\" before the header says)\n"
    "  -s, -S         strict: the first report ends the run, nothing is written\n"
    "  -h, --help     this text\n"
    "      --version  the program's name and version\n"
    "      --         end of the options: every later argument is a file name\n"
    "Without a file name, or with -, standard input and output are used; MIDI\n"
    "data is not written to a terminal unless it is named.\n"
    "See midiasm(1) and midi-notation(5).\n";

// The output's name in messages.
static const char *Outname = "<stdout>";
// Standard output is held in a temporary file until the run ends (-s).
static bool held = false;

// The writer's Mf_error hook: its failures are the output's, but for memory.
static void writer_failed(const char *msg)
{
    if (std::strcmp(msg, "Out of memory") == 0 || errno == 0)
        fail(msg);
    else
        file_error(held ? held_folder() : Outname, held ? Holding : "", errno);
}

int main(int argc, char **argv)
{
    stdfds_open();
    int names;
    int end = options_end(argc, argv, "midiasm", Usage, &names);
    int c;
    while ((c = crack(end, argv, "RrGgSsh", 0)) != 0) {
        if (c == -1)
            quit(1);
        if (c == 'h')
            usage_exit(Usage, 0);
        if (c == 'R' || c == 'r')
            Mf_RunStat = 1;
        if (c == 'G' || c == 'g')
            Wholefile = 1;
        if (c == 'S' || c == 's')
            Strict = 1;
    }
    check_names(argc, argv, names, 2, Usage);
    const char *inname = names < argc ? argv[names] : "-";
    const char *outname = names + 1 < argc ? argv[names + 1] : "-";
    check_same_file(inname, outname);
    // MIDI bytes on a terminal help no one and may upset it; a named output
    // is written whatever it is.
    if (is_stdstream(outname) && isatty(STDOUT_FILENO)) {
        fail("MIDI data not written to a terminal: name the output file or redirect");
        quit(1);
    }

    if (!is_stdstream(inname))
        Input_name = inname;
    yyin = is_stdstream(inname) ? stdin : efopen(inname, "r");
    // Strict, standard output gets the file only once it is whole.
    errno = 0;
    if (!is_stdstream(outname)) {
        // A file is written beside its target and renamed over it only when
        // the run ends; outfile_open() says why when it refuses.
        Outname = outname;
        F = outfile_open(outname, "wb");
        if (F == nullptr)
            quit(1);
    } else if (Strict) {
        F = held_open();
        held = true;
    } else
        F = fdopen(fileno(stdout), "wb");
    if (F == nullptr) {
        file_error(held ? held_folder() : Outname, held ? Holding : "", errno);
        quit(1);
    }

    Mf_putc = mf_streamputc; // each track written with one call
    Mf_outstream = F;
    Mf_wtrack = mywritetrack;
    Mf_error = writer_failed;
    timebase_init(96);

    translate();

    errno = 0;
    // The last bytes are written only now. The held file's failure is that
    // of its folder, not of standard output.
    bool held_failed = outfile_commit(F) != 0;
    if (held_failed || (held && held_release(fileno(F), STDOUT_FILENO) != 0) || std::fclose(F) != 0) {
        held_failed = held_failed && held;
        file_error(held_failed ? held_folder() : Outname, held_failed ? Holding : "", errno);
        quit(1);
    }
    std::fclose(yyin);
    std::exit(Errors > 0 ? 1 : 0);
}
