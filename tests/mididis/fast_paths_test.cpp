// SPDX-License-Identifier: MIT
// The printer's fast paths (block input, compiled line formats, stepped
// measure:beat:tick, the remembered signature; for -e the scan of the
// tempos, the forward cursor in the tempo map and the comment written in
// place) against its general paths: every file of the corpus folder, and
// damaged copies of each, printed under every option set both ways must give
// the same text and the same reports (their byte offsets too). With -e the
// fast run reads a regular file twice and the general one holds the input,
// as from a pipe. Skipped when no corpus folder is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "midifile.h"
#include "mididis.h"
#include "notation.h"
#include "outbuf.h"
#include "run.h"
#include "seconds.h"
#include "tempomap.h"

namespace {

std::jmp_buf Fail;

// The reader's fatal errors: reported as the program reports them, then the
// run stops here instead of ending the process.
void failed(const char *msg)
{
    error(msg);
    std::longjmp(Fail, 1);
}

void quit_here(int) { std::longjmp(Fail, 1); }

struct Options {
    const char *name;
    bool verbose;
    int fold, notes, times, wholefile, utf8, nomerge, seconds;
};

const Options Sets[] = {
    {"plain", false, 0, 0, 0, 0, 0, 1, 0},  {"-t", false, 0, 0, 1, 0, 0, 1, 0},
    {"-t -g", false, 0, 0, 1, 1, 0, 1, 0},  {"-n -v", true, 0, 1, 0, 0, 0, 1, 0},
    {"-u", false, 0, 0, 0, 0, 1, 1, 0},     {"-F80", false, 80, 0, 0, 0, 0, 1, 0},
    {"-m -t -n", false, 0, 1, 1, 0, 0, 0, 0}, {"-v -t -g -f30", true, 30, 0, 1, 1, 0, 1, 0},
    {"-e", false, 0, 0, 0, 0, 0, 1, 1},     {"-e -m -v -F30", true, 30, 0, 0, 0, 0, 0, 1},
    {"-e -t -g -n", false, 0, 1, 1, 1, 0, 1, 1},
};

// The text and the reports of `file` under `o`, by the fast or the general
// paths.
std::string print(const std::string &file, const Options &o, bool fast)
{
    verbose_formats(o.verbose);
    fold = o.fold;
    notes = o.notes;
    times = o.times;
    Wholefile = o.wholefile;
    utf8 = o.utf8;
    Mf_nomerge = o.nomerge;
    TrksToDo = 1;
    Trks = -1;
    TrkNr = 0;
    timebase_init(96);
    Fast_paths = fast;
    Strict = 0;
    Input_name = "in.mid";

    // The program's own readers of F, by blocks or by bytes. With -e the
    // fast run reads a file (twice), the general one a stream it holds.
    if (o.seconds && fast) {
        F = std::tmpfile();
        std::fwrite(file.data(), 1, file.size(), F);
        std::rewind(F);
    } else {
        F = fmemopen(const_cast<char *>(file.data()), file.size(), "rb");
    }
    FILE *text = std::tmpfile(), *err = std::tmpfile();
    std::fflush(stdout);
    std::fflush(stderr);
    int saved_out = dup(fileno(stdout)), saved_err = dup(fileno(stderr));
    dup2(fileno(text), fileno(stdout));
    dup2(fileno(err), fileno(stderr));
    seconds = o.seconds;
    if (seconds)
        F = seconds_prepare(F);
    initfuncs();
    Mf_error = failed;
    Quit_hook = quit_here;
    Mf_getc = filegetc;
    Mf_getblock = fast ? fileblock : nullptr;
    if (seconds)
        seconds_install();
    if (setjmp(Fail) == 0)
        mfread();
    outflush();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, fileno(stdout));
    dup2(saved_err, fileno(stderr));
    close(saved_out);
    close(saved_err);
    std::fclose(F);
    F = nullptr;
    Mf_getblock = nullptr;
    Fast_paths = 1;
    seconds = 0;

    std::string out = read_stream(text) + "\n[reports]\n" + read_stream(err);
    std::fclose(text);
    std::fclose(err);
    return out;
}

