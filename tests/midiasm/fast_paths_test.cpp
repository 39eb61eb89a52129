// SPDX-License-Identifier: MIT
// The translator's fast paths (whole channel lines, the scanner's quick
// tokens, the remembered signature, tracks built in memory and written with
// one call) against its general paths: the text of every corpus file under
// every option set of mididis, and texts whose channel lines are changed in
// the ways a person editing them might, translated both ways in-process,
// must give the same bytes, the same reports and the same end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "midiasm.h"
#include "midiasmlex.h"
#include "midifile.h"
#include "notation.h"
#include "report.h"
#include "run.h"

using namespace midiasm;

namespace {

struct Quit {
    int status;
};

void throw_quit(int status) { throw Quit{status}; }
void writer_failed(const char *msg)
{
    error(msg);
    throw Quit{1};
}

// The file, reports and end of translating `text`, by the fast or the
// general paths.
std::string translate_text(const std::string &text, bool running, bool wholefile, bool fast,
                           const char *append_to = nullptr)
{
    FILE *in = std::tmpfile();
    FILE *out = append_to != nullptr ? std::fopen(append_to, "w+b") : std::tmpfile();
    if (append_to != nullptr) { // written as after >>: at the end whatever the position
        std::fclose(out);
        out = std::fopen(append_to, "a+b");
    }
    std::fwrite(text.data(), 1, text.size(), in);
    std::fflush(in);
    std::rewind(in);
    Mf_RunStat = running;
    Wholefile = wholefile;
    Fast_paths = fast;
    Mf_putc = fast ? mf_streamputc : fileputc;
    Mf_outstream = out;
    Mf_wtrack = mywritetrack;
    Mf_error = writer_failed;
    Quit_hook = throw_quit;
    F = out;
    yyrestart(in);
    timebase_init(96);
    int before = Errors;
    int status = 0;
    testing::internal::CaptureStderr();
    try {
        translate();
    } catch (const Quit &q) {
        status = q.status;
        mf_flush_held(); // as the exit would
    }
    std::string err = testing::internal::GetCapturedStderr();
    std::fflush(out);
    std::string bytes = read_stream(out);
    std::fclose(in);
    std::fclose(out);
    Fast_paths = 1;
    Mf_outstream = nullptr;
    return bytes + "\n[reports " + std::to_string(Errors - before) + ", status " + std::to_string(status) +
           "]\n" + err;
}

// Both ways with and without running status, and with and without
// whole-file bars unless `wholefile` (0 or 1) picks one.
void expect_same(const std::string &text, const std::string &what, int only_wholefile = -1)
{
    for (int running = 0; running < 2; running++)
        for (int wholefile = 0; wholefile < 2; wholefile++) {
            if (only_wholefile >= 0 && wholefile != only_wholefile)
                continue;
            ASSERT_EQ(translate_text(text, running, wholefile, true), translate_text(text, running, wholefile, false))
                << what << (running ? " -r" : "") << (wholefile ? " -g" : "");
        }
}


const char *const Option_sets[] = {"", "-t", "-t -g", "-n -v", "-u", "-F80", "-m", "-v -t -n"};

TEST(FastPaths, CorpusTextsTranslateTheSame)
{
    std::vector<std::string> files = files_in(MIDI_CORPUS_DIR);
    if (files.empty())
        GTEST_SKIP() << "no corpus folder (MIDI_CORPUS_DIR)";
    const std::string base = scratch("", "");
    for (const std::string &path : files)
        for (const char *o : Option_sets) {
            Result r = capture(std::string(MIDIDIS_EXE) + " " + o + " '" + path + "'", base);
            expect_same(r.out, path + " printed with '" + o + "'", std::string(o).find("-g") != std::string::npos);
            if (HasFatalFailure())
                return;
        }
}

// Channel lines changed one way each: values out of range or at their
// limits, other number forms, fields missing, doubled or out of order, other
// spellings and cases, blanks, comments, continuations, line ends, times
// going back or jumping, measure times; and lines around them that are not
// channel messages at all.
const char *const Changes[] = {
    "%T On ch=1 n=60 v=64",       "%T On ch=0 n=60 v=64",        "%T On ch=17 n=60 v=64",
    "%T On ch=16 n=127 v=127",    "%T On ch=1 n=128 v=64",       "%T On ch=1 n=60 v=128",
    "%T On ch=1 n=-1 v=64",       "%T On ch=+1 n=60 v=64",       "%T On ch=1 n=0x3c v=64",
    "%T On ch=1 n=c5 v=64",       "%T On ch=1 n=C#4 v=64",       "%T On ch=1 n=bb4 v=64",
    "%T on CH=1 N=60 V=64",       "%T On ch=1 note=60 vol=64",   "%T On ch=1 v=64 n=60",
    "%T On n=60 ch=1 v=64",       "%T On ch=1 n=60",             "%T On ch=1 n=60 v=64 v=3",
    "%T On ch=1 n=60 v=64x",      "%T On ch=1n=60 v=64",         "%T On ch= 1 n=60 v=64",
    "%T\tOn\tch=1\tn=60\tv=64\t", "%T On ch=1 n=60 v=64\r",      "%T On ch=1 n=60 v=64 # note",
    "%T On ch=1 n=60 \\\n v=64",  "%T Onx ch=1 n=60 v=64",       "%T On ch=1 n=60 v=0000000064",
    "%T On ch=1 n=60 v=99999999999999999999", "%T Off ch=1 n=60 v=0", "%T PoPr ch=2 n=61 v=5",
    "%T Par ch=3 c=7 v=100",      "%T Par ch=3 c=128 v=1",       "%T Param ch=3 con=7 val=100",
    "%T Pb ch=1 v=16383",         "%T Pb ch=1 v=16384",          "%T Pb ch=1 v=0",
    "%T PrCh ch=1 p=127",         "%T ProgCh ch=1 prog=128",     "%T ChPr ch=1 v=5",
    "%T ChanPr ch=1 val=200",     "%T PolyPr ch=1 n=60 v=1",     "%T SysEx f0 01 f7",
    "%T Meta Text \"x\"",         "%T Tempo 500000",             "%T TimeSig 3/4 24 8",
    "%T TimeSig 5/8 24 8",        "0 On ch=1 n=60 v=64",         "999999999 On ch=1 n=60 v=64",
    "-5 On ch=1 n=60 v=64",       "1:0:0 On ch=1 n=60 v=64",     "2/1/5 On ch=1 n=60 v=64",
    "0:0:95 Off ch=1 n=60 v=0",   "3:2 On ch=1 n=60 v=64",       "%T",
    "%T Garbage",                 "# a comment line",            "",
    "  %T On ch=1 n=60 v=64",     "%T KeySig 2 major",           "%T On ch=1 n=60 v=64 On",
    "%T Pb ch=1 v=+5",            "%T On ch=1 n=60 v=1234567890", "%T PrCh ch=1 p=0 # c",
};

std::string text_with_changes(int start)
{
    std::string t = "MFile 1 2 96\nMTrk\n";
    long tick = 0;
    int n = (int)(sizeof Changes / sizeof Changes[0]);
    for (int i = 0; i < n; i++) {
        std::string line = Changes[(start + i) % n];
        tick += (i * 37) % 300;
        size_t at = line.find("%T");
        if (at != std::string::npos)
            line.replace(at, 2, std::to_string(tick));
        t += line + "\n";
    }
    t += "TrkEnd\nMTrk\n";
    for (int i = 0; i < n; i++)
        t += std::string(Changes[(start * 7 + i * 3) % n]) + "\n";
    size_t at;
    while ((at = t.find("%T")) != std::string::npos)
        t.replace(at, 2, std::to_string(at % 1000));
    return t + "TrkEnd\n";
}

TEST(FastPaths, ChangedLinesTranslateTheSame)
{
    int n = (int)(sizeof Changes / sizeof Changes[0]);
    for (int start = 0; start < n; start += 5)
        expect_same(text_with_changes(start), "changed lines from " + std::to_string(start));
    // The last line without its line feed, and a text that ends in a track.
    expect_same("MFile 0 1 96\nMTrk\n0 On ch=1 n=60 v=64\n10 Off ch=1 n=60 v=0", "no last line feed");
    expect_same("MFile 0 1 96\nMTrk\n0 On ch=1 n=60 v=64\nTrkEnd", "no line feed after TrkEnd");
    expect_same("MFile 0 2 96\nMTrk\n0 On ch=1 n=60 v=64\n", "ends in a track");
}

// A run that stops inside a track (here for want of memory) leaves a file
// written so far as the byte-wise writer leaves it: the track's events after
// a head of length 0.
TEST(FastPaths, RunEndingInsideATrackKeepsItsEvents)
{
#ifdef SANITIZED
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#else
    const std::string in = scratch("", ".txt");
    spit(in, "MFile 0 1 96\nMTrk\n0 On ch=1 n=60 v=64\n0 Meta Text \"" + std::string(24 << 20, 'a') + "\"\n");
    Result r = capture(std::string("ulimit -v 40000; '") + MIDIASM_EXE + "' " + in, scratch("", "")); // to a file
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\0\0\x90\x3c\x40", 26));
#endif
}

// A track of more than a megabyte goes to a file as it grows, its length
// filled in at the end; the next track is held again; so does a data field
// of more than a megabyte. A file that appends whatever the position gets
// them held whole.
TEST(FastPaths, LongTrackTranslatesTheSame)
{
    std::string t = "MFile 1 2 96\nMTrk\n";
    for (long i = 0; i < 300000; i++)
        t += std::to_string(i) + (i % 2 ? " Off ch=1 n=60 v=0\n" : " On ch=1 n=60 v=64\n");
    t += "TrkEnd\nMTrk\n0 On ch=2 n=1 v=2\nTrkEnd\n";
    std::string fast = translate_text(t, false, false, true);
    EXPECT_GT(fast.size(), (size_t)1200000);
    EXPECT_EQ(fast, translate_text(t, false, false, false));
    const std::string appended = scratch("", ".mid");
    EXPECT_EQ(translate_text(t, false, false, true, appended.c_str()), fast);
    EXPECT_EQ(translate_text(t, false, false, false, appended.c_str()), fast);

    // One data field longer than what a track holds, after a short event.
    std::string x = "MFile 0 1 96\nMTrk\n0 On ch=1 n=60 v=64\n1 SysEx f0";
    for (long i = 0; i < 1200000; i++)
        x += " 2a";
    x += " f7\n2 Off ch=1 n=60 v=0\nTrkEnd\n";
    fast = translate_text(x, false, false, true);
    EXPECT_EQ(fast, translate_text(x, false, false, false));
    EXPECT_EQ(translate_text(x, false, false, true, appended.c_str()), fast);
}

} // namespace
