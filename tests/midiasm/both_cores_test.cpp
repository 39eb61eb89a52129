// SPDX-License-Identifier: MIT
// Both program cores in one binary: each keeps its own names apart
// (midiasm's in a namespace of their own), so that a test runner or a
// library for another language can hold both. A text translated by
// midiasm's core prints back through mididis's core as it was written.
#include <gtest/gtest.h>

#include "midiasm.h"
#include "midiasmlex.h"
#include "mididis.h"
#include "midifile.h"
#include "notation.h"
#include "outbuf.h"
#include "report.h"
#include "run.h"

#include <csetjmp>
#include <cstdio>
#include <string>

namespace {

std::jmp_buf Quit;
void quit_here(int) { std::longjmp(Quit, 1); }
void dis_failed(const char *msg)
{
    error(msg);
    std::longjmp(Quit, 1);
}

// The MIDI file midiasm's core writes for `text`.
std::string assemble(const std::string &text)
{
    FILE *in = std::tmpfile(), *out = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), in);
    std::rewind(in);
    Mf_RunStat = 0;
    Wholefile = 0;
    Mf_putc = mf_streamputc;
    Mf_outstream = out;
    Mf_wtrack = midiasm::mywritetrack;
    midiasm::F = out;
    midiasm::Quit_hook = quit_here;
    midiasm::yyrestart(in);
    timebase_init(96);
    if (setjmp(Quit) == 0)
        midiasm::translate();
    std::fflush(out);
    std::string bytes = read_stream(out);
    std::fclose(in);
    std::fclose(out);
    Mf_outstream = nullptr;
    return bytes;
}

// The text mididis's core prints for `file`.
std::string print(const std::string &file)
{
    TrksToDo = 1;
    Trks = -1;
    TrkNr = 0;
    timebase_init(96);
    initfuncs();
    Mf_error = dis_failed;
    Quit_hook = quit_here;
    F = fmemopen(const_cast<char *>(file.data()), file.size(), "rb");
    Mf_getc = filegetc;
    FILE *text = std::tmpfile();
    std::fflush(stdout);
    int saved = dup(fileno(stdout));
    dup2(fileno(text), fileno(stdout));
    if (setjmp(Quit) == 0)
        mfread();
    outflush();
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::fclose(F);
    F = nullptr;
    std::string out = read_stream(text);
    std::fclose(text);
    return out;
}

TEST(BothCores, OneBinaryTranslatesAndPrintsBack)
{
    const std::string text = "MFile 1 2 96\nMTrk\n0 Meta SeqName \"both\"\n0 Tempo 500000\n0 Meta TrkEnd\nTrkEnd\n"
                             "MTrk\n0 On ch=1 n=60 v=100\n96 Off ch=1 n=60 v=0\n96 SysEx f0 7e 7f 09 01 f7\n"
                             "96 Meta TrkEnd\nTrkEnd\n";
    for (int round = 0; round < 2; round++) { // each core's state starts afresh
        std::string mid = assemble(text);
        ASSERT_GT(mid.size(), 14u);
        EXPECT_EQ(print(mid), text) << round;
    }
}

} // namespace
