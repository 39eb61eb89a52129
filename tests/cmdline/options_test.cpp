// SPDX-License-Identifier: MIT
// Golden tests of the options that change how the notation reads: whole-file
// bars (-g, both programs) and UTF-8 strings (mididis -u). Each fixture is
// printed with exact expected text and read back into the same bytes.
#include <gtest/gtest.h>

#include "shell.h"
#include "smf_bytes.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string str(const Bytes &b) { return std::string(b.begin(), b.end()); }

const Bytes Eot = {0, 0xff, 0x2f, 0};

// Division 96. Track 1: 3/4 from tick 0, 4/4 from 576 (two bars of 3/4).
// Track 2: notes at 0, 300 and 600, 2/4 at 800 (inside the third bar), a
// note at 992. Track 3: notes at 0 and 992.
const Bytes Bars = cat(
    cat(cat(header(1, 3, 96),
            track(cat({0, 0xff, 0x58, 4, 3, 2, 24, 8, 0x84, 0x40, 0xff, 0x58, 4, 4, 2, 24, 8}, Eot))),
        track(cat({0, 0x90, 60, 64, 0x82, 0x2c, 0x90, 62, 64, 0x82, 0x2c, 0x90, 64, 64, 0x81, 0x48,
                   0xff, 0x58, 4, 2, 2, 24, 8, 0x81, 0x40, 0x90, 67, 64},
                  Eot))),
    track(cat({0, 0x90, 48, 64, 0x87, 0x60, 0x90, 50, 64}, Eot)));

const char *const BarsWholefile = "# bars: whole file (read with midiasm -g)\nMFile 1 3 96\nMTrk\n"
                                  "0:0:0 TimeSig 3/4 24 8\n2:0:0 TimeSig 4/4 24 8\n2:0:0 Meta TrkEnd\n"
                                  "TrkEnd\nMTrk\n"
                                  "0:0:0 On ch=1 n=60 v=64\n1:0:12 On ch=1 n=62 v=64\n"
                                  "2:0:24 On ch=1 n=64 v=64\n2:2:32 TimeSig 2/4 24 8\n"
                                  "4:0:0 On ch=1 n=67 v=64\n4:0:0 Meta TrkEnd\n"
                                  "TrkEnd\nMTrk\n"
                                  "0:0:0 On ch=1 n=48 v=64\n4:0:0 On ch=1 n=50 v=64\n4:0:0 Meta TrkEnd\n"
                                  "TrkEnd\n";
// Without -g each track goes on from the time base the one before left.
const char *const BarsCarried = "MFile 1 3 96\nMTrk\n"
                                "0:0:0 TimeSig 3/4 24 8\n2:0:0 TimeSig 4/4 24 8\n2:0:0 Meta TrkEnd\n"
                                "TrkEnd\nMTrk\n"
                                "1:-2:0 On ch=1 n=60 v=64\n2:-2:-84 On ch=1 n=62 v=64\n"
                                "2:0:24 On ch=1 n=64 v=64\n2:2:32 TimeSig 2/4 24 8\n"
                                "3:0:0 On ch=1 n=67 v=64\n3:0:0 Meta TrkEnd\n"
                                "TrkEnd\nMTrk\n"
                                "-2:0:-32 On ch=1 n=48 v=64\n3:0:0 On ch=1 n=50 v=64\n3:0:0 Meta TrkEnd\n"
                                "TrkEnd\n";

// Text meta events: valid UTF-8 (two-, three- and four-byte characters), a
// Latin-1 string, controls with a C1 control, an overlong form.

const Bytes Utf8 = cat(
    header(0, 1, 96),
    track(cat({0, 0xff, 0x01, 9, 'c', 'a', 'f', 0xc3, 0xa9, ' ', 0xe2, 0x82, 0xac,
               0, 0xff, 0x05, 4, 'd', 0xe9, 'j', 0xe0,
               0, 0xff, 0x01, 7, 'a', 0xc2, 0x85, '"', '\\', '\n', 'b',
               0, 0xff, 0x06, 2, 0xc0, 0x80,
               0, 0xff, 0x07, 4, 0xf0, 0x9f, 0x8e, 0xb5,
               0, 0xff, 0x03, 20, 0xc3, 0xa9, 0xc3, 0xa9, 0xc3, 0xa9, 0xc3, 0xa9, 0xc3, 0xa9,
               0xc3, 0xa9, 0xc3, 0xa9, 0xc3, 0xa9, 0xc3, 0xa9, 0xc3, 0xa9},
              Eot)));