// A variable-length number as the file holds it.
std::string varlen(unsigned long v)
{
    std::string b(1, (char)(v & 0x7F));
    while (v >>= 7)
        b.insert(b.begin(), (char)(0x80 | (v & 0x7F)));
    return b;
}

// A format above 2 ends the process in the printer: such files are left out.
bool printable(const std::string &f)
{
    return !(f.size() >= 10 && f.compare(0, 4, "MThd") == 0 && (((unsigned char)f[8] << 8) | (unsigned char)f[9]) > 2);
}

// Damaged copies: bytes changed at spread-out places (status bytes, data
// bytes, lengths, time signatures), and the file cut short.
std::vector<std::string> mutants(const std::string &f)
{
    std::vector<std::string> m;
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < 6 && f.size() > 30; i++) {
        std::string c = f;
        for (int k = 0; k < 4; k++) {
            size_t at = 22 + next() % (c.size() - 22);
            static const unsigned char odd[] = {0x00, 0x7F, 0x80, 0xFF, 0x58, 0xF0, 0xF7, 0x90, 0x2F};
            c[at] = (char)(i % 2 ? odd[next() % sizeof odd] : (unsigned char)next());
        }
        m.push_back(c);
    }
    if (f.size() > 40)
        m.push_back(f.substr(0, f.size() / 2));
    return m;
}

TEST(FastPaths, CorpusAndDamagedCopiesPrintTheSameText)
{
    std::vector<std::string> files = files_in(MIDI_CORPUS_DIR);
    if (files.empty())
        GTEST_SKIP() << "no corpus folder (MIDI_CORPUS_DIR)";
    int compared = 0;
    for (const std::string &path : files) {
        std::string file = slurp(path);
        std::vector<std::string> inputs = mutants(file);
        inputs.insert(inputs.begin(), file);
        for (size_t i = 0; i < inputs.size(); i++) {
            if (!printable(inputs[i]))
                continue;
            for (const Options &o : Sets) {
                std::string fast = print(inputs[i], o, true), general = print(inputs[i], o, false);
                ASSERT_EQ(fast, general) << path << (i ? " damaged copy " + std::to_string(i) : "")
                                         << " with " << o.name;
                compared++;
            }
        }
    }
    std::printf("%d texts compared\n", compared);
}

// The inputs the fuzzer failed on (the option byte in front left out): times
// near the greatest tick and past it, among others.
TEST(FastPaths, FuzzRegressionsPrintTheSameText)
{
    std::vector<std::string> files = files_in(FUZZ_REGRESSIONS);
    ASSERT_FALSE(files.empty());
    for (const std::string &path : files) {
        std::string file = slurp(path).substr(1);
        if (!printable(file))
            continue;
        for (const Options &o : Sets)
            EXPECT_EQ(print(file, o, true), print(file, o, false)) << path << " with " << o.name;
    }
}

// Time signatures met out of tick order (a later track's before an earlier
// one's), odd ones among them, and times far apart: the remembered signature
// and the stepped time stamps against the general paths.
TEST(FastPaths, SignaturesOutOfOrderPrintTheSameText)
{
    auto track = [](const std::string &body) {
        std::string b = body + std::string("\x00\xff\x2f\x00", 4);
        size_t n = b.size();
        return std::string("MTrk") + (char)(n >> 24) + (char)(n >> 16) + (char)(n >> 8) + (char)n + b;
    };
    std::string first, second;
    static const unsigned char sigs[][2] = {{3, 2}, {5, 3}, {0, 2}, {7, 0}, {0x90, 2}, {4, 40}, {1, 1}};
    for (int i = 0; i < 60; i++) {
        const unsigned char *sg = sigs[i % 7];
        std::string sig = std::string("\xff\x58\x04", 3) + (char)sg[0] + (char)sg[1] + "\x18\x08";
        first += varlen(i == 0 ? 5000 : 37 * (i % 5)) + sig + varlen(i * 13 % 700) + "\x90\x3c\x40";
        second += varlen(i % 3 ? 11 : 400) + sig + varlen(i * 29 % 1000) + std::string("\x80\x3c\x00", 3);
    }
    std::string file = std::string("MThd\0\0\0\6\0\1\0\2\0\x60", 14) + track(first) + track(second);
    for (const Options &o : Sets)
        EXPECT_EQ(print(file, o, true), print(file, o, false)) << o.name;
}

