// SPDX-License-Identifier: MIT
// mididis -e: each event's time in seconds from the start of the file, as a
// comment at the end of its line ("0 On ch=1 n=60 v=100 # 0.000000"), which
// midiasm skips, so the text still reads back to the same file.
//
// The time needs the tempo changes of the whole file, later tracks included,
// before the first line is printed, so a first pass collects the tempo map
// and the printing pass reads the input again. A regular file is read twice,
// from where it stood at the start, so that memory stays as without -e; any
// other input (a pipe, a terminal) is read into memory first, and the
// printing pass reads the same bytes through a stream over that memory, so
// that the printer's input and its reports work as for a file. The first
// pass is the reader, hearing only the header, the track starts and the
// tempo changes; on the fast path a scan of the chunks stands in for it on
// an input plainly well formed, and hands anything else to the reader. A
// first pass that meets damage stops quietly with the tempo changes before
// it; the printing pass then reports the damage where it is, after the text
// before it, as without -e. In a format-2 file every track is a sequence of
// its own and follows only its own tempo changes. Memory for the input or
// the tempo map running out ends the run with "mididis: Out of memory".
//
// On the fast path the comment is written in place, from a cursor in the
// tempo map that moves forward with the track's ticks, and the channel
// lines, most of any file, get it from the printer's own line writer; the
// general path looks every time up in the whole map and prints with printf.
#include "seconds.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "cmdline.h"
#include "midifile.h"
#include "mididis.h"
#include "notation.h"
#include "outbuf.h"
#include "portable.h"
#include "tempomap.h"

int seconds = 0;

static std::vector<unsigned char> Input; // an input held: the printer reads it for the run
static size_t Pos = 0;
static int Format = 0;
static int Track = 0;            // tracks begun, in the pass under way
static std::vector<tempo_map> Maps; // one, or one per track of a format-2 file
static tempo_map Blank;          // the header's map before any change
static bool Timed = false;       // the division gives ticks a length
const int COMMENT_MAX = 48;      // " # ", 20 digits, the dot, 6 decimals, and room for whole moves
static tempo_cursor Cursor;      // the track's place in its map, on the fast path
static const tempo_map *Map;     // the track's map
// The fast path's comment of the last tick, for the events that share it
// (a chord's notes, a controller with its note).
static struct {
    bool valid;
    tm_u64 tick;
    int len;
    char text[32]; // " # " to the newline: 31 bytes at most
} Last;
// 0-999 in digits: without leading zeros (`d`, `len` of them) and as three
// (`d3`); each a move of four bytes.
struct Digits {
    char d[4], d3[4];
    int len;
};
static Digits Lead[1000]; // made by seconds_install()

static void make_digits()
{
    for (int i = 0; i < 1000; i++) {
        char three[3] = {(char)('0' + i / 100), (char)('0' + i / 10 % 10), (char)('0' + i % 10)};
        int len = i >= 100 ? 3 : i >= 10 ? 2 : 1;
        std::memcpy(Lead[i].d3, three, 3);
        std::memcpy(Lead[i].d, three + 3 - len, (size_t)len);
        Lead[i].len = len;
    }
}

static size_t memblock(unsigned char *buf, size_t size)
{
    size_t n = std::min(size, Input.size() - Pos);
    if (n > 0) // an empty input has no bytes to point to
        std::memcpy(buf, Input.data() + Pos, n);
    Pos += n;
    return n;
}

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

static void tempo_at(unsigned long tick, long tempo)
{
    if (!Maps.empty())
        tempomap_add(Maps.back(), (tm_u64)tick, (tm_u64)tempo);
}

static void pre_tempo(long tempo) { tempo_at((unsigned long)Mf_currtime, tempo); }

// Every reader hook but the input's: none, or the first pass's.
static void first_pass_hooks(bool on)
{
    Mf_error = on ? pre_error : nullptr;
    Mf_header = on ? pre_header : nullptr;
    Mf_starttrack = on ? pre_track : nullptr;
    Mf_tempo = on ? pre_tempo : nullptr;
    Mf_endtrack = nullptr;
    Mf_on = Mf_off = Mf_pressure = Mf_parameter = Mf_pitchbend = nullptr;
    Mf_program = Mf_chanpressure = nullptr;
    Mf_sysex = Mf_arbitrary = Mf_sqspecific = nullptr;
    Mf_metamisc = nullptr;
    Mf_text = nullptr;
    Mf_seqnum = nullptr;
    Mf_eot = nullptr;
    Mf_smpte = nullptr;
    Mf_timesig = nullptr;
    Mf_keysig = nullptr;
    Mf_warning = nullptr;
}

