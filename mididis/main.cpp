// SPDX-License-Identifier: MIT
// mididis's driver: scans the options, opens the input (a named file or
// standard input, as raw bytes) and the output (standard output, or a named
// file), installs the printer's callbacks in the reader's hook table and
// runs the reader once.
#include "mididis.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "cmdline.h"
#include "crack.h"
#include "efopen.h"
#include "midifile.h"
#include "notation.h"
#include "outfile.h"
#include "outbuf.h"

static const char Usage[] =
    "Usage: mididis [options] [midifile [textfile]]\n"
    "Prints a Standard MIDI File as MIDI text notation.\n"
    "  -f[width], -F[width]  fold strings and hex data at width (80 without a width)\n"
    "  -t, -T, -b, -B        time stamps as measure:beat:tick\n"
    "  -g, -G                bars of the whole file in every track: tick 0 is 0:0:0\n"
    "  -n, -N                keys as note names\n"
    "  -v, -V                long keywords and field names\n"
    "  -m, -M                keep system-exclusive continuation packets apart\n"
    "  -u, -U                strings of valid UTF-8 as they are\n"
    "  -h, --help            this text\n"
    "      --version         the program's name and version\n"
    "      --              end of the options: every later argument is a file name\n"
    "Without a file name, or with -, standard input and output are used.\n"
    "See mididis(1) and midi-notation(5).\n";

// Every exit writes out the text printed so far; a named output file takes
// it only when the text is whole.
static void at_exit()
{
    outflush();
    if (Text_whole)
        outfile_commit(stdout);
}

// What the header announced against what the input held; the input's end
// before a header or before an announced track is premature.
static int check_tracks()
{
    char msg[120];
    if (Trks < 0) {
        if (Inoffset == 0)
            std::snprintf(msg, sizeof msg, "premature EOF: expected a header chunk, found nothing");
        else
            std::snprintf(msg, sizeof msg, "premature EOF: expected a header chunk, found %ld bytes", Inoffset);
    } else if (TrkNr < Trks) {
        std::snprintf(msg, sizeof msg, "premature EOF: expected %d track chunks, found %d", Trks, TrkNr);
    } else if (TrkNr > Trks) {
        std::snprintf(msg, sizeof msg, "more track chunks than the header announces: expected %d, found %d",
                      Trks, TrkNr);
        report(msg);
        return 0; // the text is whole
    } else {
        return 0;
    }
    report(msg);
    return -1;
}

int main(int argc, char **argv)
{
    stdfds_open();
    int status = 0;
    Mf_nomerge = 1;
    int names;
    int end = options_end(argc, argv, "mididis", Usage, &names);
    int flag;
    while ((flag = crack(end, argv, "F|f|BbNnTtVvMmGgUuh", 0)) != 0) {
        switch (flag) {
        case -1:
            std::exit(1);
        case 'h':
            usage_exit(Usage, 0);
        case 'F':
        case 'f':
            if (*arg_option == '\0') {
                fold = 80;
            } else {
                char *rest;
                long v = std::strtol(arg_option, &rest, 10);
                if (*arg_option < '0' || *arg_option > '9' || *rest != '\0') {
                    char shown[40];
                    std::snprintf(shown, sizeof shown, "-%c%s", flag, arg_option);
                    usage_error(argv[0], "the fold width must be a number", shown, Usage);
                }
                fold = v > INT_MAX ? INT_MAX : (int)v;
            }
            break;
        case 'B':
        case 'b':
        case 'T':
        case 't':
            times++;
            break;
        case 'G':
        case 'g':
            Wholefile = 1;
            break;
        case 'U':
        case 'u':
            utf8 = 1;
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

    check_names(argc, argv, names, 2, Usage);
    const char *inname = names < argc ? argv[names] : "-";
    const char *outname = names + 1 < argc ? argv[names + 1] : "-";
    check_same_file(argv[0], inname, outname);

    if (!is_stdstream(inname)) {
        F = efopen(inname, "rb");
    } else {
        F = std::freopen(nullptr, "rb", stdin);
        if (F == nullptr)
            F = stdin;
    }
    static char inbuf[1 << 16];
    std::setvbuf(F, inbuf, _IOFBF, sizeof inbuf);

    // A file is written beside its target and renamed over it only when the
    // run ends well; standard output then writes into it.
    FILE *out = !is_stdstream(outname) ? outfile_open(outname, "w") : stdout;
    if (out != nullptr && out != stdout) {
        if (dup2(fileno(out), STDOUT_FILENO) < 0) {
            file_error(outname, "", errno);
            std::fclose(out);
            out = nullptr;
        } else
            std::fclose(out);
    }
    if (out == nullptr) { // outfile_open() has said why
        // The run goes on so that input errors still show, but the text has
        // nowhere to go, and the run has failed.
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            std::exit(1);
        status = 1;
    }
    std::atexit(at_exit);

    initfuncs();
    Mf_getc = filegetc;
    TrkNr = 0;
    timebase_init(96);

    mfread();

    outflush();
    // A failed read or write must not pass for success, and a failed or cut
    // read leaves an output file as it was.
    if (std::ferror(F)) {
        report("Input file error");
    } else if (check_tracks() == 0 && outfile_commit(stdout) != 0) {
        report("Output file error");
    }
    if (Reports > 0)
        status = 1;
    std::fclose(F);
    std::exit(status);
}