// Channel messages of each kind with data bytes above 127 (the first, the
// second, both), also under running status: both paths print every one as
// read and report it at the same byte.
TEST(FastPaths, DataAbove127PrintTheSameText)
{
    static const unsigned char pairs[][2] = {{0xcc, 0x40}, {0x3c, 0xff}, {0x80, 0x80}, {0xff, 0x7f}};
    std::string body;
    int high = 0; // messages with a byte above 127: one report each
    for (unsigned char status : {0x80, 0x90, 0xa0, 0xb0, 0xe0, 0xc5, 0xdf})
        for (const auto &d : pairs) {
            bool two = status < 0xc0 || status >= 0xe0;
            body += varlen((unsigned)body.size() % 130) + (char)status + (char)d[0];
            if (two)
                body += (char)d[1];
            high += d[0] > 0x7f || (two && d[1] > 0x7f);
        }
    // Under running status only the second byte can be above 127.
    body += std::string("\x00\x93\x3c\x40\x05\x3d\xcc\x05\x3e\xff\x00\xff\x2f\x00", 14);
    high += 2;
    size_t n = body.size();
    std::string file = std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14) + "MTrk" + (char)(n >> 24) + (char)(n >> 16) +
                       (char)(n >> 8) + (char)n + body;
    for (const Options &o : Sets) {
        std::string fast = print(file, o, true);
        EXPECT_EQ(fast, print(file, o, false)) << o.name;
        size_t split = fast.find("\n[reports]\n");
        std::string text = fast.substr(0, split), reports = fast.substr(split + 11);
        int lines = 0; // channel lines: 28, and 3 under running status
        for (size_t at = 0; (at = text.find(" ch=", at)) != std::string::npos; at++)
            lines++;
        EXPECT_EQ(lines, 31) << o.name << "\n" << text;
        EXPECT_EQ(std::count(reports.begin(), reports.end(), '\n'), high) << o.name << "\n" << reports;
    }
}

// Steps of every size around one and two beats and a whole measure, under
// beats below, at and above the size the stamp tables hold, and measures of
// one beat and of 255.
TEST(FastPaths, StampsStepAcrossBeatsAndMeasuresAlike)
{
    static const int divisions[] = {1, 7, 96, 256, 257, 960, 32767};
    static const unsigned char sigs[][2] = {{4, 2}, {1, 0}, {255, 3}, {3, 1}, {2, 9}};
    for (int division : divisions) {
        std::string body;
        for (const auto &sg : sigs) {
            long beat = division * 4L >> sg[1];
            body += std::string("\x00\xff\x58\x04", 4) + (char)sg[0] + (char)sg[1] + "\x18\x08";
            const long steps[] = {0, beat - 1, 1, beat, beat + 1, 2 * beat - 1, 2 * beat, 2 * beat + 1, 1,
                                  beat * sg[0], beat * sg[0] - 1, beat / 2, beat / 2 + 1};
            unsigned x = 2463534242u;
            for (int round = 0; round < 3; round++) {
                for (long d : steps)
                    body += varlen((unsigned long)(d < 0 ? 0 : d)) + "\x90\x3c\x40";
                for (int i = 0; i < 40; i++) { // and steps of up to two beats at random
                    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                    body += varlen(x % (unsigned long)(2 * beat + 2)) + "\x90\x3c\x40";
                }
            }
        }
        body += std::string("\x00\xff\x2f\x00", 4);
        size_t n = body.size();
        std::string file = std::string("MThd\0\0\0\6\0\0\0\1", 12) + (char)(division >> 8) + (char)division +
                           "MTrk" + (char)(n >> 24) + (char)(n >> 16) + (char)(n >> 8) + (char)n + body;
        for (const Options &o : Sets)
            EXPECT_EQ(print(file, o, true), print(file, o, false)) << o.name << ", division " << division;
    }
}

