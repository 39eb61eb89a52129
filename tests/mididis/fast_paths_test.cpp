// SPDX-License-Identifier: MIT
// The printer's fast paths (block input, compiled line formats, stepped
// measure:beat:tick, the remembered signature) against its general paths:
// every file of the corpus folder, and damaged copies of each, printed under
// every option set both ways must give the same text and the same reports
// (their byte offsets too). Skipped when no corpus folder is set.
#include <gtest/gtest.h>

#include <algorithm>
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
    int fold, notes, times, wholefile, utf8, nomerge;
};

const Options Sets[] = {
    {"plain", false, 0, 0, 0, 0, 0, 1},  {"-t", false, 0, 0, 1, 0, 0, 1},
    {"-t -g", false, 0, 0, 1, 1, 0, 1},  {"-n -v", true, 0, 1, 0, 0, 0, 1},
    {"-u", false, 0, 0, 0, 0, 1, 1},     {"-F80", false, 80, 0, 0, 0, 0, 1},
    {"-m -t -n", false, 0, 1, 1, 0, 0, 0}, {"-v -t -g -f30", true, 30, 0, 1, 1, 0, 1},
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
    initfuncs();
    Mf_error = failed;
    Quit_hook = quit_here;
    Fast_paths = fast;
    Strict = 0;

    // The program's own readers of F, by blocks or by bytes.
    F = fmemopen(const_cast<char *>(file.data()), file.size(), "rb");
    Input_name = "in.mid";
    Mf_getc = filegetc;
    Mf_getblock = fast ? fileblock : nullptr;
    FILE *text = std::tmpfile(), *err = std::tmpfile();
    std::fflush(stdout);
    std::fflush(stderr);
    int saved_out = dup(fileno(stdout)), saved_err = dup(fileno(stderr));
    dup2(fileno(text), fileno(stdout));
    dup2(fileno(err), fileno(stderr));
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

} // namespace