const std::string Utf8Lines = "0 Meta Text \"café €\"\n"
                              "0 Meta Lyric \"d\\xe9j\\xe0\"\n"
                              "0 Meta Text \"a\\xc2\\x85\\\"\\\\\\nb\"\n"
                              "0 Meta Marker \"\\xc0\\x80\"\n"
                              "0 Meta Cue \"\xf0\x9f\x8e\xb5\"\n";
const std::string Utf8AsIs = "MFile 0 1 96\nMTrk\n" + Utf8Lines +
                             "0 Meta SeqName \"éééééééééé\"\n0 Meta TrkEnd\nTrkEnd\n";
// Folding at 30 counts characters and never breaks one; escapes are
// broken between, as without -u.
const std::string Utf8Fold30 = "MFile 0 1 96\nMTrk\n"
                               "0 Meta Text \"café \\\n\t€\"\n"
                               "0 Meta Lyric \"d\\xe9\\\n\tj\\xe0\"\n"
                               "0 Meta Text \"a\\xc2\\\n\t\\x85\\\"\\\\\\nb\"\n"
                               "0 Meta Marker \"\\xc0\\x80\"\n"
                               "0 Meta Cue \"\xf0\x9f\x8e\xb5\"\n"
                               "0 Meta SeqName \"ééééé\\\n\tééééé\"\n0 Meta TrkEnd\nTrkEnd\n";
const char *const Utf8Escaped = "MFile 0 1 96\nMTrk\n"
                                "0 Meta Text \"caf\\xc3\\xa9 \\xe2\\x82\\xac\"\n"
                                "0 Meta Lyric \"d\\xe9j\\xe0\"\n"
                                "0 Meta Text \"a\\xc2\\x85\\\"\\\\\\nb\"\n"
                                "0 Meta Marker \"\\xc0\\x80\"\n"
                                "0 Meta Cue \"\\xf0\\x9f\\x8e\\xb5\"\n"
                                "0 Meta SeqName \"\\xc3\\xa9\\xc3\\xa9\\xc3\\xa9\\xc3\\xa9\\xc3\\xa9"
                                "\\xc3\\xa9\\xc3\\xa9\\xc3\\xa9\\xc3\\xa9\\xc3\\xa9\"\n"
                                "0 Meta TrkEnd\nTrkEnd\n";

// The edges of well-formed UTF-8 that -u keeps: a surrogate (U+D800), an
// overlong three-byte and four-byte form, code points above U+10FFFF are
// escaped; the last code point before each edge is kept.
const Bytes Utf8Edges = cat(
    header(0, 1, 96),
    track(cat({0, 0xff, 0x01, 3, 0xed, 0xa0, 0x80,
               0, 0xff, 0x01, 3, 0xe0, 0x9f, 0xbf,
               0, 0xff, 0x01, 4, 0xf0, 0x8f, 0xbf, 0xbf,
               0, 0xff, 0x01, 4, 0xf4, 0x90, 0x80, 0x80,
               0, 0xff, 0x01, 4, 0xf5, 0x80, 0x80, 0x80,
               0, 0xff, 0x01, 10, 0xed, 0x9f, 0xbf, 0xe0, 0xa0, 0x80, 0xf4, 0x8f, 0xbf, 0xbf},
              Eot)));
const char *const Utf8EdgesText = "MFile 0 1 96\nMTrk\n"
                                  "0 Meta Text \"\\xed\\xa0\\x80\"\n"
                                  "0 Meta Text \"\\xe0\\x9f\\xbf\"\n"
                                  "0 Meta Text \"\\xf0\\x8f\\xbf\\xbf\"\n"
                                  "0 Meta Text \"\\xf4\\x90\\x80\\x80\"\n"
                                  "0 Meta Text \"\\xf5\\x80\\x80\\x80\"\n"
                                  "0 Meta Text \"\xed\x9f\xbf\xe0\xa0\x80\xf4\x8f\xbf\xbf\"\n"
                                  "0 Meta TrkEnd\nTrkEnd\n";