// The cursor's times against the map's own look-up, bit for bit: maps of
// every kind of division with changes at random ticks (several at one tick,
// tempos beyond 24 bits, gaps past 2^32 ticks), and ticks asked for mostly
// in order, at and around the changes, back again, and near the greatest.
TEST(FastPaths, TempoCursorGivesTheMapsTimes)
{
    unsigned x = 2463534242u;
    auto rnd = [&x] {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        return x;
    };
    static const int divisions[] = {1, 3, 96, 480, 32767, 0xe728, 0xe30a, 0xe250, 0};
    int asked = 0;
    for (int division : divisions)
        for (int round = 0; round < 30; round++) {
            tempo_map m;
            tempomap_init(m, division);
            tm_u64 far = round % 3 == 0 ? 1ULL << 34 : 5000;
            for (int i = 0, n = (int)(rnd() % 40); i < n; i++) {
                tm_u64 tempo = i % 9 == 8 ? (tm_u64)rnd() << 20 : rnd() % (1 << 24);
                tempomap_add(m, (tm_u64)rnd() * rnd() % far, tempo);
            }
            tempomap_finish(m);
            tempo_cursor k;
            tempomap_cursor_start(k);
            tm_u64 tick = 0;
            for (int i = 0; i < 3000; i++) {
                unsigned r = rnd() % 100;
                if (r < 60)
                    tick += rnd() % 50;
                else if (r < 75)
                    tick += (tm_u64)rnd() * rnd() % far;
                else if (r < 88 && !m.changes.empty())
                    tick = m.changes[rnd() % m.changes.size()].tick + rnd() % 3 - 1;
                else if (r < 97)
                    tick = (tm_u64)rnd() * rnd() % (tick / 2 + 1);
                else
                    tick = ~0ULL - rnd() % 1000;
                ASSERT_EQ(tempomap_us_on(m, k, tick), tempomap_us(m, tick))
                    << "division " << division << ", round " << round << ", tick " << tick;
                asked++;
            }
        }
    std::printf("%d ticks asked\n", asked);
}

// A track chunk holding `body` and its end.
std::string chunk_of(const std::string &body)
{
    std::string b = body + std::string("\x00\xff\x2f\x00", 4);
    size_t n = b.size();
    return std::string("MTrk") + (char)(n >> 24) + (char)(n >> 16) + (char)(n >> 8) + (char)n + b;
}

std::string header_of(int format, int tracks, int division)
{
    return std::string("MThd\0\0\0\6\0", 9) + (char)format + '\0' + (char)tracks + (char)(division >> 8) +
           (char)division;
}

std::string tempo_of(unsigned long delta, unsigned tempo)
{
    return varlen(delta) + "\xff\x51\x03" + (char)(tempo >> 16) + (char)(tempo >> 8) + (char)tempo;
}

// The first event line of `text` (its last line, when folded) that does not
// end with a time in seconds; "" when every one does.
std::string uncommented(const std::string &text)
{
    std::string t = text.substr(0, text.find("\n[reports]\n"));
    for (size_t at = 0, end; at < t.size(); at = end + 1) {
        end = t.find('\n', at);
        if (end == std::string::npos)
            end = t.size();
        std::string line = t.substr(at, end - at);
        if (line.empty() || !(std::isdigit((unsigned char)line[0]) || line[0] == '\t') || line.back() == '\\')
            continue;
        size_t hash = line.rfind(" # "), dot = line.rfind('.');
        bool timed = hash != std::string::npos && dot > hash + 3 && line.size() - dot == 7 &&
                     line.find_first_not_of("0123456789.", hash + 3) == std::string::npos;
        if (!timed)
            return line;
    }
    return "";
}

