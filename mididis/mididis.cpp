// SPDX-License-Identifier: MIT
// mididis: prints a Standard MIDI File as the line-oriented text notation
// that midiasm reads back.
//
// This unit is the printer: the reader callbacks that initfuncs() installs
// (the driver is main.cpp). Each callback writes one line (or a folded group
// of lines). Lines are assembled in the output buffer (outbuf.h) by a small
// formatter for the few conversions the line formats use, so that large
// files print fast while the format strings stay the layout.
#include "mididis.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "cmdline.h"
#include "midifile.h"
#include "notation.h"
#include "outbuf.h"
#include "portable.h"

int fold = 0;
int notes = 0;
int times = 0;
int utf8 = 0;
int TrksToDo = 1;
int TrkNr = 0;
int Trks = -1;
const char *Input_name = "<stdin>";
int Strict = 0;
int Reports = 0;
int Text_whole = 0;
static bool In_track = false;   // between a track's start and its end
static bool Input_ended = false; // the reader's last byte request met the end
static long Report_at = -1;      // the byte the next report is about, when not the last one read

/* ---------------------------------------------------------- line formats */

// Spellings of the notation's words are the notation's keyword table's. The
// formats that hold them are made once, at start-up, from templates in which
// each '@' stands for the next keyword's spelling.
static char Fmt_pool[1024];
static size_t Fmt_used = 0;

static const char *spell(const char *tmpl, std::initializer_list<int> words)
{
    char *start = Fmt_pool + Fmt_used, *p = start, *end = Fmt_pool + sizeof Fmt_pool - 1;
    const int *w = words.begin();
    for (; *tmpl != '\0'; tmpl++) {
        const char *add = tmpl;
        size_t n = 1;
        if (*tmpl == '@' && w != words.end()) {
            add = Keywords[*w++].name;
            n = std::strlen(add);
        }
        if ((size_t)(end - p) < n) { // a template too many for the pool
            std::fprintf(stderr, "mididis: internal error: format pool full\n");
            std::exit(1);
        }
        std::memcpy(p, add, n);
        p += n;
    }
    *p++ = '\0';
    Fmt_used = (size_t)(p - Fmt_pool);
    return start;
}

// The seven channel-message formats, short and verbose, in the order of
// these names; Chanmsg points to the set in use.
enum { Onmsg, Offmsg, PoPrmsg, Parmsg, Pbmsg, PrChmsg, ChPrmsg, CHANMSG_COUNT };
static const char *const Short_formats[CHANMSG_COUNT] = {
    spell("@ @%d @%s @%d\n", {KW_ON, KW_CH, KW_N, KW_V}),
    spell("@ @%d @%s @%d\n", {KW_OFF, KW_CH, KW_N, KW_V}),
    spell("@ @%d @%s @%d\n", {KW_POPR, KW_CH, KW_N, KW_V}),
    spell("@ @%d @%d @%d\n", {KW_PAR, KW_CH, KW_C, KW_V}),
    spell("@ @%d @%d\n", {KW_PB, KW_CH, KW_V}),
    spell("@ @%d @%d\n", {KW_PRCH, KW_CH, KW_P}),
    spell("@ @%d @%d\n", {KW_CHPR, KW_CH, KW_V}),
};
static const char *const Verbose_formats[CHANMSG_COUNT] = {
    spell("@ @%d @%s @%d\n", {KW_ON, KW_CH, KW_NOTE, KW_VOL}),
    spell("@ @%d @%s @%d\n", {KW_OFF, KW_CH, KW_NOTE, KW_VOL}),
    spell("@ @%d @%s @%d\n", {KW_POLYPR, KW_CH, KW_NOTE, KW_VAL}),
    spell("@ @%d @%d @%d\n", {KW_PARAM, KW_CH, KW_CON, KW_VAL}),
    spell("@ @%d @%d\n", {KW_PB, KW_CH, KW_VAL}),
    spell("@ @%d @%d\n", {KW_PROGCH, KW_CH, KW_PROG}),
    spell("@ @%d @%d\n", {KW_CHANPR, KW_CH, KW_VAL}),
};
static const char *const *Chanmsg = Short_formats;