/* ------------------------------------------------ the scan of the tempos */

// The first pass's fast path: a scan that steps over the events of the
// chunks and keeps the tempo changes, for an input that the reader would
// read to its end without a report or a warning. At the first thing that it
// does not take for plainly well formed (damage, a number of more than four
// bytes, a SysEx continued in packets, an event of more than
// SCAN_EVENT_MAX bytes, the input ending inside a chunk, bytes that are no
// chunk) it gives up, and the reader's own pass reads the input instead:
// what the file means stays the reader's. It takes its bytes through the
// reader's block hook, which meets the input's end and failures alike.
const long SCAN_EVENT_MAX = 1 << 16; // longer ones are for the reader, which holds them
static unsigned char Scan_buf[1 << 16];
static const unsigned char *Scan_next, *Scan_end;
static long long Scan_base; // offset in the input of Scan_buf[0]

// Data bytes of a channel message by the status byte's high nibble.
static const int Scan_data[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 1, 1, 2, 0};

static int scan_refill()
{
    Scan_base += Scan_end - Scan_buf;
    size_t n = (*Mf_getblock)(Scan_buf, sizeof Scan_buf);
    Scan_next = Scan_buf;
    Scan_end = Scan_buf + n;
    return n == 0 ? -1 : *Scan_next++;
}

static inline int scan_byte() { return Scan_next < Scan_end ? *Scan_next++ : scan_refill(); }

static inline long long scan_offset() { return Scan_base + (Scan_next - Scan_buf); }

static bool scan_skip(long long n)
{
    while (n > Scan_end - Scan_next) {
        n -= Scan_end - Scan_next;
        Scan_next = Scan_end;
        if (scan_refill() < 0)
            return false;
        Scan_next--; // the byte scan_refill() took is one of the n
    }
    Scan_next += n;
    return true;
}

// A variable-length number of at most four bytes; -1 for any other.
static inline long scan_number()
{
    int c = scan_byte();
    long v = c & 0x7f;
    for (int bytes = 1; c & 0x80; bytes++) {
        if (bytes == 4 || (c = scan_byte()) < 0)
            return -1;
        v = (v << 7) | (c & 0x7f);
    }
    return c < 0 ? -1 : v;
}

// A 32-bit field as the reader reads it, or -1 at the input's end.
static long long scan_bytes(int n)
{
    long long v = 0;
    for (int i = 0; i < n; i++) {
        int c = scan_byte();
        if (c < 0)
            return -1;
        v = v << 8 | c;
    }
    return v;
}

// The events of a track chunk of `length` bytes; false where the scan gives up.
static bool scan_track(long long length)
{
    long long end = scan_offset() + length;
    unsigned long tick = 0; // as the reader adds the delta times
    int status = 0;         // running status; 0 = none yet
    while (scan_offset() < end) {
        // Channel messages that lie whole in the block and the chunk, from a
        // local pointer, with no check of either's end inside them (7 bytes
        // at most: a delta time of 4, a status and 2 data bytes).
        const unsigned char *p = Scan_next;
        long long room = std::min((long long)(Scan_end - p), end - scan_offset());
        const unsigned char *stop = room > 7 ? p + (room - 7) : p;
        while (p < stop) {
            const unsigned char *q = p;
            unsigned c = *q++;
            unsigned long delta = c & 0x7f;
            for (int bytes = 1; c & 0x80; bytes++) {
                if (bytes == 4)
                    return false;
                c = *q++;
                delta = delta << 7 | (c & 0x7f);
            }
            c = *q;
            int st = c >= 0x80 ? (int)c : status;
            if (c >= 0xf0 || st == 0)
                break; // the careful way, from p
            status = st;
            p = q + 3 - ((st & 0xe0) == 0xc0) - (c < 0x80); // 0xc0-0xdf: one data byte
            tick += delta;
        }
        Scan_next = p;
        if (scan_offset() >= end)
            break;
        // One event, byte by byte.
        long delta = scan_number();
        int c = scan_byte();
        if (delta < 0 || c < 0)
            return false;
        tick += (unsigned long)delta;
        if (c < 0xf0) {
            if (c >= 0x80)
                status = c;
            else if (status == 0)
                return false;
            // Running status: this byte was the first data byte.
            if (!scan_skip(Scan_data[status >> 4] - (c < 0x80 ? 1 : 0)))
                return false;
            continue;
        }
        int type = c == 0xff ? scan_byte() : 0;
        long n = scan_number();
        if (type < 0 || n < 0 || n > SCAN_EVENT_MAX)
            return false;
        if (c == 0xff && type == 0x51 && n == 3) {
            long long tempo = scan_bytes(3);
            if (tempo < 0)
                return false;
            tempo_at(tick, (long)tempo);
        } else if (c == 0xf0 && Mf_nomerge) { // one packet, ending in F7, or the reader's
            if (n == 0 || !scan_skip(n - 1) || scan_byte() != 0xf7)
                return false;
        } else if (c != 0xff && c != 0xf0 && c != 0xf7) {
            return false;
        } else if (!scan_skip(n)) {
            return false;
        }
    }
    return scan_offset() == end; // no event ran on past the chunk
}

