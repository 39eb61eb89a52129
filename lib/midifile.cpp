// SPDX-License-Identifier: MIT
// Standard MIDI File reader and writer for the two converter programs.
//
// The reader pulls the file one byte at a time through Mf_getc (so it works on
// pipes; a block hook makes it ask for blocks instead) and reports every chunk
// and event through the hook table; the writer emits every byte through
// Mf_putc and seeks back once per track chunk to fill in its length; on a
// stream that cannot seek (a pipe, a terminal) or that appends whatever the
// position (O_APPEND), it holds each track's bytes in memory until the length
// is known, so both give the same bytes. With the library's own stream writer
// every track is held and written with one call. All state is process-wide,
// one file at a time; every fatal condition ends the process through
// mferror().
#include "midifile.h"

#include <fcntl.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Hook table, in storage order.
int Fast_paths = 1;
int (*Mf_getc)() = nullptr;
void (*Mf_error)(const char *) = nullptr;
void (*Mf_header)(int, int, int) = nullptr;
void (*Mf_starttrack)() = nullptr;
void (*Mf_endtrack)() = nullptr;
void (*Mf_on)(int, int, int) = nullptr;
void (*Mf_off)(int, int, int) = nullptr;
void (*Mf_pressure)(int, int, int) = nullptr;
void (*Mf_parameter)(int, int, int) = nullptr;
void (*Mf_pitchbend)(int, int, int) = nullptr;
void (*Mf_program)(int, int) = nullptr;
void (*Mf_chanpressure)(int, int) = nullptr;
void (*Mf_sysex)(int, char *) = nullptr;
void (*Mf_arbitrary)(int, char *) = nullptr;
void (*Mf_metamisc)(int, int, char *) = nullptr;
void (*Mf_seqnum)(int) = nullptr;
void (*Mf_eot)() = nullptr;
void (*Mf_smpte)(int, int, int, int, int) = nullptr;
void (*Mf_tempo)(long) = nullptr;
void (*Mf_timesig)(int, int, int, int) = nullptr;
void (*Mf_keysig)(int, int) = nullptr;
void (*Mf_sqspecific)(int, char *) = nullptr;
void (*Mf_text)(int, int, char *) = nullptr;
int (*Mf_putc)(unsigned char) = nullptr;
int (*Mf_wtrack)(int) = nullptr;
int (*Mf_wtempotrack)(int) = nullptr;
void (*Mf_warning)(const char *) = nullptr;

int Mf_nomerge = 0;
long Mf_currtime = 0;
int Mf_RunStat = 0;

void mferror(const char *msg)
{
    if (Mf_error != nullptr)
        (*Mf_error)(msg);
    std::exit(1);
}

/* ---------------------------------------------------------------- reader */

static long Mf_toberead = 0;

// Message buffer for meta and system-exclusive data; lives for the run.
static char *Msgbuff = nullptr;
static int Msgsize = 0;
static int Msgindex = 0;

// Data bytes of a channel message by the status byte's high nibble.
static const int chantype[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 1, 1, 2, 0};

static void biggermsg()
{
    // Grow by 128 bytes or by half the capacity, whichever is more, so that a
    // huge message is copied a bounded number of times in all.
    long step = Msgsize / 2 > 128 ? (Msgsize / 2 + 127) / 128 * 128 : 128;
    long newsize = (long)Msgsize + step;
    if (newsize > 0x7FFFFF80L)
        mferror("malloc error!");
    char *newmess = (char *)std::malloc((size_t)newsize);
    if (newmess == nullptr)
        mferror("malloc error!");
    if (Msgbuff != nullptr) {
        std::memcpy(newmess, Msgbuff, (size_t)Msgsize);
        std::free(Msgbuff);
    }
    Msgbuff = newmess;
    Msgsize = (int)newsize;
}

static void msginit() { Msgindex = 0; }

static void msgadd(int c)
{
    if (Msgindex >= Msgsize)
        biggermsg();
    Msgbuff[Msgindex++] = (char)c;
}

static char *msg() { return Msgbuff; }
static int msgleng() { return Msgindex; }