struct Case {
    const char *name;
    Bytes midi;
    const char *opts;
    std::string text; // what mididis prints
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Prints : public ::testing::TestWithParam<Case> {};

// mididis prints the text, and midiasm (with -g when mididis had it) reads
// it back into the same bytes, through the standard streams.
TEST_P(Prints, AndReadsBack)
{
    const Case &c = GetParam();
    std::string dir = std::string("options_") + c.name;
    fresh(dir);
    spit(dir + "/a.mid", str(c.midi));
    Result r = shell(dir, std::string("mididis ") + c.opts + " a.mid");
    EXPECT_EQ(r.out, c.text);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    bool g = std::string(c.opts).find('g') != std::string::npos;
    r = shell(dir, std::string("mididis ") + c.opts + " - < a.mid | midiasm " + (g ? "-g" : "") +
                       " - b.mid");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(slurp(dir + "/b.mid"), str(c.midi));
}

INSTANTIATE_TEST_SUITE_P(
    Options, Prints,
    ::testing::Values(Case{"bars_wholefile", Bars, "-t -g", BarsWholefile},
                      Case{"bars_carried", Bars, "-t", BarsCarried},
                      Case{"bars_wholefile_alone_changes_nothing", Bars, "-G",
                           "MFile 1 3 96\nMTrk\n0 TimeSig 3/4 24 8\n576 TimeSig 4/4 24 8\n576 Meta TrkEnd\n"
                           "TrkEnd\nMTrk\n0 On ch=1 n=60 v=64\n300 On ch=1 n=62 v=64\n"
                           "600 On ch=1 n=64 v=64\n800 TimeSig 2/4 24 8\n992 On ch=1 n=67 v=64\n"
                           "992 Meta TrkEnd\nTrkEnd\nMTrk\n0 On ch=1 n=48 v=64\n"
                           "992 On ch=1 n=50 v=64\n992 Meta TrkEnd\nTrkEnd\n"},
                      Case{"utf8_as_is", Utf8, "-u", Utf8AsIs},
                      Case{"utf8_edges", Utf8Edges, "-u", Utf8EdgesText},
                      Case{"utf8_folded", Utf8, "-U -F30", Utf8Fold30},
                      Case{"utf8_default_escaped", Utf8, "", Utf8Escaped}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// Text printed with -t -g says so in its first line, which midiasm reads as
// -g; without the line (or with one saying otherwise, unless -g is given)
// the same text means other ticks, and the first time that goes back hints
// at -g.
TEST(Wholefile, ReaderWithoutItPutsEventsElsewhere)
{
    std::string dir = "options_reader_without";
    fresh(dir);
    spit(dir + "/a.mid", str(Bars));
    Result r = shell(dir, "mididis -t -g a.mid | midiasm - b.mid");
    EXPECT_EQ(r.err, "<stdin>:1: note: read as with -g, as this line says\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(slurp(dir + "/b.mid"), str(Bars));
    for (auto [edit, line] : {std::pair<const char *, int>{"1d", 8}, {"1s/whole file/per track/", 9},
                              {"1s/.*/# BARS:  Per Track/", 9}}) {
        r = shell(dir, std::string("mididis -t -g a.mid | sed '") + edit + "' | midiasm - b.mid");
        std::string at = "<stdin>:" + std::to_string(line) + ": ";
        EXPECT_EQ(r.err, at + "Time lower than the previous event's: written with delta time 0: tick -192 after tick 0\n" +
                             at + "note: a text printed by mididis -t -g is read by midiasm -g\n")
            << edit;
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(slurp(dir + "/b.mid"), str(Bars));
    }
    r = shell(dir, "mididis -t -g a.mid | sed '1s/whole file/per track/' | midiasm -g - b.mid");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(slurp(dir + "/b.mid"), str(Bars));
    // Only a comment line before the header says it.
    r = shell(dir, "mididis -t -g a.mid | sed '1s/^/0 /' | midiasm - b.mid");
    EXPECT_EQ(r.status, 1);
    r = shell(dir, "mididis -t -g a.mid | sed '1d; 3s/$/\\n# bars: whole file/' | midiasm - b.mid");
    EXPECT_NE(r.err.find("Time lower"), std::string::npos);
}

// Measure times written by hand: bar 1 of the second track is tick 288 (one
// bar of 3/4) with -g, and 192 without it, where the 4/4 from bar 2 of the
// first track runs back into it.
TEST(Wholefile, ReaderTakesHandWrittenBars)
{
    std::string dir = "options_hand_written";
    fresh(dir);
    spit(dir + "/a.txt", "MFile 1 2 96\nMTrk\n0 TimeSig 3/4 24 8\n2:0:0 TimeSig 4/4 24 8\nTrkEnd\n"
                         "MTrk\n1:0:0 On ch=1 n=60 v=1\nTrkEnd\n");
    const Bytes first = track(cat({0, 0xff, 0x58, 4, 3, 2, 24, 8, 0x84, 0x40, 0xff, 0x58, 4, 4, 2, 24, 8}, Eot));
    for (const char *opt : {"-g", ""}) {
        Result r = shell(dir, std::string("midiasm ") + opt + " a.txt b.mid");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        Bytes second = *opt ? Bytes{0x82, 0x20, 0x90, 60, 1} : Bytes{0x81, 0x40, 0x90, 60, 1};
        EXPECT_EQ(slurp(dir + "/b.mid"), str(cat(cat(header(1, 2, 96), first), track(cat(second, Eot)))))
            << opt;
    }
}

// A signature whose time goes back is written at the previous event's tick,
// and the bars after it follow it from there, as mididis -g reads the file:
// 3/4 from tick 400 (inside bar 1) starts bar 2, so bar 3 is tick 688.
TEST(Wholefile, SignatureBackInTimeCountsFromWhereItIsWritten)
{
    std::string dir = "options_back_in_time";
    fresh(dir);
    spit(dir + "/a.txt", "MFile 0 1 96\nMTrk\n400 On ch=1 n=60 v=1\n100 TimeSig 3/4 24 8\n"
                         "3:0:0 On ch=1 n=62 v=1\nTrkEnd\n");
    Result r = shell(dir, "midiasm -g a.txt b.mid");
    EXPECT_EQ(r.err, "a.txt:4: Time lower than the previous event's: written with delta time 0: tick 100 after tick 400\n");
    EXPECT_EQ(slurp(dir + "/b.mid"),
              str(cat(header(0, 1, 96), track(cat({0x83, 0x10, 0x90, 60, 1, 0, 0xff, 0x58, 4, 3, 2, 24, 8,
                                                   0x82, 0x20, 0x90, 62, 1},
                                                  Eot)))));
    r = shell(dir, "mididis -t -g b.mid");
    EXPECT_EQ(r.out, "# bars: whole file (read with midiasm -g)\n"
                     "MFile 0 1 96\nMTrk\n1:0:16 On ch=1 n=60 v=1\n1:0:16 TimeSig 3/4 24 8\n"
                     "3:0:0 On ch=1 n=62 v=1\n3:0:0 Meta TrkEnd\nTrkEnd\n");
}

// Time signatures ordered against a fixed sequence of priorities
// (xorshift32 from 2463534242): the rank of each in that sequence is its bar,
// and the tracks are the runs of rising ranks, so that a tree that took its
// priorities from that sequence would become a list. Read and written again
// under a 256 kB stack, with -g in both programs: the same bytes.
TEST(Wholefile, ChainedSignaturesUnderASmallStack)
{
    const int n = 10000;
    std::vector<unsigned> prio(n);
    unsigned s = 2463534242u;
    for (int i = 0; i < n; i++) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        prio[i] = s;
    }
    std::vector<int> order(n), rank(n);
    for (int i = 0; i < n; i++)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return prio[a] > prio[b]; });
    for (int r = 0; r < n; r++)
        rank[order[r]] = r;
    std::vector<Bytes> tracks;
    Bytes body;
    long prev = 0;
    for (int i = 0; i < n; i++) {
        if (i > 0 && rank[i] < rank[i - 1]) {
            tracks.push_back(track(cat(body, Eot)));
            body.clear();
            prev = 0;
        }
        long tick = (rank[i] + 1) * 384L;
        unsigned long d = (unsigned long)(tick - prev);
        for (int shift = 21; shift > 0; shift -= 7) // the delta time, shortest form
            if (d >> shift != 0)
                body.push_back((unsigned char)(0x80 | ((d >> shift) & 0x7f)));
        body.insert(body.end(), {(unsigned char)(d & 0x7f), 0xff, 0x58, 4, (unsigned char)(3 + i % 2), 2, 24, 8});
        prev = tick;
    }
    tracks.push_back(track(cat(body, Eot)));
    Bytes file = header(1, (int)tracks.size(), 96);
    for (const Bytes &t : tracks)
        file.insert(file.end(), t.begin(), t.end());

    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr ? tmp : "/tmp") + "/options-chain-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    spit(dir + "/c.mid", str(file));
    Result r = shell(dir, "ulimit -s 256 && mididis -t -g c.mid c.txt && midiasm -g c.txt d.mid && cmp c.mid d.mid");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