void verbose_formats(int verbose) { Chanmsg = verbose ? Verbose_formats : Short_formats; }

// Time stamps in measure form, and the other lines' words.
static const char *const Mbt_format = spell("%ld@%ld@%ld ", {KW_COLON, KW_COLON});
static const char *const Header_format = spell("@ %d %d %d\n", {KW_MFILE});
static const char *const Smpte_header_format = spell("@ %d %d %d %d\n", {KW_MFILE});
static const char *const Mtrk_line = spell("@\n", {KW_MTRK});
static const char *const Trkend_line = spell("@\n", {KW_TRKEND});
static const char *const Meta_number = spell("@ 0x%02x", {KW_META});
static const char *const Meta_text_number = spell("@ 0x%02x ", {KW_META});
static const char *const Meta_seqname = spell("@ @ ", {KW_META, KW_SEQNAME});
static const char *const Meta_text = spell("@ %s ", {KW_META});
static const char *const Meta_trkend = spell("@ @\n", {KW_META, KW_TRKEND});
static const char *const Seqnr_format = spell("@ %d\n", {KW_SEQNR});
static const char *const Keysig_format = spell("@ %d %s\n", {KW_KEYSIG});
static const char *const Tempo_format = spell("@ %ld\n", {KW_TEMPO});
static const char *const Timesig_format = spell("@ %d@", {KW_TIMESIG, KW_SLASH});
static const char *const Smpte_format = spell("@ %d %d %d %d %d\n", {KW_SMPTE});

// Names of text meta types 1-8; index 0 unused.
static const char *const ttype[9] = {nullptr,
                                     Keywords[KW_TEXT].name,
                                     Keywords[KW_COPYRIGHT].name,
                                     Keywords[KW_TRKNAME].name,
                                     Keywords[KW_INSTRNAME].name,
                                     Keywords[KW_LYRIC].name,
                                     Keywords[KW_MARKER].name,
                                     Keywords[KW_CUE].name,
                                     Keywords[KW_UNREC].name};

FILE *F = nullptr;

/* ------------------------------------------------------------ formatter */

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

static const unsigned long Pow10[] = {1UL, 10UL, 100UL, 1000UL, 10000UL, 100000UL, 1000000UL,
                                      10000000UL, 100000000UL, 1000000000UL};