// Input. With a block hook (Mf_getblock) the reader takes its bytes from
// blocks it asks for when the last one is used up: the same bytes, without a
// call per byte. Otherwise Mf_getc is called for each byte.
size_t (*Mf_getblock)(unsigned char *buf, size_t size) = nullptr;

static unsigned char Inbuf[1 << 16];
static const unsigned char *In_next = Inbuf, *In_end = Inbuf;
static long In_got = 0; // bytes the hooks have handed over in this read

static int refill()
{
    if (Mf_getblock == nullptr) {
        int c = (*Mf_getc)();
        if (c != -1)
            In_got++;
        return c;
    }
    size_t n = (*Mf_getblock)(Inbuf, sizeof Inbuf);
    if (n == 0)
        return -1;
    In_got += (long)n;
    In_next = Inbuf;
    In_end = Inbuf + n;
    return *In_next++;
}

long mf_bytes_taken() { return In_got - (long)(In_end - In_next); }

static inline int nextbyte() { return In_next < In_end ? *In_next++ : refill(); }

static inline int egetc()
{
    int c = nextbyte();
    if (c == -1)
        mferror("premature EOF");
    Mf_toberead--;
    return c;
}

// Matches a four-character chunk tag with uncounted reads; -1 at end of input.
static int readmt(const char *s)
{
    int c = 0;
    for (int n = 0; n < 4; n++) {
        c = nextbyte();
        if (c == -1)
            return -1;
        if (c != s[n]) {
            char buff[32];
            std::strcpy(buff, "expecting ");
            std::strcat(buff, s);
            mferror(buff);
        }
    }
    return c;
}

static long to32bit(int c1, int c2, int c3, int c4)
{
    unsigned long value = (unsigned long)(c1 & 0xff);
    value = (value << 8) + (unsigned long)(c2 & 0xff);
    value = (value << 8) + (unsigned long)(c3 & 0xff);
    value = (value << 8) + (unsigned long)(c4 & 0xff);
    // A 32-bit long cannot hold lengths from 2^31 up; the nearest long makes
    // such a chunk read on to the end of the input, as with a wider long.
    return value > (unsigned long)LONG_MAX ? LONG_MAX : (long)value;
}

static int to16bit(int c1, int c2) { return ((c1 & 0xff) << 8) + (c2 & 0xff); }

static long read32bit()
{
    int c1 = egetc();
    int c2 = egetc();
    int c3 = egetc();
    int c4 = egetc();
    return to32bit(c1, c2, c3, c4);
}

static int read16bit()
{
    int c1 = egetc();
    int c2 = egetc();
    return to16bit(c1, c2);
}

// Unsigned arithmetic: bits shifted out of the top are simply lost. A
// number of more than 4 bytes, which no file may hold, is read all the same
// and marked in Varinum_long for the caller to report.
static bool Varinum_long = false;

static long readvarinum()
{
    int c = egetc();
    unsigned long value = (unsigned long)c;
    int bytes = 1;
    if (c & 0x80) {
        value &= 0x7f;
        do {
            c = egetc();
            value = (value << 7) + (unsigned long)(c & 0x7f);
            bytes++;
        } while (c & 0x80);
    }
    Varinum_long = bytes > 4;
    return (long)value;
}

// Reports a variable-length number too long, once it is read and, for a
// delta time, added to Mf_currtime.
static void check_varinum()
{
    if (Varinum_long && Mf_warning != nullptr)
        (*Mf_warning)("variable-length number of more than 4 bytes");
    Varinum_long = false;
}

static void readheader()
{
    if (readmt("MThd") == -1)
        return;
    Mf_toberead = read32bit();
    int format = read16bit();
    int ntrks = read16bit();
    int division = read16bit();
    if (Mf_header != nullptr)
        (*Mf_header)(format, ntrks, division);
    while (Mf_toberead > 0)
        (void)egetc();
}

