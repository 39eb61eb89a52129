// SPDX-License-Identifier: MIT
// libFuzzer harness for the MIDI file reader together with mididis's
// printer: the first input byte picks the printer's options, the rest is the
// MIDI file. Fatal reader errors, and the printer's end on a format above 2,
// jump back here instead of ending the process. Each input is printed twice,
// by the fast paths reading the file in blocks and by the general paths
// reading it byte by byte, and the two texts and the two sets of reports
// must be the same. Any crash, sanitizer report, hang or difference is a
// finding; such inputs are kept in regressions/ and replayed by the tests.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "midifile.h"
#include "mididis.h"
#include "notation.h"
#include "outbuf.h"

static const uint8_t *Data;
static size_t Size;
static std::jmp_buf Fail;

// A fatal reader error: reported as the program reports it, then back here.
static void fuzzerror(const char *msg)
{
    error(msg);
    std::longjmp(Fail, 1);
}
static void fuzzquit(int) { std::longjmp(Fail, 1); }

static FILE *Errs = nullptr; // standard error of a run
static FILE *Text = nullptr; // standard output's file, read back after a run

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Text = std::tmpfile();
    Errs = std::tmpfile();
    if (Text == nullptr || Errs == nullptr || dup2(fileno(Text), fileno(stdout)) < 0)
        return 1;
    return 0;
}

// What f holds, and f emptied.
static std::string read_back(FILE *f)
{
    std::string t;
    char buf[4096];
    std::fflush(f);
    std::rewind(f);
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        t.append(buf, n);
    if (ftruncate(fileno(f), 0) != 0)
        std::abort();
    std::rewind(f);
    return t;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    int opt = data[0];
    Data = data + 1;
    Size = size - 1;
    std::string text[2], reports[2];
    for (int fast = 1; fast >= 0; fast--) {
        verbose_formats(opt & 1);
        static const int folds[4] = {0, 80, 30, 1};
        fold = folds[(opt >> 1) & 3];
        notes = (opt >> 3) & 1;
        times = (opt >> 4) & 1; // set again for each run: an SMPTE header turns it off
        Mf_nomerge = !((opt >> 5) & 1);
        Wholefile = (opt >> 6) & 1;
        utf8 = (opt >> 7) & 1;
        TrksToDo = 1;
        Trks = -1;
        TrkNr = 0;
        timebase_init(96);
        initfuncs();
        Mf_error = fuzzerror;
        Quit_hook = fuzzquit;
        Fast_paths = fast;
        // The program's own readers of F: by blocks, or byte by byte.
        F = fmemopen(const_cast<uint8_t *>(Data), Size, "rb");
        if (F == nullptr)
            return 0;
        Mf_getc = filegetc;
        Mf_getblock = fast ? fileblock : nullptr;
        std::fflush(stderr);
        int saved_err = dup(fileno(stderr));
        dup2(fileno(Errs), fileno(stderr));
        if (setjmp(Fail) == 0)
            mfread();
        outflush();
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(saved_err, fileno(stderr));
        close(saved_err);
        std::fclose(F);
        F = nullptr;
        Mf_getblock = nullptr;
        text[fast] = read_back(Text); // standard output's file
        reports[fast] = read_back(Errs);
    }
    Fast_paths = 1;
    if (text[0] != text[1] || reports[0] != reports[1]) {
        std::fprintf(stderr, "the fast and the general paths print different texts or reports\n");
        std::abort();
    }
    return 0;
}