// Writes v in decimal at p and returns the end; the digits go straight to
// their places, from the last pair backwards.
static inline char *putnum(char *p, long v)
{
    unsigned long u = (unsigned long)v;
    if (v < 0) {
        *p++ = '-';
        u = 0UL - u; // as unsigned, so that LONG_MIN prints too
    }
    if (u < 10) { // the commonest case: channels, small values
        *p = (char)('0' + u);
        return p + 1;
    }
    if (u < 100) {
        std::memcpy(p, digitpairs + 2 * u, 2);
        return p + 2;
    }
    int n = 3;
    if (u >= Pow10[9]) {
        for (unsigned long x = u / Pow10[9]; x > 0; x /= 10)
            n++;
        n += 6;
    } else {
        while (u >= Pow10[n])
            n++;
    }
    char *e = p + n, *b = e;
    while (u >= 100) {
        b -= 2;
        std::memcpy(b, digitpairs + 2 * (u % 100), 2);
        u /= 100;
    }
    if (u >= 10)
        std::memcpy(b - 2, digitpairs + 2 * u, 2);
    else
        b[-1] = (char)('0' + u);
    return e;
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

/* ------------------------------------------------------ compiled formats */

// A line format split once into its literal runs and its conversions, so
// that the lines printed most (time stamps, channel messages) are written by
// copying runs and numbers instead of reading the format again each time.
// Each run is copied with one fixed-size move, which the room asked for
// always allows. A format whose runs are longer, or whose conversions are
// not the ones its line passes, is printed by outf() instead.
const int RUN_MAX = 16;
struct Run {
    char text[RUN_MAX];
    int len;
};
struct Compiled {
    const char *fmt; // the format compiled; null: not yet
    bool fast;       // split into runs: conversions as expected, short runs
    Run run[4];      // runs before, between and after the conversions
    char conv[3];    // 'd' int, 'l' long, 's' string
    int nconv;
};

// Splits fmt; `expect` lists the conversions its callers pass ("dsd": %d,
// %s, %d; "lll": three %ld).
static void compile(Compiled &c, const char *fmt, const char *expect)
{
    c.fmt = fmt;
    c.fast = false;
    c.nconv = 0;
    Run *r = &c.run[0];
    r->len = 0;
    for (const char *f = fmt; *f != '\0'; f++) {
        char ch = *f;
        if (ch == '%') {
            f++;
            char conv = *f == 'd' ? 'd' : *f == 's' ? 's' : f[0] == 'l' && f[1] == 'd' ? 'l' : 0;
            if (*f == '%') {
                ch = '%';
            } else {
                if (conv == 0 || c.nconv >= 3 || expect[c.nconv] != conv)
                    return;
                if (conv == 'l')
                    f++;
                c.conv[c.nconv++] = conv;
                r = &c.run[c.nconv];
                r->len = 0;
                continue;
            }
        }
        if (r->len >= RUN_MAX)
            return;
        r->text[r->len++] = ch;
    }
    c.fast = expect[c.nconv] == '\0';
}

static inline const Compiled &compiled(Compiled &c, const char *fmt, const char *expect)
{
    if (c.fmt != fmt) // compiled at first use, and again when the format changes
        compile(c, fmt, expect);
    return c;
}

static inline char *putrun(char *p, const Run &r)
{
    std::memcpy(p, r.text, RUN_MAX);
    return p + r.len;
}

// A note field in place: its note name and octave with -n, else its number.
static inline char *putkey(char *p, int key)
{
    if (notes && key >= 0) {
        for (const char *name = Notes[key % 12]; *name != '\0';)
            *p++ = *name++;
        key /= 12;
    }
    return putnum(p, key);
}

/* ------------------------------------------------------------ printer */

// A measure-form stamp is written in three fixed-size moves: the measure's
// text with the runs around it, rewritten when the measure changes, then
// the beat and the tick from tables of their digits with the run after
// each. Writing the digits afresh would branch on their count, which
// changes from one stamp to the next.
const int STAMP_TABLE = 1024;
struct Stamp_piece {
    char text[7];
    unsigned char len;
};
static Stamp_piece Beat_text[STAMP_TABLE], Tick_text[STAMP_TABLE];
const int MEASURE_TEXT_MAX = 32;

// The last measure-form stamp, to step from it to the next one while the
// time base stays: most events are less than a beat apart, and stepping
// by subtraction gives what ticks_to_mbt() would, without its divisions.
// It must match ticks_to_mbt() (notation/), which every stamp takes with
// Fast_paths off; tests/mididis/fast_paths_test.cpp prints the corpus, its
// damaged copies and stamps around one and two beats both ways and compares.
static struct {
    bool valid; // the fields below hold, and the tables cover beat and measure
    long long lo; // where the stamp's beat begins: ticks from T0, >= 0
    long m, b;
    long t0;
    int m0, beat, measure;
    int len; // of the measure's text
    char text[MEASURE_TEXT_MAX];
} Mbt;

static Compiled Mbt_compiled;

// Ticks from T0 to t, wrapping as ticks_to_mbt() reckons them.
static inline long long from_origin(long t)
{
    return (long long)((unsigned long long)(long long)t - (unsigned long long)(long long)T0);
}

static void stamp_piece(Stamp_piece &s, long v, const Run &after)
{
    char buf[32];
    char *e = putrun(putnum(buf, v), after);
    std::memcpy(s.text, buf, sizeof s.text);
    s.len = (unsigned char)(e - buf);
}

// Compiles the stamp's format; false when its runs are too long for the
// tables (four digits and a run of three fill a piece).
static bool stamp_tables()
{
    const Compiled &f = Mbt_compiled;
    compile(Mbt_compiled, Mbt_format, "lll");
    if (!f.fast || f.run[2].len > 3 || f.run[3].len > 3)
        return false;
    for (int v = 0; v < STAMP_TABLE; v++) {
        stamp_piece(Beat_text[v], v, f.run[2]);
        stamp_piece(Tick_text[v], v, f.run[3]);
    }
    return true;
}

// The measure's text; false when it is too long to be kept.
static bool measure_text(long m)
{
    const Compiled &f = Mbt_compiled;
    char buf[3 * RUN_MAX + 24];
    char *e = putrun(putnum(putrun(buf, f.run[0]), m), f.run[1]);
    Mbt.m = m;
    Mbt.len = (int)(e - buf);
    std::memcpy(Mbt.text, buf, MEASURE_TEXT_MAX);
    return Mbt.len <= MEASURE_TEXT_MAX;
}

static inline char *putpieces(char *p, long b, long k)
{
    std::memcpy(p, Mbt.text, MEASURE_TEXT_MAX);
    p += Mbt.len;
    std::memcpy(p, &Beat_text[b], sizeof(Stamp_piece));
    p += Beat_text[b].len;
    std::memcpy(p, &Tick_text[k], sizeof(Stamp_piece));
    return p + Tick_text[k].len;
}

// The time stamp in absolute ticks at p (room for 128 bytes); returns the end.
static inline char *puttick(char *p)
{
    if (!Fast_paths) {
        outdone(p);
        outf("%ld ", Mf_currtime);
        return outroom(128);
    }
    p = putnum(p, Mf_currtime);
    *p++ = ' ';
    return p;
}

// The same in measure form, or in ticks when the time base has none (a zero
// beat or measure): every case but a step of less than two beats under the
// same time base, out of line.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
static char *
putmbt_anew(char *p)
{
    static int tables = -1; // built: 1; runs too long: 0
    long t = Mf_currtime;
    long m, b, k;
    long long d = from_origin(t);
    unsigned long long ahead = (unsigned long long)d - (unsigned long long)Mbt.lo;
    if (Fast_paths && Mbt.valid && d >= Mbt.lo && ahead < 0x80000000u && Mbt.t0 == T0 && Mbt.m0 == M0 && Mbt.beat == Beat &&
        Mbt.measure == Measure) {
        // Further on under the same time base: from the last stamp's beat,
        // with divisions of 32 bits (faster than ticks_to_mbt()'s of 64).
        unsigned q = (unsigned)ahead / (unsigned)Beat, nb = (unsigned)Mbt.b + q;
        k = (long)((unsigned)ahead - q * (unsigned)Beat);
        b = (long)(nb % (unsigned)Measure);
        unsigned long carry = nb / (unsigned)Measure;
        Mbt.lo = d - k;
        Mbt.b = b;
        if (carry == 0 || measure_text((long)((unsigned long)Mbt.m + carry)))
            return putpieces(p, b, k);
        Mbt.valid = false;
    }
    if (!ticks_to_mbt(t, &m, &b, &k))
        return puttick(p);
    if (tables < 0)
        tables = stamp_tables();
    const Compiled &f = Mbt_compiled;
    if (!Fast_paths || !f.fast) {
        Mbt.valid = false;
        outdone(p);
        outf(Mbt_format, m, b, k);
        return outroom(128);
    }
    // Stepping is exact where the divisions are: a non-negative offset, a
    // positive beat and measure; the tables must hold every beat and tick.
    Mbt.valid = tables && d >= 0 && Beat > 0 && Measure > 0 && Beat <= STAMP_TABLE && Measure <= STAMP_TABLE &&
                ((Mbt.valid && m == Mbt.m) || measure_text(m));
    if (!Mbt.valid) {
        p = putrun(p, f.run[0]);
        p = putnum(p, m);
        p = putrun(p, f.run[1]);
        p = putnum(p, b);
        p = putrun(p, f.run[2]);
        p = putnum(p, k);
        return putrun(p, f.run[3]);
    }
    Mbt.lo = d - k;
    Mbt.b = b;
    Mbt.t0 = T0;
    Mbt.m0 = M0;
    Mbt.beat = Beat;
    Mbt.measure = Measure;
    return putpieces(p, b, k);
}

// The measure-form stamp. Out of line, so that the line printers stay as
// small as the default stamp needs.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
static char *
putmbt(char *p)
{
    long t = Mf_currtime;
    if (Wholefile)
        wholefile_at_tick(t);
    // Ticks on from the beat's start. An offset below the start includes
    // one that wrapped past the greatest tick, however near.
    long long d = from_origin(t);
    unsigned long long k = (unsigned long long)d - (unsigned long long)Mbt.lo;
    if (!Fast_paths || !Mbt.valid || d < Mbt.lo || k >= 2 * (unsigned long long)(long long)Beat || Mbt.t0 != T0 ||
        Mbt.m0 != M0 || Mbt.beat != Beat || Mbt.measure != Measure)
        return putmbt_anew(p);
    // At most one beat on: carries without branches, whose way would change
    // from event to event.
    long c = k >= (unsigned long long)Beat;
    k -= (unsigned long long)(c * Beat);
    Mbt.lo += c * Beat;
    long b = Mbt.b + c;
    long c2 = b >= Measure;
    b -= c2 * Measure;
    Mbt.b = b;
    if (c2 && !measure_text((long)((unsigned long)Mbt.m + 1))) {
        Mbt.valid = false;
        return putmbt_anew(p);
    }
    return putpieces(p, b, (long)k);
}

// The time stamp of the event in hand at p (room for 128 bytes); returns
// the end.
static inline char *puttime(char *p) { return times ? putmbt(p) : puttick(p); }

static void prtime() { outdone(puttime(outroom(128))); }

char *(*Chanline_end)(char *end) = nullptr;

// One channel-message line: time stamp, then the format with the channel
// (from 1) and one or two values, the first a key where the format has %s,
// then what Chanline_end adds. False, having printed nothing, when the
// format is not a compiled one.
static inline bool chanline(Compiled &c, const char *fmt, const char *expect, int chan, int v1, int v2)
{
    if (!Fast_paths)
        return false;
    const Compiled &f = compiled(c, fmt, expect);
    if (!f.fast)
        return false;
    char *p = puttime(outroom(256));
    p = putrun(p, f.run[0]);
    p = putnum(p, chan + 1);
    p = putrun(p, f.run[1]);
    p = f.conv[1] == 's' ? putkey(p, v1) : putnum(p, v1);
    p = putrun(p, f.run[2]);
    if (f.nconv == 3) {
        p = putnum(p, v2);
        p = putrun(p, f.run[3]);
    }
    if (Chanline_end != nullptr)
        p = (*Chanline_end)(p);
    outdone(p);
    return true;
}

static Compiled On_compiled, Off_compiled, PoPr_compiled, Par_compiled, Pb_compiled, PrCh_compiled,
    ChPr_compiled;

// Text of key for a note field: its note name and octave with -n, else its
// number (a negative key, which the reader never gives, always as a number).
static char *mknote(int key)
{
    static char buf[24]; // a note name and any int
    *putkey(buf, key) = '\0';
    return buf;
}

// Folding of quoted text and hex data counts columns from these values: the
// first line's data is taken to start after a time stamp and a keyword, a
// continuation line's after its tab (and the backslash of an escaped blank,
// or the first byte's two hex digits).
const int FOLD_FIRST_COLUMN = 25;
const int TEXT_CONT_COLUMN = 13;
const int TEXT_CONT_BLANK_COLUMN = 14;
const int HEX_CONT_COLUMN = 14;

static int utf8_valid(const unsigned char *s, int leng)
{
    for (int i = 0, len; i < leng; i += len)
        if ((len = utf8_length(s + i, leng - i)) == 0)
            return 0;
    return 1;
}

static void prtext(const unsigned char *bytes, int leng)
{
    char *p = outroom(1);
    *p++ = '"';
    long long n = FOLD_FIRST_COLUMN; // up to 4 columns a byte: beyond an int without folding
    // With -u a string that is valid UTF-8 keeps its characters; C1 controls
    // (U+0080-U+009F, C2 80-9F) are escaped like the other control bytes.
    int raw = utf8 && utf8_valid(bytes, leng);
    for (int i = 0; i < leng; i++) {
        int c = bytes[i];
        if (outleft(p) < 16) {
            outdone(p);
            p = outroom(16);
        }
        int as_is = raw && c >= 0x80 && !(c == 0xc2 && bytes[i + 1] <= 0x9f) &&
                    !(i > 0 && bytes[i - 1] == 0xc2 && c <= 0x9f);
        if (as_is && (c & 0xc0) == 0x80) { // inside a character: no break, no column
            *p++ = (char)c;
            continue;
        }
        if (fold && n >= fold) {
            *p++ = '\\';
            *p++ = '\n';
            *p++ = '\t';
            n = TEXT_CONT_COLUMN;
            if (c == ' ') {
                // The reader skips blanks after a continuation; "\ " is a space.
                *p++ = '\\';
                n = TEXT_CONT_BLANK_COLUMN;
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
            if ((c >= 0x20 && c <= 0x7e) || as_is) {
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
    long long n = FOLD_FIRST_COLUMN; // up to 4 columns a byte: beyond an int without folding
    for (int i = 0; i < leng; i++) {
        if (outleft(p) < 8) {
            outdone(p);
            p = outroom(8);
        }
        if (fold && n >= fold) {
            *p++ = '\\';
            *p++ = '\n';
            *p++ = '\t';
            n = HEX_CONT_COLUMN;
        } else {
            *p++ = ' ';
            n += 3;
        }
        p = puthex2(p, bytes[i]);
    }
    *p++ = '\n';
    outdone(p);
}

void (*Quit_hook)(int) = nullptr;

static void myheader(int format, int ntrks, int division)
{
    if (division & 0x8000) {
        times = 0; // SMPTE time has no measures
        outf(Smpte_header_format, format, ntrks, (int)(signed char)((division >> 8) & 0xff),
             division & 0xff);
    } else {
        // Bars of the whole file read back only with midiasm -g: the text
        // says so, and midiasm takes the line as -g.
        if (times && Wholefile)
            outs("# bars: whole file (read with midiasm -g)\n");
        outf(Header_format, format, ntrks, division);
    }
    if (format > 2) {
        outflush();
        char msg[48];
        std::snprintf(msg, sizeof msg, "Can't deal with format %d files", format);
        Report_at = mf_bytes_taken() - 6; // the format field, six bytes before the header's end
        error(msg);
        if (Quit_hook != nullptr)
            (*Quit_hook)(1);
        std::exit(1);
    }
    Clicks = division;
    Beat = division;
    TrksToDo = ntrks;
    Trks = ntrks;
}

static void mytrstart()
{
    outs(Mtrk_line);
    TrkNr++;
    In_track = true;
}

static void mytrend()
{
    outs(Trkend_line);
    TrksToDo--;
    In_track = false;
}

// A report about the byte at `offset` of the input, in the current track at
// the current tick.
static void report_at(long offset, const char *what)
{
    Report_at = offset;
    report(what);
}

// A long number has been read whole: the last byte read is its last.
static void mywarning(const char *s) { report_at(mf_bytes_taken() - 1, s); }

// A channel message whose data bytes (`count` of them, the last read just
// now) hold 128 or more is printed with the values as read, so that the text
// keeps every event; midiasm writes them clamped, so it is reported where the
// byte stands. Under -s the report ends the run before the line is printed.
static void report_high_data(int count, int c1, int c2)
{
    if (c1 < 0x80 && (count < 2 || c2 < 0x80))
        return;
    char what[80];
    std::snprintf(what, sizeof what, "channel message data byte 0x%02x above 0x7f: %s", c1 >= 0x80 ? c1 : c2,
                  Strict ? "would be printed as read" : "printed as read");
    long taken = mf_bytes_taken();
    report_at(c1 >= 0x80 ? taken - count : taken - 1, what);
}

static void mynon(int chan, int key, int vel)
{
    report_high_data(2, key, vel);
    if (chanline(On_compiled, Chanmsg[Onmsg], "dsd", chan, key, vel))
        return;
    prtime();
    outf(Chanmsg[Onmsg], chan + 1, mknote(key), vel);
}

static void mynoff(int chan, int key, int vel)
{
    report_high_data(2, key, vel);
    if (chanline(Off_compiled, Chanmsg[Offmsg], "dsd", chan, key, vel))
        return;
    prtime();
    outf(Chanmsg[Offmsg], chan + 1, mknote(key), vel);
}

static void mypressure(int chan, int key, int pressure)
{
    report_high_data(2, key, pressure);
    if (chanline(PoPr_compiled, Chanmsg[PoPrmsg], "dsd", chan, key, pressure))
        return;
    prtime();
    outf(Chanmsg[PoPrmsg], chan + 1, mknote(key), pressure);
}

static void myparameter(int chan, int control, int value)
{
    report_high_data(2, control, value);
    if (chanline(Par_compiled, Chanmsg[Parmsg], "ddd", chan, control, value))
        return;
    prtime();
    outf(Chanmsg[Parmsg], chan + 1, control, value);
}

static void mypitchbend(int chan, int lsb, int msb)
{
    report_high_data(2, lsb, msb);
    if (chanline(Pb_compiled, Chanmsg[Pbmsg], "dd", chan, msb * 128 + lsb, 0))
        return;
    prtime();
    outf(Chanmsg[Pbmsg], chan + 1, msb * 128 + lsb);
}

static void myprogram(int chan, int program)
{
    report_high_data(1, program, 0);
    if (chanline(PrCh_compiled, Chanmsg[PrChmsg], "dd", chan, program, 0))
        return;
    prtime();
    outf(Chanmsg[PrChmsg], chan + 1, program);
}

static void mychanpressure(int chan, int pressure)
{
    report_high_data(1, pressure, 0);
    if (chanline(ChPr_compiled, Chanmsg[ChPrmsg], "dd", chan, pressure, 0))
        return;
    prtime();
    outf(Chanmsg[ChPrmsg], chan + 1, pressure);
}

static void mysysex(int leng, char *mess)
{
    prtime();
    outs(Keywords[KW_SYSEX].name);
    prhex((const unsigned char *)mess, leng);
}

static void myarbitrary(int leng, char *mess)
{
    prtime();
    outs(Keywords[KW_ARB].name);
    prhex((const unsigned char *)mess, leng);
}

static void mymmisc(int type, int leng, char *mess)
{
    prtime();
    outf(Meta_number, type);
    prhex((const unsigned char *)mess, leng);
}

static void mymspecial(int leng, char *mess)
{
    prtime();
    outs(Keywords[KW_SEQSPEC].name);
    prhex((const unsigned char *)mess, leng);
}

static void mymtext(int type, int leng, char *mess)
{
    prtime();
    if (type < 1 || type > 8)
        outf(Meta_text_number, type);
    else if (type == 3 && TrkNr == 1)
        outs(Meta_seqname);
    else
        outf(Meta_text, ttype[type]);
    prtext((const unsigned char *)mess, leng);
}

static void mymseq(int num)
{
    prtime();
    outf(Seqnr_format, num);
}

static void mymeot()
{
    prtime();
    outs(Meta_trkend);
}

// The named form holds keys -7..7 and the modes 0 and 1; any other key
// signature is printed as its bytes.
static void mykeysig(int sf, int mi)
{
    prtime();
    if (sf < -7 || sf > 7 || (mi != 0 && mi != 1)) {
        unsigned char b[2] = {(unsigned char)sf, (unsigned char)mi};
        outf(Meta_number, 0x59);
        prhex(b, 2);
        return;
    }
    outf(Keysig_format, sf, Keywords[mi ? KW_MINOR : KW_MAJOR].name);
}

static void mytempo(long tempo)
{
    prtime();
    outf(Tempo_format, tempo);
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
    if (dd < 0) { // an exponent byte of 0x80 or more: no denominator reads back to it
        unsigned char b[4] = {(unsigned char)nn, (unsigned char)dd, (unsigned char)cc, (unsigned char)bb};
        outf(Meta_number, 0x58);
        prhex(b, 4);
    } else {
        outf(Timesig_format, nn);
        outpow2(dd);
        outf(" %d %d\n", cc, bb);
    }
    // A denominator beyond a long gives a zero beat all the same.
    if (Wholefile) {
        try { // every signature of the file is kept: a file of them all can exhaust memory
            wholefile_timesig(Mf_currtime, nn, dd);
        } catch (const std::bad_alloc &) {
            out_of_memory();
        }
    } else {
        timesig_update(Mf_currtime, nn, denom_of_exponent(dd));
    }
}

static void mysmpte(int hr, int mn, int se, int fr, int ff)
{
    prtime();
    outf(Smpte_format, hr, mn, se, fr, ff);
}

void initfuncs()
{
    In_track = Input_ended = false; // a read starts afresh
    Chanline_end = nullptr;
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
    Mf_warning = mywarning;
}

/* ------------------------------------------------- reader input, reports */

int filegetc()
{
    int c = getc_unlocked(F);
    if (c == EOF) {
        if (std::ferror(F)) { // a read that failed is no end of the file
            file_error(Input_name, "", errno);
            std::exit(1);
        }
        Input_ended = true;
        return -1;
    }
    return c;
}

size_t fileblock(unsigned char *buf, size_t size)
{
    size_t n = std::fread(buf, 1, size, F);
    if (n == 0) {
        if (std::ferror(F)) {
            file_error(Input_name, "", errno);
            std::exit(1);
        }
        Input_ended = true;
    }
    return n;
}

// Hints that go with some of the reader's reports.
static const struct {
    const char *report, *hint;
} Hints[] = {
    {"didn't find expected continuation of a sysex", "mididis -m prints the packets apart, as SysEx and Arb"},
};

void report(const char *s)
{
    const char *hint = nullptr;
    for (const auto &h : Hints)
        if (std::strcmp(s, h.report) == 0)
            hint = h.hint;
    // The byte the report is about: the last one read, or the end of the file.
    long taken = mf_bytes_taken();
    long at = Report_at >= 0 ? Report_at : Input_ended || taken == 0 ? taken : taken - 1;
    Report_at = -1;
    char place[96];
    if (In_track)
        std::snprintf(place, sizeof place, "track %d, byte %ld, tick %ld", TrkNr, at, Mf_currtime);
    else
        std::snprintf(place, sizeof place, "byte %ld", at);
    outflush(); // the text so far comes first where both go to one terminal
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s: %s\n", Input_name, place, s);
    if (hint != nullptr)
        std::fprintf(stderr, "%s: %s: note: %s\n", Input_name, place, hint);
    Reports++;
    if (Strict)
        std::exit(1);
}

void header_cut(char *msg, size_t size)
{
    long taken = mf_bytes_taken();
    if (taken == 0)
        std::snprintf(msg, size, "premature EOF: expected a header chunk, found nothing");
    else
        std::snprintf(msg, size, "premature EOF: expected a header chunk, found %ld bytes", taken);
}

// Once every announced track has been read whole, a failure is in bytes
// after them: the text is complete all the same.
void error(const char *s)
{
    if (std::strcmp(s, Reader_no_memory) == 0) // no place in the file is at fault
        out_of_memory();
    char cut[80];
    if (Trks < 0 && std::strcmp(s, "premature EOF") == 0) { // inside the header
        header_cut(cut, sizeof cut);
        s = cut;
    }
    if (TrksToDo <= 0) {
        s = "Garbage at end";
        if (!In_track)
            Text_whole = 1;
    }
    report(s);
}

/* ------------------------------------------------------------- for -e */

char *put_decimal(char *p, unsigned long long v)
{
    if (v <= (unsigned long long)LONG_MAX)
        return putnum(p, (long)v);
    char buf[24], *b = buf + sizeof buf; // beyond a 32-bit long
    for (; v > 0; v /= 10)
        *--b = (char)('0' + v % 10);
    std::memcpy(p, b, (size_t)(buf + sizeof buf - b));
    return p + (buf + sizeof buf - b);
}

bool chanlines_fast()
{
    // The conversions each channel printer passes, in the order of Chanmsg.
    static const char *const expect[CHANMSG_COUNT] = {"dsd", "dsd", "dsd", "ddd", "dd", "dd", "dd"};
    if (!Fast_paths)
        return false;
    for (int i = 0; i < CHANMSG_COUNT; i++) {
        Compiled c;
        compile(c, Chanmsg[i], expect[i]);
        if (!c.fast)
            return false;
    }
    return true;
}