static void chanmessage(int status, int c1, int c2)
{
    int chan = status & 0xf;
    switch (status & 0xf0) {
    case 0x80:
        if (Mf_off != nullptr)
            (*Mf_off)(chan, c1, c2);
        break;
    case 0x90:
        if (Mf_on != nullptr)
            (*Mf_on)(chan, c1, c2);
        break;
    case 0xa0:
        if (Mf_pressure != nullptr)
            (*Mf_pressure)(chan, c1, c2);
        break;
    case 0xb0:
        if (Mf_parameter != nullptr)
            (*Mf_parameter)(chan, c1, c2);
        break;
    case 0xe0:
        if (Mf_pitchbend != nullptr)
            (*Mf_pitchbend)(chan, c1, c2);
        break;
    case 0xc0:
        if (Mf_program != nullptr)
            (*Mf_program)(chan, c1);
        break;
    case 0xd0:
        if (Mf_chanpressure != nullptr)
            (*Mf_chanpressure)(chan, c1);
        break;
    }
}

// Data bytes of the meta events that have a fixed size; -1 for the others.
static int meta_size(int type)
{
    switch (type) {
    case 0x00: return 2;
    case 0x2f: return 0;
    case 0x51: return 3;
    case 0x54: return 5;
    case 0x58: return 4;
    case 0x59: return 2;
    default: return -1;
    }
}

// `last`: the event ends the track chunk.
static void metaevent(int type, bool last)
{
    int leng = msgleng();
    char *m = msg();
    // A fixed-size event of another size, or an end of track before the
    // chunk's end, is not what its hook stands for: it goes to Mf_metamisc
    // with its bytes as they are.
    int size = meta_size(type);
    if ((size >= 0 && leng != size) || (type == 0x2f && !last)) {
        if (Mf_metamisc != nullptr)
            (*Mf_metamisc)(type, leng, m);
        return;
    }
    // Fixed-size events take their values from the event's own bytes only; a
    // short event has its missing values read as 0.
    int b[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 5 && i < leng; i++)
        b[i] = (signed char)m[i];

    switch (type) {
    case 0x00:
        if (Mf_seqnum != nullptr)
            (*Mf_seqnum)(to16bit(b[0], b[1]));
        break;
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05:
    case 0x06: case 0x07: case 0x08: case 0x09: case 0x0a:
    case 0x0b: case 0x0c: case 0x0d: case 0x0e: case 0x0f:
        if (Mf_text != nullptr)
            (*Mf_text)(type, leng, m);
        break;
    case 0x2f:
        if (Mf_eot != nullptr)
            (*Mf_eot)();
        break;
    case 0x51:
        if (Mf_tempo != nullptr)
            (*Mf_tempo)(to32bit(0, b[0], b[1], b[2]));
        break;
    case 0x54:
        if (Mf_smpte != nullptr)
            (*Mf_smpte)(b[0], b[1], b[2], b[3], b[4]);
        break;
    case 0x58:
        if (Mf_timesig != nullptr)
            (*Mf_timesig)(b[0], b[1], b[2], b[3]);
        break;
    case 0x59:
        if (Mf_keysig != nullptr)
            (*Mf_keysig)(b[0], b[1]);
        break;
    case 0x7f:
        if (Mf_sqspecific != nullptr)
            (*Mf_sqspecific)(leng, m);
        break;
    default:
        if (Mf_metamisc != nullptr)
            (*Mf_metamisc)(type, leng, m);
    }
}

static void sysex()
{
    if (Mf_sysex != nullptr)
        (*Mf_sysex)(msgleng(), msg());
}

[[noreturn]] static void badbyte(int c)
{
    char buff[32];
    std::snprintf(buff, sizeof buff, "unexpected byte: 0x%02x", c);
    mferror(buff);
}

// Reads `lookfor` bytes of event data into the message buffer. Counted up
// rather than down to a target, so that no length can overflow the count.
static void readdata(long lookfor)
{
    for (long n = 0; n < lookfor; n++)
        msgadd(egetc());
}

