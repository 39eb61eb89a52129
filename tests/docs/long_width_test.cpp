// SPDX-License-Identifier: MIT
// What the width of `long` shows to a user of the two programs. Times and
// chunk lengths are held in a long, 32 bits on i386 and 64 on x86-64; this
// test runs in both builds. Where the programs were mended the expected text
// is the same for both; where a difference remains (and the manual pages say
// so) the test pins down both forms.
#include <gtest/gtest.h>

#include "run.h"
#include "smf_bytes.h"

#include <climits>
#include <cstdio>
#include <string>

namespace {

const bool long32 = LONG_MAX == 2147483647L;

// A format 0 file of one track; the chunk lengths can be given falsely.
Bytes one_track(const Bytes &track, unsigned long hdrlen = 6, unsigned long trklen = 0)
{
    return cat({{'M', 'T', 'h', 'd'}, be32(hdrlen), {0, 0, 0, 1, 0, 96},
                {'M', 'T', 'r', 'k'}, be32(trklen ? trklen : track.size()), track});
}

const Bytes maxdelta = {0xFF, 0xFF, 0xFF, 0x7F}; // 2^28 - 1
const Bytes noteon = {0x90, 0x3C, 0x40};

// Reports name the input: its scratch name reads "in" in them.
Result named(Result r, const std::string &base)
{
    for (size_t p = 0; (p = r.err.find(base, p)) != std::string::npos;)
        r.err.replace(p, base.size(), "in");
    return r;
}

// Runs `program args input`, with a scratch name of its own per test so
// that tests can run in parallel.
Result run(const char *program, const std::string &args, const std::string &input)
{
    std::string base = scratch("long_width_", "");
    spit(base + ".in", input);
    return named(capture(std::string(program) + " " + args + " " + base + ".in", base), base);
}

Result dis(const std::string &args, const Bytes &file)
{
    return run(MIDIDIS_PATH, args, str(file));
}

// midiasm takes the notation file and the MIDI file by name.
Result assemble(const std::string &text, std::string *mid)
{
    std::string base = scratch("long_width_", "");
    spit(base + ".txt", text);
    Result r = capture(std::string(MIDIASM_PATH) + " " + base + ".txt " + base + ".mid", base);
    *mid = slurp(base + ".mid");
    return named(r, base);
}

std::string hex_text(const std::string &bytes, size_t from)
{
    std::string s;
    char b[4];
    for (size_t i = from; i < bytes.size(); i++) {
        std::snprintf(b, sizeof b, "%s%02x", s.empty() ? "" : " ", (unsigned char)bytes[i]);
        s += b;
    }
    return s;
}

const size_t events_at = 14 + 8; // header chunk, then "MTrk" and its length

} // namespace

// Chunk lengths from 2^31 up do not fit a 32-bit long; both builds read such
// a chunk on to the end of the input (so the end of track is not its last
// event).
TEST(LongWidth, HugeChunkLengthsReadToTheEnd)
{
    struct Case {
        unsigned long hdrlen, trklen;
        const char *out, *err;
    } cases[] = {
        {6, 0x80000000UL, "MFile 0 1 96\nMTrk\n0 On ch=1 n=60 v=64\n0 Meta 0x2f\n",
         "in.in: track 1, byte 30, tick 0: premature EOF\n"},
        {6, 0xFFFFFFFFUL, "MFile 0 1 96\nMTrk\n0 On ch=1 n=60 v=64\n0 Meta 0x2f\n",
         "in.in: track 1, byte 30, tick 0: premature EOF\n"},
        {0x80000000UL, 0, "MFile 0 1 96\n", "in.in: byte 30: premature EOF\n"},
    };
    for (const Case &c : cases) {
        Result r = dis("", one_track(cat({{0}, noteon, EOT}), c.hdrlen, c.trklen));
        EXPECT_EQ(r.status, 1) << c.hdrlen << " " << c.trklen;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.out);
    }
}

