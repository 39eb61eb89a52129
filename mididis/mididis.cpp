// mididis: prints a Standard MIDI File as the line-oriented text notation
// that midiasm reads back.
//
// This unit is the printer: the reader callbacks that initfuncs() installs
// (the driver is main.cpp). Each callback writes one line (or a folded group
// of lines). Lines are assembled in the output buffer (outbuf.h) by a small
// formatter for the few conversions the line formats use, so that large
// files print fast while the format strings stay the layout.
#include "mididis.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "midifile.h"
#include "notation.h"
#include "outbuf.h"

int fold = 0;
int notes = 0;
int times = 0;
int TrksToDo = 1;
int TrkNr = 0;

const char *Onmsg = "On ch=%d n=%s v=%d\n";
const char *Offmsg = "Off ch=%d n=%s v=%d\n";
const char *PoPrmsg = "PoPr ch=%d n=%s v=%d\n";
const char *Parmsg = "Par ch=%d c=%d v=%d\n";
const char *Pbmsg = "Pb ch=%d v=%d\n";
const char *PrChmsg = "PrCh ch=%d p=%d\n";
const char *ChPrmsg = "ChPr ch=%d v=%d\n";

void verbose_formats()
{
    Onmsg = "On ch=%d note=%s vol=%d\n";
    Offmsg = "Off ch=%d note=%s vol=%d\n";
    PoPrmsg = "PolyPr ch=%d note=%s val=%d\n";
    Parmsg = "Param ch=%d con=%d val=%d\n";
    Pbmsg = "Pb ch=%d val=%d\n";
    PrChmsg = "ProgCh ch=%d prog=%d\n";
    ChPrmsg = "ChanPr ch=%d val=%d\n";
}

// Names of text meta types 1-8; index 0 unused.
static const char *const ttype[9] = {nullptr,     "Text",  "Copyright", "TrkName", "InstrName",
                                     "Lyric",     "Marker", "Cue",      "Unrec"};

FILE *F = nullptr;

/* ------------------------------------------------------------ output */

static const char hexdigit[] = "0123456789abcdef";

static inline char *puthex2(char *p, int c)
{
    *p++ = hexdigit[(c >> 4) & 0xf];
    *p++ = hexdigit[c & 0xf];
    return p;
}

static const char digitpairs[] = "00010203040506070809101112131415161718192021222324252627282930"
                                 "31323334353637383940414243444546474849505152535455565758596061"
                                 "62636465666768697071727374757677787980818283848586878889909192"
                                 "93949596979899";

static char *putnum(char *p, long v)
{
    if (v >= 0 && v < 10) { // the commonest case: channels, small values
        *p++ = (char)('0' + v);
        return p;
    }
    if (v < 0) {
        *p++ = '-';
    }
    // Negate as unsigned so that LONG_MIN prints too.
    unsigned long u = v < 0 ? 0UL - (unsigned long)v : (unsigned long)v;
    char buf[24];
    char *e = buf + sizeof buf, *b = e;
    while (u >= 100) {
        unsigned r = (unsigned)(u % 100);
        u /= 100;
        b -= 2;
        std::memcpy(b, digitpairs + 2 * r, 2);
    }
    if (u >= 10) {
        b -= 2;
        std::memcpy(b, digitpairs + 2 * u, 2);
    } else {
        *--b = (char)('0' + u);
    }
    while (b < e) // short: a loop beats a call
        *p++ = *b++;
    return p;
}

// printf for the conversions the line formats use: %d, %ld, %s, %02x, %%.
// Formats and strings are the printer's own short ones; a string argument
// is cut at 64 bytes so that one line always fits the room asked for.
static void outf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    char *p = outroom(128 + 4 * 64); // formats are below 128 bytes
    for (const char *f = fmt; *f != '\0'; f++) {
        if (*f != '%') {
            *p++ = *f;
            continue;
        }
        switch (*++f) {
        case 'd':
            p = putnum(p, va_arg(ap, int));
            break;
        case 'l': // %ld
            f++;
            p = putnum(p, va_arg(ap, long));
            break;
        case 's':
            for (const char *a = va_arg(ap, const char *), *e = a + 64; *a != '\0' && a < e;)
                *p++ = *a++;
            break;
        case '0': // %02x
            f += 2;
            p = puthex2(p, va_arg(ap, int));
            break;
        default: // %%
            *p++ = *f;
        }
    }
    outdone(p);
    va_end(ap);
}