static int readtrack()
{
    if (readmt("MTrk") == -1)
        return 0;

    Mf_toberead = read32bit();
    Mf_currtime = 0;
    int status = 0;     // running status; 0 = none yet
    int sysexcontinue = 0;
    if (Mf_starttrack != nullptr)
        (*Mf_starttrack)();

    while (Mf_toberead > 0) {
        Mf_currtime = (long)((unsigned long)Mf_currtime + (unsigned long)readvarinum());
        check_varinum();
        int c = egetc();

        if (sysexcontinue && c != 0xf7)
            mferror("didn't find expected continuation of a sysex");

        int running = 0;
        if ((c & 0x80) == 0) {
            if (status == 0)
                mferror("unexpected running status");
            running = 1;
        } else if (c < 0xf0) {
            status = c;
        }

        int needed = chantype[((running ? status : c) >> 4) & 0xf];
        if (needed) {
            int c1 = running ? c : egetc();
            int c2 = needed > 1 ? egetc() : 0;
            chanmessage(status, c1, c2);
            continue;
        }

        long lookfor;
        switch (c) {
        case 0xff: {
            int type = egetc();
            lookfor = readvarinum();
            check_varinum();
            msginit();
            readdata(lookfor);
            metaevent(type, Mf_toberead <= 0);
            break;
        }
        case 0xf0:
            lookfor = readvarinum();
            check_varinum();
            msginit();
            msgadd(0xf0);
            readdata(lookfor);
            if ((lookfor > 0 && (unsigned char)msg()[msgleng() - 1] == 0xf7) || Mf_nomerge == 0)
                sysex();
            else
                sysexcontinue = 1;
            break;
        case 0xf7:
            lookfor = readvarinum();
            check_varinum();
            if (!sysexcontinue)
                msginit();
            readdata(lookfor);
            if (!sysexcontinue) {
                if (Mf_arbitrary != nullptr)
                    (*Mf_arbitrary)(msgleng(), msg());
            } else if (lookfor <= 0 || (unsigned char)msg()[msgleng() - 1] == 0xf7) {
                sysex();
                sysexcontinue = 0;
            }
            break;
        default:
            badbyte(c);
        }
    }
    if (Mf_endtrack != nullptr)
        (*Mf_endtrack)();
    return 1;
}

void mfread()
{
    if (Mf_getc == nullptr && Mf_getblock == nullptr)
        mferror("mfread() called without setting Mf_getc");
    In_next = In_end = Inbuf; // nothing read ahead from an earlier file
    In_got = 0;
    readheader();
    while (readtrack())
        ;
}

void midifile() { mfread(); }

/* ---------------------------------------------------------------- writer */

static long Mf_numbyteswritten = 0;
static int laststat = 0;
static int lastmeta = 0;
static unsigned long lastmetalen = 0; // an end of track has no data

// A track chunk bound for a stream that cannot seek: its event bytes wait
// here until the track ends and its length is known. Only one track at a
// time, so memory stays bounded by the longest track.
static bool Holding = false;
static unsigned char *Held = nullptr;
static size_t Heldlen = 0;
static size_t Heldsize = 0;

// With the library's own stream writer (Mf_putc == mf_streamputc) every
// track is held and goes out with one write; a track longer than HOLD_MAX on
// a stream that can seek is written as it grows instead, its length filled in
// at the end, so that memory stays flat for a file.
FILE *Mf_outstream = nullptr;
static bool Fast_track = false; // this track is held for the stream writer
static bool Spilled = false;    // its start is written: Held has what follows
static bool Can_seek = true;    // the output took an ftell() (this mfwrite)
static long Place_marker = 0;   // where the spilled track's chunk starts
static FILE *Track_fp = nullptr;
static const size_t HOLD_MAX = 1 << 20;
static const size_t TRACK_HEAD = 8; // "MTrk" and the length, in front of a held track

// Only the few bytes outside held tracks come here: plain putc will do.
int mf_streamputc(unsigned char c)
{
    return std::putc(c, Mf_outstream) == EOF ? -1 : c;
}