// A denominator exponent past the width of a long leaves no beat, so the
// time stamps fall back to absolute ticks in both builds.
TEST(LongWidth, HugeTimeSignatureExponentGivesAbsoluteTicks)
{
    for (int dd : {30, 31, 32, 40, 62, 63, 127}) {
        Bytes track = cat({{0, 0xFF, 0x58, 4, 4, (unsigned char)dd, 24, 8}, {0x60}, noteon, EOT});
        Result r = dis("-t", one_track(track));
        EXPECT_EQ(r.status, 0) << dd;
        EXPECT_NE(r.out.find("\n96 On ch=1 n=60 v=64\n96 Meta TrkEnd\n"), std::string::npos)
            << dd << "\n" << r.out;
    }
}

// Up to 2^31 - 1 ticks a track's time is the same everywhere; beyond, a
// 32-bit long wraps around and prints negative times.
TEST(LongWidth, TrackTimesBeyondLongWrapOnI386)
{
    Bytes eight, nine;
    for (int i = 0; i < 8; i++)
        eight = cat({eight, maxdelta, noteon});
    nine = cat({eight, maxdelta, noteon});

    Result r = dis("", one_track(cat({eight, EOT})));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\n2147483640 On ch=1 n=60 v=64\n"), std::string::npos) << r.out;

    r = dis("", one_track(cat({nine, EOT})));
    EXPECT_EQ(r.status, 0);
    const char *last = long32 ? "\n-1879048201 On ch=1 n=60 v=64\n" : "\n2415919095 On ch=1 n=60 v=64\n";
    EXPECT_NE(r.out.find(last), std::string::npos) << r.out;
}

// Numbers beyond a long are read as the nearest long: from 2^31 on i386,
// from 2^63 on x86-64. A tempo is then clamped to 24 bits alike on both; a
// key signature takes the low 8 bits of what was read.
TEST(LongWidth, NumbersBeyondLongAreTheNearestLong)
{
    struct Case {
        const char *record, *bytes64, *bytes32, *err;
    } cases[] = {
        {"Tempo 16777215", "ff 51 03 ff ff ff", "ff 51 03 ff ff ff", ""},
        {"Tempo 4294967297", "ff 51 03 ff ff ff", "ff 51 03 ff ff ff",
         "in.txt:3: Tempo must be between 0 and 16777215: 4294967297, 16777215 written\n"},
        {"KeySig 4294967297 major", "ff 59 02 01 00", "ff 59 02 ff 00",
         "in.txt:3: Key Sig must be between -7 and 7: found 4294967297\n"},
        {"KeySig 0x100000002 major", "ff 59 02 02 00", "ff 59 02 ff 00",
         "in.txt:3: Key Sig must be between -7 and 7: found 0x100000002\n"},
    };
    for (const Case &c : cases) {
        std::string mid;
        Result r = assemble(std::string("MFile 0 1 96\nMTrk\n0 ") + c.record + "\nTrkEnd\n", &mid);
        EXPECT_EQ(r.status, *c.err == '\0' ? 0 : 1) << c.record;
        EXPECT_EQ(r.err, c.err) << c.record;
        EXPECT_EQ(hex_text(mid, events_at), std::string("00 ") + (long32 ? c.bytes32 : c.bytes64) + " 00 ff 2f 00")
            << c.record;
    }
}

// A measure-form time is reckoned in a long too: past 2^31 - 1 ticks it
// does not fit on i386, where it is reported as too large and its record
// dropped; on x86-64 the same time is written, with the longest delta.
TEST(LongWidth, MeasureTimesBeyondLongAreTooLargeOnI386)
{
    std::string mid;
    // 5592405:1:0 is tick 2147483616, still inside 31 bits.
    Result r = assemble("MFile 0 1 96\nMTrk\n5592405:1:0 On ch=1 n=60 v=64\nTrkEnd\n", &mid);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "in.txt:3: Delta time above 268435455: written as 268435455: delta time 2147483616\n");

    r = assemble("MFile 0 1 96\nMTrk\n0 On ch=1 n=60 v=64\n5592406:1:0 On ch=1 n=60 v=64\nTrkEnd\n", &mid);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, long32 ? "in.txt:4: Time too large: 5592406:1:0\n"
                            : "in.txt:4: Delta time above 268435455: written as 268435455: delta time 2147484000\n");
}