/* ------------------------------------------------------------ printer */

static void prtime()
{
    long m, b, k;
    // A time base with a zero beat or measure has no measure form: absolute
    // ticks are printed instead.
    if (times && ticks_to_mbt(Mf_currtime, &m, &b, &k))
        outf("%ld:%ld:%ld ", m, b, k);
    else
        outf("%ld ", Mf_currtime);
}

// Writes the decimal digits of v >= 0 at the end of buf; returns the start.
static char *digits(char *end, unsigned v)
{
    do {
        *--end = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return end;
}

static char *mknote(int key)
{
    static char buf[16]; // keys are bytes (at most "d#21"), but any int fits
    unsigned u = (unsigned)key;
    if (key < 0) // not from the reader; printed as a plain number
        return std::snprintf(buf, sizeof buf, "%d", key), buf;
    char *end = buf + sizeof buf - 1;
    *end = '\0';
    if (!notes)
        return digits(end, u);
    char *p = digits(end, u / 12);
    const char *name = Notes[u % 12];
    size_t len = std::strlen(name);
    p -= len;
    std::memcpy(p, name, len);
    return p;
}

static void prtext(const unsigned char *bytes, int leng)
{
    char *p = outroom(1);
    *p++ = '"';
    int n = 25;
    for (int i = 0; i < leng; i++) {
        int c = bytes[i];
        if (outleft(p) < 16) {
            outdone(p);
            p = outroom(16);
        }
        if (fold && n >= fold) {
            *p++ = '\\';
            *p++ = '\n';
            *p++ = '\t';
            n = 13;
            if (c == ' ') {
                // The reader skips blanks after a continuation; "\ " is a space.
                *p++ = '\\';
                n = 14;
            }
        }
        switch (c) {
        case 0:
            *p++ = '\\';
            *p++ = '0';
            n += 2;
            break;
        case '\n':
            *p++ = '\\';
            *p++ = 'n';
            n += 2;
            break;
        case '\r':
            *p++ = '\\';
            *p++ = 'r';
            n += 2;
            break;
        case '"':
        case '\\':
            *p++ = '\\';
            *p++ = (char)c;
            n += 2;
            break;
        default:
            if (c >= 0x20 && c <= 0x7e) {
                *p++ = (char)c;
                n++;
            } else {
                *p++ = '\\';
                *p++ = 'x';
                p = puthex2(p, c);
                n += 4;
            }
        }
    }
    outdone(p);
    outs("\"\n");
}

static void prhex(const unsigned char *bytes, int leng)
{
    char *p = outroom(1);
    int n = 25;
    for (int i = 0; i < leng; i++) {
        if (outleft(p) < 8) {
            outdone(p);
            p = outroom(8);
        }
        if (fold && n >= fold) {
            *p++ = '\\';
            *p++ = '\n';
            *p++ = '\t';
            n = 14;
        } else {
            *p++ = ' ';
            n += 3;
        }
        p = puthex2(p, bytes[i]);
    }
    *p++ = '\n';
    outdone(p);
}

static void myheader(int format, int ntrks, int division)
{
    if (division & 0x8000) {
        times = 0; // SMPTE time has no measures
        outf("MFile %d %d %d %d\n", format, ntrks, (int)(signed char)((division >> 8) & 0xff),
             division & 0xff);
    } else {
        outf("MFile %d %d %d\n", format, ntrks, division);
    }
    if (format > 2) {
        outflush();
        std::fprintf(stderr, "Can't deal with format %d files\n", format);
        std::exit(1);
    }
    Clicks = division;
    Beat = division;
    TrksToDo = ntrks;
}

static void mytrstart()
{
    outs("MTrk\n");
    TrkNr++;
}

static void mytrend()
{
    outs("TrkEnd\n");
    TrksToDo--;
}

static void mynon(int chan, int key, int vel)
{
    prtime();
    outf(Onmsg, chan + 1, mknote(key), vel);
}

static void mynoff(int chan, int key, int vel)
{
    prtime();
    outf(Offmsg, chan + 1, mknote(key), vel);
}

static void mypressure(int chan, int key, int pressure)
{
    prtime();
    outf(PoPrmsg, chan + 1, mknote(key), pressure);
}

static void myparameter(int chan, int control, int value)
{
    prtime();
    outf(Parmsg, chan + 1, control, value);
}

static void mypitchbend(int chan, int lsb, int msb)
{
    prtime();
    outf(Pbmsg, chan + 1, msb * 128 + lsb);
}

static void myprogram(int chan, int program)
{
    prtime();
    outf(PrChmsg, chan + 1, program);
}

static void mychanpressure(int chan, int pressure)
{
    prtime();
    outf(ChPrmsg, chan + 1, pressure);
}

static void mysysex(int leng, char *mess)
{
    prtime();
    outs("SysEx");
    prhex((const unsigned char *)mess, leng);
}

static void myarbitrary(int leng, char *mess)
{
    prtime();
    outs("Arb");
    prhex((const unsigned char *)mess, leng);
}

static void mymmisc(int type, int leng, char *mess)
{
    prtime();
    outf("Meta 0x%02x", type);
    prhex((const unsigned char *)mess, leng);
}

static void mymspecial(int leng, char *mess)
{
    prtime();
    outs("SeqSpec");
    prhex((const unsigned char *)mess, leng);
}

static void mymtext(int type, int leng, char *mess)
{
    prtime();
    if (type < 1 || type > 8)
        outf("Meta 0x%02x ", type);
    else if (type == 3 && TrkNr == 1)
        outs("Meta SeqName ");
    else
        outf("Meta %s ", ttype[type]);
    prtext((const unsigned char *)mess, leng);
}

static void mymseq(int num)
{
    prtime();
    outf("SeqNr %d\n", num);
}

static void mymeot()
{
    prtime();
    outs("Meta TrkEnd\n");
}

static void mykeysig(int sf, int mi)
{
    prtime();
    if (sf > 127)
        sf -= 256;
    outf("KeySig %d %s\n", sf, mi ? "minor" : "major");
}

static void mytempo(long tempo)
{
    prtime();
    outf("Tempo %ld\n", tempo);
}

// Writes 2 to the power e (e >= 0) in decimal, exactly, whatever its size.
static void outpow2(int e)
{
    char digits[64] = {1}; // least significant first; 2^127 has 39 digits
    int n = 1;
    for (int i = 0; i < e; i++) {
        int carry = 0;
        for (int j = 0; j < n; j++) {
            int d = digits[j] * 2 + carry;
            digits[j] = (char)(d % 10);
            carry = d / 10;
        }
        if (carry)
            digits[n++] = (char)carry;
    }
    char *p = outroom(sizeof digits);
    while (n > 0)
        *p++ = (char)('0' + digits[--n]);
    outdone(p);
}

static void mytimesig(int nn, int dd, int cc, int bb)
{
    prtime();
    outf("TimeSig %d/", nn);
    outpow2(dd > 0 ? dd : 0);
    outf(" %d %d\n", cc, bb);
    // A denominator beyond a long gives a zero beat all the same.
    const int longbits = (int)(sizeof(long) * CHAR_BIT);
    long denom = dd <= 0 ? 1 : dd < longbits - 1 ? 1L << dd : LONG_MAX;
    timesig_update(Mf_currtime, nn, denom);
}

static void mysmpte(int hr, int mn, int se, int fr, int ff)
{
    prtime();
    outf("SMPTE %d %d %d %d %d\n", hr, mn, se, fr, ff);
}

void initfuncs()
{
    Mf_error = error;
    Mf_header = myheader;
    Mf_starttrack = mytrstart;
    Mf_endtrack = mytrend;
    Mf_on = mynon;
    Mf_off = mynoff;
    Mf_pressure = mypressure;
    Mf_parameter = myparameter;
    Mf_pitchbend = mypitchbend;
    Mf_program = myprogram;
    Mf_chanpressure = mychanpressure;
    Mf_sysex = mysysex;
    Mf_metamisc = mymmisc;
    Mf_seqnum = mymseq;
    Mf_eot = mymeot;
    Mf_timesig = mytimesig;
    Mf_smpte = mysmpte;
    Mf_tempo = mytempo;
    Mf_keysig = mykeysig;
    Mf_sqspecific = mymspecial;
    Mf_text = mymtext;
    Mf_arbitrary = myarbitrary;
}

/* ------------------------------------------------- reader input, reports */

int filegetc()
{
    int c = getc_unlocked(F);
    return c == EOF ? -1 : c;
}

void error(const char *s)
{
    if (TrksToDo <= 0)
        std::fprintf(stderr, "Error: Garbage at end\n");
    else
        std::fprintf(stderr, "Error: %s\n", s);
}