// Bytes to the output: one write for the stream writer, else byte by byte.
static void out_bytes(const unsigned char *b, size_t n)
{
    if (Fast_paths && Mf_putc == mf_streamputc && Mf_outstream != nullptr) {
        if (n > 0 && std::fwrite(b, 1, n, Mf_outstream) != n)
            mferror("error writing");
        return;
    }
    for (size_t i = 0; i < n; i++)
        if ((*Mf_putc)(b[i]) == -1)
            mferror("error writing");
}

// A stream written at its position: it tells where it is, and is not one
// that appends whatever the position (O_APPEND, as after >>).
static bool seekable(FILE *fp)
{
#ifdef F_GETFL
    int flags = fcntl(fileno(fp), F_GETFL);
    bool appending = flags >= 0 && (flags & O_APPEND) != 0;
#else
    // No descriptor flags to ask (a Windows build of a module that only
    // reads): seeking is trusted.
    bool appending = false;
#endif
    return std::ftell(fp) >= 0 && !appending;
}

void mf_flush_held()
{
    if (!Fast_track || !Holding)
        return;
    Fast_track = Holding = false;
    // Without holding, a file would have the track so far with a length of
    // 0 still in its head; a pipe would have nothing of it.
    size_t from = Spilled ? 0 : TRACK_HEAD;
    if (!Spilled) {
        if (!Can_seek || !seekable(Track_fp))
            return;
        std::memcpy(Held, "MTrk\0\0\0\0", TRACK_HEAD);
        from = 0;
    }
    if (Heldlen > from)
        (void)std::fwrite(Held + from, 1, Heldlen - from, Mf_outstream);
    Heldlen = 0;
}

static void flush_held_at_exit() { mf_flush_held(); }

static void spill()
{
    if (!Spilled && Can_seek) {
        long pos = seekable(Track_fp) ? std::ftell(Track_fp) : -1;
        if (pos < 0) {
            Can_seek = false;
            return;
        }
        Place_marker = pos;
        std::memcpy(Held, "MTrk\0\0\0\0", TRACK_HEAD);
        Spilled = true;
    }
    if (Spilled) {
        out_bytes(Held, Heldlen);
        Heldlen = 0;
    }
}

// Makes room in Held for n more bytes.
static void held_room(size_t n)
{
    if (Heldsize - Heldlen < n) {
        size_t want = Heldlen + n;
        if (want < Heldlen)
            mferror("Out of memory");
        size_t size = Heldsize < 4096 ? 4096 : Heldsize;
        while (size < want && size <= SIZE_MAX / 2)
            size *= 2;
        void *p = size >= want ? std::realloc(Held, size) : nullptr;
        if (p == nullptr)
            mferror("Out of memory");
        Held = (unsigned char *)p;
        Heldsize = size;
    }
}

static void hold_bytes(const unsigned char *b, size_t n)
{
    if (Fast_track && n > HOLD_MAX) { // a long data field goes out as it is
        spill();
        if (Spilled) {
            out_bytes(b, n);
            Mf_numbyteswritten += (long)n;
            return;
        }
    }
    held_room(n);
    if (n <= 16) { // an event's few bytes: no call
        for (size_t i = 0; i < n; i++)
            Held[Heldlen + i] = b[i];
    } else {
        std::memcpy(Held + Heldlen, b, n);
    }
    Heldlen += n;
    Mf_numbyteswritten += (long)n;
    if (Fast_track && Heldlen >= HOLD_MAX)
        spill();
}

static void hold(unsigned char c)
{
    hold_bytes(&c, 1);
    Mf_numbyteswritten--; // eputc() counts it
}

// A variable-length quantity at p; returns the end.
static unsigned char *varlen_to(unsigned char *p, unsigned long value)
{
    unsigned long buffer = value & 0x7f;
    while ((value >>= 7) > 0) {
        buffer <<= 8;
        buffer |= 0x80;
        buffer += (value & 0x7f);
    }
    for (;;) {
        *p++ = (unsigned char)(buffer & 0xff);
        if (buffer & 0x80)
            buffer >>= 8;
        else
            return p;
    }
}