// Files made for -e: tempo changes in several tracks and at one tick, format
// 2, SMPTE, times past 2^32 ticks and past the greatest tick, events across
// the scan's blocks, and what the scan leaves to the reader (a delta time of
// five bytes, a SysEx in packets, an event of 70000 bytes, a cut-off file):
// the fast paths print what the general ones do.
TEST(FastPaths, SecondsOfMadeFilesPrintTheSameText)
{
    unsigned x = 88172645u;
    auto rnd = [&x] {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        return x;
    };
    auto notes = [&](int n, bool texts) {
        std::string b;
        for (int i = 0; i < n; i++) {
            b += varlen(rnd() % 4 == 0 ? 0 : rnd() % 300);
            if (texts && i % 50 == 0) { // text of up to 3000 bytes: events across the blocks
                size_t len = rnd() % 3000;
                b += "\xff\x01" + varlen(len) + std::string(len, 'a');
            } else {
                b += i % 3 ? std::string("\x3c\x40") : std::string("\x91\x3c\x40"); // running status
            }
        }
        return std::string("\x00\x91\x30\x30", 4) + b;
    };
    auto tempos = [&](int n, unsigned spread) {
        std::string b;
        for (int i = 0; i < n; i++)
            b += tempo_of(i % 4 == 0 ? 0 : rnd() % spread, rnd() % (1 << 24));
        return b;
    };
    std::string far;
    for (int i = 0; i < 40; i++) // 2^28 - 1 ticks each: past 2^32 in one tempo
        far += std::string("\xff\xff\xff\x7f\x90\x3c\x40", 7);
    std::string wrap = std::string("\x00\xff\x51\x03\x07\xa1\x20\x60\x90\x3c\x40", 11) +
                       std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01\x90\x3d\x40", 13) + // back one tick
                       std::string("\x10\x90\x3e\x40", 4);
    std::string packets = std::string("\x00\xf0\x03\x43\x12\x00\x05\xf7\x02\x01\xf7", 11) + tempo_of(5, 250000) +
                          std::string("\x10\x90\x3c\x40", 4);
    std::string long_text = std::string("\x00\xff\x01", 3) + varlen(70000) + std::string(70000, 'b') + tempo_of(7, 300000);
    const struct {
        const char *name;
        std::string file;
    } files[] = {
        {"format 1, tempos in two tracks",
         header_of(1, 3, 384) + chunk_of(tempos(300, 2000)) + chunk_of(notes(4000, true)) + chunk_of(tempos(50, 20000))},
        {"format 2", header_of(2, 3, 96) + chunk_of(tempos(20, 500) + notes(500, false)) +
                         chunk_of(notes(300, false) + tempos(20, 300)) + chunk_of(notes(200, false))},
        {"SMPTE 25/40", header_of(1, 2, 0xe728) + chunk_of(tempos(30, 500)) + chunk_of(notes(800, false))},
        {"SMPTE 29/10", header_of(0, 1, 0xe30a) + chunk_of(tempos(10, 500) + notes(800, false))},
        {"division 1", header_of(0, 1, 1) + chunk_of(tempos(30, 50) + notes(300, false))},
        {"division 32767", header_of(1, 2, 32767) + chunk_of(tempos(30, 90000)) + chunk_of(notes(600, false))},
        {"past 2^32 ticks", header_of(1, 2, 96) + chunk_of(tempo_of(0, 1)) + chunk_of(far)},
        {"past the greatest tick", header_of(1, 2, 96) + chunk_of(wrap) + chunk_of(tempo_of(0x60, 123456))},
        {"SysEx in packets", header_of(1, 2, 96) + chunk_of(packets) + chunk_of(notes(100, false))},
        {"an event of 70000 bytes", header_of(1, 2, 96) + chunk_of(long_text) + chunk_of(notes(100, false))},
    };
    for (const auto &f : files) {
        std::vector<std::string> inputs = {f.file, f.file.substr(0, f.file.size() * 2 / 3)};
        for (size_t i = 0; i < inputs.size(); i++)
            for (const Options &o : Sets) {
                std::string fast = print(inputs[i], o, true);
                ASSERT_EQ(fast, print(inputs[i], o, false)) << f.name << (i ? ", cut off" : "") << " with " << o.name;
                if (o.seconds) {
                    EXPECT_EQ(uncommented(fast), "") << f.name << (i ? ", cut off" : "") << " with " << o.name;
                }
            }
    }
}

} // namespace
