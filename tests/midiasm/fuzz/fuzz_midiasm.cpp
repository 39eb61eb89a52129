// SPDX-License-Identifier: MIT
// libFuzzer harness for midiasm's scanner and translator together: any bytes
// are taken as notation input, and the MIDI file is written to a temporary
// file as the program would write it. The first byte chooses running status
// (bit 0) and whole-file bars (bit 1).
// Every way the program ends early (its own exits and the writer's fatal
// errors) is turned into an exception, so one process runs many inputs.
// Each input is translated twice, by the fast paths with the stream writer
// and by the general paths with a byte hook: the files, the number of
// reports and the way the run ended must be the same.
#include "midiasm.h"
#include "midiasmlex.h"
#include "midifile.h"
#include "notation.h"
#include "report.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace midiasm;

namespace {

struct Quit {
    int status;
};

void throw_quit(int status) { throw Quit{status}; }
void writer_failed(const char *) { throw Quit{1}; }

FILE *In = nullptr;
FILE *Out = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (In == nullptr) {
        In = std::tmpfile();
        Out = std::tmpfile();
        if (In == nullptr || Out == nullptr)
            return 0;
    }
    if (size == 0)
        return 0;
    if (ftruncate(fileno(In), 0) != 0 || ftruncate(fileno(Out), 0) != 0)
        return 0;
    if (pwrite(fileno(In), bytes + 1, size - 1, 0) != (ssize_t)(size - 1))
        return 0;

    std::string file[2];
    int reports[2], status[2];
    for (int fast = 1; fast >= 0; fast--) {
        if (ftruncate(fileno(Out), 0) != 0)
            return 0;
        std::rewind(In); // the scanner reads the descriptor from where it stands
        std::rewind(Out);
        Mf_RunStat = bytes[0] & 1;
        Wholefile = (bytes[0] >> 1) & 1;
        Fast_paths = fast;
        Mf_putc = fast ? mf_streamputc : fileputc;
        Mf_outstream = Out;
        Mf_wtrack = mywritetrack;
        Mf_error = writer_failed;
        Quit_hook = throw_quit;
        F = Out;
        yyrestart(In);
        timebase_init(96);
        int before = Errors;
        status[fast] = -1;
        try {
            translate();
        } catch (const Quit &q) {
            status[fast] = q.status;
            mf_flush_held(); // as the exit would
        }
        reports[fast] = Errors - before;
        std::fflush(Out);
        std::rewind(Out);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, Out)) > 0;)
            file[fast].append(buf, n);
    }
    Fast_paths = 1;
    if (file[0] != file[1] || reports[0] != reports[1] || status[0] != status[1]) {
        std::fprintf(stderr, "the fast and the general paths differ: %zu/%zu bytes, %d/%d reports, status %d/%d\n",
                     file[1].size(), file[0].size(), reports[1], reports[0], status[1], status[0]);
        std::abort();
    }
    return 0;
}