int eputc(unsigned char c)
{
    if (Mf_putc == nullptr)
        mferror("Mf_putc undefined");
    if (Holding) {
        hold(c);
        Mf_numbyteswritten++;
        return c;
    }
    int ret = (*Mf_putc)(c);
    if (ret == -1)
        mferror("error writing");
    Mf_numbyteswritten++;
    return ret;
}

void write32bit(unsigned long data)
{
    eputc((unsigned char)((data >> 24) & 0xff));
    eputc((unsigned char)((data >> 16) & 0xff));
    eputc((unsigned char)((data >> 8) & 0xff));
    eputc((unsigned char)(data & 0xff));
}

void write16bit(int data)
{
    eputc((unsigned char)((data & 0xff00) >> 8));
    eputc((unsigned char)(data & 0xff));
}

void WriteVarLen(unsigned long value)
{
    unsigned char b[8];
    for (unsigned char *p = b, *e = varlen_to(b, value); p < e; p++)
        eputc(*p);
}

static void w_tag(const char *tag)
{
    for (int i = 0; i < 4; i++)
        eputc((unsigned char)tag[i]);
}

void mf_w_header_chunk(int format, int ntracks, int division)
{
    w_tag("MThd");
    write32bit(6);
    write16bit(format);
    write16bit(ntracks);
    write16bit(division);
}

void mf_w_track_chunk(int which_track, FILE *fp, int (*wtrack)(int))
{
    if (Fast_paths && Mf_putc == mf_streamputc && Mf_outstream != nullptr) {
        static bool registered = false;
        if (!registered) // a run that ends inside a track keeps what it wrote
            registered = std::atexit(flush_held_at_exit) == 0;
        Fast_track = Holding = true;
        Spilled = false;
        Track_fp = fp;
        Heldlen = 0;
        held_room(TRACK_HEAD);
        Heldlen = TRACK_HEAD; // the head goes in front at the end
        Mf_numbyteswritten = 0;
        laststat = 0;
        (*wtrack)(which_track);
        if (laststat != 0xff || lastmeta != 0x2f || lastmetalen != 0) {
            static const unsigned char eot[4] = {0, 0xff, 0x2f, 0};
            hold_bytes(eot, 4);
        }
        laststat = 0;
        Fast_track = Holding = false;
        unsigned long len = (unsigned long)Mf_numbyteswritten;
        if (!Spilled) {
            unsigned char head[TRACK_HEAD] = {'M', 'T', 'r', 'k', (unsigned char)((len >> 24) & 0xff),
                                              (unsigned char)((len >> 16) & 0xff),
                                              (unsigned char)((len >> 8) & 0xff), (unsigned char)(len & 0xff)};
            std::memcpy(Held, head, TRACK_HEAD);
            out_bytes(Held, Heldlen);
            Heldlen = 0;
            return;
        }
        out_bytes(Held, Heldlen);
        Heldlen = 0;
        long offset = std::ftell(fp);
        if (offset < 0 || std::fseek(fp, Place_marker, SEEK_SET) < 0)
            mferror("error seeking during final stage of write");
        w_tag("MTrk");
        write32bit(len);
        std::fseek(fp, offset, SEEK_SET);
        return;
    }

    long place_marker = std::ftell(fp);
    // Cannot seek, or every write goes to the end whatever the seek (>>,
    // O_APPEND): hold the events instead.
    Holding = !seekable(fp);
    Heldlen = 0;
    if (!Holding) {
        w_tag("MTrk");
        write32bit(0);
    }
    Mf_numbyteswritten = 0;
    laststat = 0;

    (*wtrack)(which_track);

    if (laststat != 0xff || lastmeta != 0x2f || lastmetalen != 0) {
        WriteVarLen(0);
        eputc(0xff);
        eputc(0x2f);
        eputc(0);
    }
    laststat = 0;
    long trkhdr = Mf_numbyteswritten;

    if (Holding) {
        Holding = false;
        w_tag("MTrk");
        write32bit((unsigned long)trkhdr);
        for (size_t i = 0; i < Heldlen; i++)
            eputc(Held[i]);
        Heldlen = 0;
        return;
    }
    long offset = std::ftell(fp);
    if (offset < 0 || std::fseek(fp, place_marker, SEEK_SET) < 0)
        mferror("error seeking during final stage of write");
    w_tag("MTrk");
    write32bit((unsigned long)trkhdr);
    std::fseek(fp, offset, SEEK_SET);
}