// The header and every chunk after it, to the input's end.
static bool scan_tempos()
{
    Scan_next = Scan_end = Scan_buf;
    Scan_base = 0;
    int c = scan_byte();
    if (c < 0)
        return true; // nothing: no header, no tracks
    if (c != 'M' || scan_bytes(3) != 0x546864) // "Thd"
        return false;
    long long length = scan_bytes(4), format = scan_bytes(2), ntrks = scan_bytes(2), division = scan_bytes(2);
    if (length < 6 || format < 0 || ntrks < 0 || division < 0)
        return false;
    pre_header((int)format, (int)ntrks, (int)division);
    if (!scan_skip(length - 6))
        return false;
    while ((c = scan_byte()) >= 0) {
        if (c != 'M' || scan_bytes(3) != 0x54726b) // "Trk"
            return false;
        if ((length = scan_bytes(4)) < 0)
            return false;
        pre_track();
        if (!scan_track(length))
            return false;
    }
    return true;
}

/* ------------------------------------------------------------ first pass */

// The tempo map: from the scan, or from the reader when the scan gives up
// or on the general path, through the input hooks; `restart` takes the
// input back to its start. May throw std::bad_alloc.
static void first_pass(void (*restart)())
{
    if (Fast_paths && scan_tempos()) {
        for (tempo_map &m : Maps)
            tempomap_finish(m);
        return;
    }
    if (Fast_paths) { // the scan gave up: the reader from the start
        restart();
        Format = Track = 0;
        Maps.clear();
        Timed = false;
    }
    first_pass_hooks(true);
    try {
        mfread();
    } catch (const first_pass_end &) {
    }
    for (tempo_map &m : Maps)
        tempomap_finish(m);
}

// The input, whole; may throw std::bad_alloc.
static void hold(FILE *in)
{
    unsigned char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        Input.insert(Input.end(), buf, buf + n);
    if (std::ferror(in)) { // as fileblock() would report it
        file_error(Input_name, "", errno);
        std::exit(1);
    }
}

// A regular file can be read again from `*start`, where it stands now.
static bool rereadable(FILE *in, off_t *start)
{
    struct stat st;
    int fd = fileno(in);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *start = ftello(in);
    return *start >= 0;
}

static off_t Start = 0; // where a regular file stood at the start

static void rewind_file()
{
    if (fseeko(F, Start, SEEK_SET) != 0) {
        file_error(Input_name, "", errno);
        std::exit(1);
    }
}

static void rewind_held() { Pos = 0; }

FILE *seconds_prepare(FILE *in)
{
    Input.clear();
    Pos = 0;
    Format = Track = 0;
    Maps.clear();
    Timed = false;
    tempomap_cursor_start(Cursor);
    Last.valid = false;
    Start = 0;
    bool again = rereadable(in, &Start);
    try {
        if (again) {
            F = in; // read by the printer's own reader of F
            Mf_getc = filegetc;
            Mf_getblock = fileblock;
            first_pass(rewind_file);
        } else {
            hold(in);
            Mf_getc = nullptr;
            Mf_getblock = memblock;
            first_pass(rewind_held);
        }
    } catch (const std::bad_alloc &) {
        out_of_memory();
    }
    Mf_getc = nullptr;
    Mf_getblock = nullptr;
    first_pass_hooks(false);
    Track = 0;

    if (again) {
        rewind_file();
        return in;
    }
    if (Input.empty())
        return in; // at its end already
    FILE *mem = memory_stream(Input.data(), Input.size());
    if (mem == nullptr) {
        if (errno == ENOMEM)
            out_of_memory();
        file_error(Input_name, "", errno);
        std::exit(1);
    }
    std::fclose(in);
    return mem;
}

