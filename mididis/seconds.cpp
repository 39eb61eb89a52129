// SPDX-License-Identifier: MIT
// mididis -e: each event's time in seconds from the start of the file, as a
// comment at the end of its line ("0 On ch=1 n=60 v=100 # 0.000000"), which
// midiasm skips, so the text still reads back to the same file.
//
// The time needs the tempo changes of the whole file, later tracks included,
// before the first line is printed: the input is read into memory, a first
// pass of the reader collects the tempo map, and the printing pass reads the
// same bytes through a stream over that memory, so that the printer's input
// and its reports work as for a file. A first pass that meets damage stops
// quietly with the tempo changes before it; the printing pass then reports
// the damage where it is, after the text before it, as without -e. In a
// format-2 file every track is a sequence of its own and follows only its
// own tempo changes. Memory for the input or the tempo map running out ends
// the run with "mididis: Out of memory".
#include "seconds.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "cmdline.h"
#include "midifile.h"
#include "mididis.h"
#include "outbuf.h"
#include "tempomap.h"

int seconds = 0;

static std::vector<unsigned char> Input; // lives for the run: the printer reads it
static size_t Pos = 0;
static int Format = 0;
static int Track = 0;            // tracks begun, in the pass under way
static std::vector<tempo_map> Maps; // one, or one per track of a format-2 file
static tempo_map Blank;          // the header's map before any change
static bool Timed = false;       // the division gives ticks a length

static int memgetc() { return Pos < Input.size() ? Input[Pos++] : -1; }

struct first_pass_end {};
static void pre_error(const char *msg)
{
    // A long event's buffer that cannot grow is no damage of the file, and
    // the printing pass would fail there too.
    if (std::strcmp(msg, Reader_no_memory) == 0)
        out_of_memory();
    throw first_pass_end();
}

static void pre_header(int format, int, int division)
{
    Format = format;
    Timed = tempomap_init(Blank, division);
    Maps.assign(1, Blank);
}

static void pre_track()
{
    Track++;
    if (Format == 2 && Track > 1)
        Maps.push_back(Blank);
}

static void pre_tempo(long tempo)
{
    if (!Maps.empty())
        tempomap_add(Maps.back(), (tm_u64)(unsigned long)Mf_currtime, (tm_u64)tempo);
}

// The input, whole, and the tempo map of the first pass; may throw
// std::bad_alloc.
static void first_pass(FILE *in)
{
    unsigned char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        Input.insert(Input.end(), buf, buf + n);
    if (std::ferror(in)) { // as filegetc() would report it
        file_error(Input_name, "", errno);
        std::exit(1);
    }

    Mf_getc = memgetc;
    Mf_error = pre_error;
    Mf_header = pre_header;
    Mf_starttrack = pre_track;
    Mf_tempo = pre_tempo;
    try {
        mfread();
    } catch (const first_pass_end &) {
    }
    for (tempo_map &m : Maps)
        tempomap_finish(m);
}

FILE *seconds_prepare(FILE *in)
{
    try {
        first_pass(in);
    } catch (const std::bad_alloc &) {
        out_of_memory();
    }
    Mf_getc = nullptr;
    Mf_error = nullptr;
    Mf_header = nullptr;
    Mf_starttrack = nullptr;
    Mf_tempo = nullptr;
    Track = 0;

    if (Input.empty())
        return in; // at its end already
    FILE *mem = fmemopen(Input.data(), Input.size(), "rb");
    if (mem == nullptr) {
        if (errno == ENOMEM)
            out_of_memory();
        file_error(Input_name, "", errno);
        std::exit(1);
    }
    std::fclose(in);
    return mem;
}

// Ends the event line just printed (the last byte in the output buffer is
// its newline) with the comment.
static void comment()
{
    if (!Timed || Olen == 0 || Obuf[Olen - 1] != '\n')
        return;
    const tempo_map &m = Maps[Format == 2 && Track >= 1 && (size_t)Track <= Maps.size() ? Track - 1 : 0];
    tm_u64 us = tempomap_us(m, (tm_u64)(unsigned long)Mf_currtime);
    Olen--;
    char *p = outroom(48);
    p += std::snprintf(p, 48, " # %llu.%06llu\n", us / 1000000, us % 1000000);
    outdone(p);
}

// Every event hook, wrapped: the printer's hook, then the comment. One
// wrapper per hook, told apart by I.
template <int I, typename... A> struct with_comment {
    static void (*print)(A...);
    static void call(A... a)
    {
        print(a...);
        comment();
    }
};
template <int I, typename... A> void (*with_comment<I, A...>::print)(A...) = nullptr;

template <int I, typename... A> static void wrap(void (*&hook)(A...))
{
    if (hook == nullptr)
        return;
    with_comment<I, A...>::print = hook;
    hook = with_comment<I, A...>::call;
}

static void counted_track()
{
    Track++;
    with_comment<0>::print();
}

void seconds_install()
{
    with_comment<0>::print = Mf_starttrack;
    if (Mf_starttrack != nullptr)
        Mf_starttrack = counted_track;
    wrap<1>(Mf_on);
    wrap<2>(Mf_off);
    wrap<3>(Mf_pressure);
    wrap<4>(Mf_parameter);
    wrap<5>(Mf_pitchbend);
    wrap<6>(Mf_program);
    wrap<7>(Mf_chanpressure);
    wrap<8>(Mf_sysex);
    wrap<9>(Mf_arbitrary);
    wrap<10>(Mf_metamisc);
    wrap<11>(Mf_seqnum);
    wrap<12>(Mf_eot);
    wrap<13>(Mf_smpte);
    wrap<14>(Mf_tempo);
    wrap<15>(Mf_timesig);
    wrap<16>(Mf_keysig);
    wrap<17>(Mf_sqspecific);
    wrap<18>(Mf_text);
}