void mfwrite(int format, int ntracks, int division, FILE *fp)
{
    if (Mf_putc == nullptr)
        mferror("mfmf_write() called without setting Mf_putc");
    if (Mf_wtrack == nullptr)
        mferror("mfmf_write() called without setting Mf_mf_writetrack");

    Can_seek = true;
    mf_w_header_chunk(format, ntracks, division);

    if (format == 1 && Mf_wtempotrack != nullptr) {
        mf_w_track_chunk(-1, fp, Mf_wtempotrack);
        ntracks--;
    }
    for (int i = 0; i < ntracks; i++)
        mf_w_track_chunk(i, fp, Mf_wtrack);
}

// Writes `size` data bytes; -1 when Mf_putc hands back another byte.
static int w_data(unsigned char *data, unsigned long size)
{
    for (unsigned long i = 0; i < size; i++)
        if (eputc(data[i]) != (int)data[i])
            return -1;
    return (int)size;
}

// Every event is encoded once, by its function below, into its head (the
// delta time, the status and what follows it up to the data) and written
// here: on the fast track the head and the data are held whole, otherwise
// every byte goes through eputc(). Both ways write the same bytes; the
// fast-path tests of midiasm compare the two (Fast_paths off takes the
// byte-wise way).
static int emit(const unsigned char *head, const unsigned char *end, unsigned char *data, unsigned long size)
{
    if (Fast_track) {
        hold_bytes(head, (size_t)(end - head));
        if (size > 0)
            hold_bytes(data, size);
        return (int)size;
    }
    for (const unsigned char *p = head; p < end; p++)
        eputc(*p);
    return w_data(data, size);
}

int mf_w_midi_event(unsigned long delta_time, unsigned int type, unsigned int chan,
                    unsigned char *data, unsigned long size)
{
    // A channel above 15 would change the type bits of the status byte: the
    // event is not written at all, rather than written as another one.
    if (chan > 15) {
        std::fprintf(stderr, "error: MIDI channel greater than 16\n");
        return -1;
    }
    unsigned char b[16];
    unsigned char *p = varlen_to(b, delta_time);
    unsigned int c = type | chan;
    if (!Mf_RunStat || laststat != (int)c)
        *p++ = (unsigned char)c;
    laststat = (int)c;
    return emit(b, p, data, size);
}

int mf_w_meta_event(unsigned long delta_time, unsigned char type, unsigned char *data,
                    unsigned long size)
{
    unsigned char b[16];
    unsigned char *p = varlen_to(b, delta_time);
    *p++ = 0xff;
    *p++ = type;
    laststat = 0xff;
    lastmeta = type;
    lastmetalen = size;
    p = varlen_to(p, size);
    return emit(b, p, data, size);
}

int mf_w_sysex_event(unsigned long delta_time, unsigned char *data, unsigned long size)
{
    if (size < 1)
        return -1; // no status byte: there is no event to write
    unsigned char b[16];
    unsigned char *p = varlen_to(b, delta_time);
    *p++ = *data;
    laststat = 0;
    p = varlen_to(p, size - 1);
    int ret = emit(b, p, data + 1, size - 1);
    return ret < 0 ? -1 : (int)size;
}

void mf_w_tempo(unsigned long delta_time, unsigned long tempo)
{
    unsigned char b[16];
    unsigned char *p = varlen_to(b, delta_time);
    *p++ = 0xff;
    *p++ = 0x51;
    *p++ = 0x03;
    *p++ = (unsigned char)((tempo >> 16) & 0xff);
    *p++ = (unsigned char)((tempo >> 8) & 0xff);
    *p++ = (unsigned char)(tempo & 0xff);
    laststat = 0xff;
    lastmeta = 0x51;
    emit(b, p, nullptr, 0);
}
