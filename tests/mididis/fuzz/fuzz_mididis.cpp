// SPDX-License-Identifier: MIT
// libFuzzer harness for the MIDI file reader together with mididis's
// printer: the first input byte picks the printer's options, the rest is the
// MIDI file. Fatal reader errors, and the printer's end on a format above 2,
// jump back here instead of ending the process; the printed text is thrown
// away. Any crash, sanitizer report or hang is a
// finding; such inputs are kept in regressions/ and replayed by the tests.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "midifile.h"
#include "mididis.h"
#include "notation.h"

static const uint8_t *Data;
static size_t Size, Pos;
static std::jmp_buf Fail;

static int fuzzgetc() { return Pos < Size ? Data[Pos++] : -1; }

static void fuzzerror(const char *) { std::longjmp(Fail, 1); }
static void fuzzquit(int) { std::longjmp(Fail, 1); }

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int opt = data[0];
    Data = data + 1;
    Size = size - 1;
    Pos = 0;
    verbose_formats(opt & 1);
    static const int folds[4] = {0, 80, 30, 1};
    fold = folds[(opt >> 1) & 3];
    notes = (opt >> 3) & 1;
    times = (opt >> 4) & 1;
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
    Mf_getc = fuzzgetc;
    if (setjmp(Fail) == 0)
        mfread();
    return 0;
}