// The map of the track in hand.
static const tempo_map &track_map()
{
    return Maps[Format == 2 && Track >= 1 && (size_t)Track <= Maps.size() ? Track - 1 : 0];
}

// The fast path: writes the comment at p, where the event line's newline
// stood (room for COMMENT_MAX bytes), and returns its end, after its own
// newline.
static inline char *stamp(char *p)
{
    tm_u64 tick = (tm_u64)(unsigned long)Mf_currtime;
    if (Last.valid && tick == Last.tick) {
        std::memcpy(p, Last.text, sizeof Last.text);
        return p + Last.len;
    }
    tm_u64 us = tempomap_us_on(*Map, Cursor, tick);
    tm_u64 whole = us / 1000000;
    unsigned f = (unsigned)(us - whole * 1000000), fhi = f / 1000, flo = f - fhi * 1000;
    // Written to the line and to Last alike, in moves of four bytes from the
    // table, branching only on the size of the whole seconds, which seldom
    // changes: Last read back at once would wait for its bytes to be stored.
    char *t = Last.text;
    std::memcpy(p, " # ", 3);
    std::memcpy(t, " # ", 3);
    int n = 3;
    uint32_t d; // four bytes of digits, moved to both
    if (whole < 1000000) { // up to three digits, then three more
        unsigned w = (unsigned)whole, whi = w / 1000, wlo = w - whi * 1000;
        const Digits &first = Lead[whi != 0 ? whi : wlo];
        std::memcpy(&d, first.d, 4);
        std::memcpy(p + n, &d, 4);
        std::memcpy(t + n, &d, 4);
        n += first.len;
        if (whi != 0) {
            std::memcpy(&d, Lead[wlo].d3, 4);
            std::memcpy(p + n, &d, 4);
            std::memcpy(t + n, &d, 4);
            n += 3;
        }
    } else {
        n = (int)(put_decimal(p + n, whole) - p);
        std::memcpy(t, p, (size_t)n);
    }
    uint32_t hi, lo;
    std::memcpy(&hi, Lead[fhi].d3, 4);
    std::memcpy(&lo, Lead[flo].d3, 4);
    p[n] = t[n] = '.';
    std::memcpy(p + n + 1, &hi, 4);
    std::memcpy(t + n + 1, &hi, 4);
    std::memcpy(p + n + 4, &lo, 4);
    std::memcpy(t + n + 4, &lo, 4);
    p[n + 7] = t[n + 7] = '\n';
    Last.len = n + 8;
    Last.tick = tick;
    Last.valid = true;
    return p + n + 8;
}

// Ends the event line just printed (the last byte in the output buffer is
// its newline) with the comment.
static void comment()
{
    if (Olen == 0 || Obuf[Olen - 1] != '\n')
        return;
    Olen--;
    char *p = outroom(COMMENT_MAX);
    if (!Fast_paths) { // a search of the whole map, and printf
        tm_u64 us = tempomap_us(track_map(), (tm_u64)(unsigned long)Mf_currtime);
        outdone(p + std::snprintf(p, COMMENT_MAX, " # %llu.%06llu\n", us / 1000000, us % 1000000));
        return;
    }
    outdone(stamp(p));
}

// The same for a channel line of the fast path, ending at e, with no call
// through a wrapper.
static char *chanline_comment(char *e)
{
    if (e[-1] != '\n')
        return e;
    if (outleft(e - 1) < (size_t)COMMENT_MAX) { // the line goes out first
        outdone(e - 1);
        return stamp(outroom(COMMENT_MAX));
    }
    return stamp(e - 1);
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
    tempomap_cursor_start(Cursor); // a track's times begin at 0
    Map = &track_map();
    Last.valid = false; // and in format 2 follow another map
    with_comment<0>::print();
}

void seconds_install()
{
    Chanline_end = nullptr;
    if (!Timed)
        return; // ticks of no length: no comments
    make_digits();
    with_comment<0>::print = Mf_starttrack;
    if (Mf_starttrack != nullptr)
        Mf_starttrack = counted_track;
    if (chanlines_fast()) { // the commonest lines end with the comment in place
        Chanline_end = chanline_comment;
    } else {
        wrap<1>(Mf_on);
        wrap<2>(Mf_off);
        wrap<3>(Mf_pressure);
        wrap<4>(Mf_parameter);
        wrap<5>(Mf_pitchbend);
        wrap<6>(Mf_program);
        wrap<7>(Mf_chanpressure);
    }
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
