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
#include "heldout.h"
#include "midifile.h"
#include "notation.h"
#include "outfile.h"
#include "outbuf.h"
#include "seconds.h"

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
    "  -s, -S                strict: the first report ends the run, nothing is written\n"
    "  -e, -E                each event's time in seconds as a comment: # 1.250000\n"
    "  -h, --help            this text\n"
    "      --version         the program's name and version\n"
    "      --                end of the options: every later argument is a file name\n"
    "Without a file name, or with -, standard input and output are used.\n"
    "See mididis(1) and midi-notation(5).\n";

// Every exit writes out the text printed so far; a named output file takes
// it only when the text is whole.
static void at_exit()
{
    outflush();
    if (Text_whole && !Strict)
        outfile_commit(stdout);
}

// What the header announced against what the input held; the input's end
// before a header or before an announced track is premature.
static int check_tracks()
{
    char msg[120];
    if (Trks < 0) {
        header_cut(msg, sizeof msg);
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
    while ((flag = crack(end, argv, "F|f|BbNnTtVvMmGgUuSsEeh", 0)) != 0) {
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
            verbose_formats(1);
            break;
        case 'M':
        case 'm':
            Mf_nomerge = 0;
            break;
        case 'S':
        case 's':
            Strict = 1;
            break;
        case 'E':
        case 'e':
            seconds = 1;
            break;
        }
    }

    check_names(argc, argv, names, 2, Usage);
    const char *inname = names < argc ? argv[names] : "-";
    const char *outname = names + 1 < argc ? argv[names + 1] : "-";
    check_same_file(inname, outname);

    if (!is_stdstream(inname)) {
        Input_name = inname;
        F = efopen(inname, "rb");
    } else {
        F = std::freopen(nullptr, "rb", stdin);
        if (F == nullptr)
            F = stdin;
    }
    static char inbuf[1 << 16];
    std::setvbuf(F, inbuf, _IOFBF, sizeof inbuf);
    if (seconds)
        F = seconds_prepare(F);

    // A file is written beside its target and renamed over it only when the
    // run ends well; standard output then writes into it.
    // Strict, standard output gets the text only once it is whole: it goes
    // to a held file first, and the real standard output waits in `real_out`.
    const char *shown_out = is_stdstream(outname) ? "<stdout>" : outname;
    int real_out = -1;
    FILE *out = !is_stdstream(outname) ? outfile_open(outname, "w") : Strict ? held_open() : stdout;
    bool said = out == nullptr && !is_stdstream(outname); // outfile_open() has said why
    if (out != nullptr && out != stdout) {
        bool ok = (!is_stdstream(outname) || (real_out = dup(STDOUT_FILENO)) >= 0) &&
                  dup2(fileno(out), STDOUT_FILENO) >= 0;
        int e = errno;
        std::fclose(out);
        errno = e;
        if (!ok)
            out = nullptr;
    }
    bool held = Strict && is_stdstream(outname);
    if (out == nullptr) {
        if (!said)
            file_error(held ? held_folder() : shown_out, held ? Holding : "", errno);
        if (Strict)
            std::exit(1);
        // The run goes on so that input errors still show, but the text has
        // nowhere to go, and the run has failed.
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            std::exit(1);
        status = 1;
    }
    std::atexit(at_exit);

    initfuncs();
    Mf_getc = filegetc;
    Mf_getblock = fileblock; // the reader takes the file in blocks
    if (seconds)
        seconds_install();
    TrkNr = 0;
    timebase_init(96);

    mfread();

    outflush();
    // A failed write must not pass for success (a failed read has ended the
    // run in filegetc() or fileblock(), leaving an output file as it was), and a cut input
    // leaves an output file as it was too.
    errno = Out_errno;
    if (check_tracks() == 0) {
        // The held file's failure is that of its folder, not of standard output.
        bool held_failed = outfile_commit(stdout) != 0;
        if (held_failed || (real_out >= 0 && held_release(STDOUT_FILENO, real_out) != 0)) {
            if (errno == 0)
                errno = Out_errno;
            held_failed = held_failed && held;
            file_error(held_failed ? held_folder() : shown_out, held_failed ? Holding : "", errno);
            status = 1;
        }
    }
    if (Reports > 0)
        status = 1;
    std::fclose(F);
    std::exit(status);
}
