// SPDX-License-Identifier: MIT
// The MIDI text notation's shared rules, used by the printer (mididis) and by
// the scanner and translator (midiasm): the keyword and field-name table with
// the token codes the scanner returns, note names in both directions, the
// time-signature denominator exponent, and the time base that turns absolute
// ticks into measure:beat:tick and back. The time base is process-wide; it
// starts at M0 = 0, T0 = 0, Measure = 4, Beat = Clicks and is changed only by
// time signatures, never between tracks, unless whole-file bars are asked for.
#ifndef NOTATION_H
#define NOTATION_H

#include "midifile.h"

// Token codes. Channel keywords are their status byte, meta keywords 274 plus
// their meta type, so the translator can use a code as the MIDI value.
enum {
    TOK_EOF = -1,
    SEPARATOR = 47,
    NOTEOFF = 0x80, NOTEON = 0x90, POPR = 0xA0, PAR = 0xB0,
    PRCH = 0xC0, CHPR = 0xD0, PB = 0xE0, SYSEX = 0xF0,
    MTHD = 256, MTRK, TRKEND, ARB, MINOR, MAJOR,
    CH, NOTE, VAL, CON, PROG,
    INT, STRING, ERR = 270, NOTEVAL, EOL, META,
    META_BASE = 274,
    SEQNR = META_BASE + 0x00,
    TEXT = META_BASE + 0x01, COPYRIGHT, SEQNAME, INSTRNAME, LYRIC, MARKER, CUE, UNREC,
    TEMPO = META_BASE + 0x51,
    SMPTE = META_BASE + 0x54,
    TIMESIG = META_BASE + 0x58,
    KEYSIG = META_BASE + 0x59,
    SEQSPEC = META_BASE + 0x7F,
};

struct Keyword {
    const char *name; // as the printer writes it; matched in any case
    int code;
};

// Every keyword and field name (field names include their '='), in the
// scanner's priority order (longest match decides between entries, so the
// order matters only for reading the table): index name, spelling, code.
// The scanner matches these spellings and the printer writes them, so a
// change of the notation's words is made here only.
#define NOTATION_KEYWORDS(X)                                                            \
    X(MFILE, "MFile", MTHD) X(MTRK, "MTrk", MTRK) X(TRKEND, "TrkEnd", TRKEND)           \
    X(ON, "On", NOTEON) X(OFF, "Off", NOTEOFF) X(POPR, "PoPr", POPR)                     \
    X(POLYPR, "PolyPr", POPR) X(PAR, "Par", PAR) X(PARAM, "Param", PAR)                  \
    X(PB, "Pb", PB) X(PRCH, "PrCh", PRCH) X(PROGCH, "ProgCh", PRCH)                      \
    X(CHPR, "ChPr", CHPR) X(CHANPR, "ChanPr", CHPR) X(SYSEX, "SysEx", SYSEX)             \
    X(META, "Meta", META) X(SEQSPEC, "SeqSpec", SEQSPEC) X(TEXT, "Text", TEXT)           \
    X(COPYRIGHT, "Copyright", COPYRIGHT) X(TRKNAME, "TrkName", SEQNAME)                  \
    X(SEQNAME, "SeqName", SEQNAME) X(INSTRNAME, "InstrName", INSTRNAME)                  \
    X(LYRIC, "Lyric", LYRIC) X(MARKER, "Marker", MARKER) X(CUE, "Cue", CUE) X(UNREC, "Unrec", UNREC) \
    X(SEQNR, "SeqNr", SEQNR) X(KEYSIG, "KeySig", KEYSIG) X(TEMPO, "Tempo", TEMPO)        \
    X(TIMESIG, "TimeSig", TIMESIG) X(SMPTE, "SMPTE", SMPTE) X(ARB, "Arb", ARB)           \
    X(SLASH, "/", SEPARATOR) X(COLON, ":", SEPARATOR) X(MINOR, "minor", MINOR)           \
    X(MAJOR, "major", MAJOR) X(CH, "ch=", CH) X(N, "n=", NOTE) X(NOTE, "note=", NOTE)    \
    X(V, "v=", VAL) X(VAL, "val=", VAL) X(VOL, "vol=", VAL) X(C, "c=", CON)              \
    X(CON, "con=", CON) X(P, "p=", PROG) X(PROG, "prog=", PROG)

// Index of each entry in Keywords: Keywords[KW_ON].name is "On".
enum {
#define NOTATION_KW_INDEX(id, name, code) KW_##id,
    NOTATION_KEYWORDS(NOTATION_KW_INDEX)
#undef NOTATION_KW_INDEX
    KW_COUNT
};

// The table of NOTATION_KEYWORDS; ends with {nullptr, 0} at KW_COUNT.
extern const Keyword Keywords[KW_COUNT + 1];

// Value of a hex digit (either case), or -1 for any other character.
inline int hex_digit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Length of the well-formed UTF-8 sequence at s (at most `left` bytes long),
// or 0: no overlong forms, no surrogates, nothing above U+10FFFF.
inline int utf8_length(const unsigned char *s, long left)
{
    int c = s[0];
    if (c < 0x80)
        return 1;
    int len = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (len == 0 || len > left)
        return 0;
    // The second byte's range depends on the first; the rest are 80-BF.
    int lo = c == 0xe0 ? 0xa0 : c == 0xf0 ? 0x90 : 0x80;
    int hi = c == 0xed ? 0x9f : c == 0xf4 ? 0x8f : 0xbf;
    if (s[1] < lo || s[1] > hi)
        return 0;
    for (int i = 2; i < len; i++)
        if ((s[i] & 0xc0) != 0x80)
            return 0;
    return len;
}

// Note names: Notes[v % 12] followed by v / 12 (60 is c5).
extern const char *const Notes[12];
// Value of a note-name token such as "c#5", "Bb4" or "c-1".
long note_value(const char *text);

// Value of the first `count` characters of `text` as a base-8 number whose
// digits are a-h (any case) or 1-8: the digits of a "$" bank number.
long bankno(const char *text, int count);

// Exponent written for a time-signature denominator d: the number of
// doublings from 1 to the first power of two not below d (0 for d <= 1).
int denom_exponent(long d);
// Exponent e when the decimal digits `text` (no sign) are exactly 2 to the
// power e, however long, else -1: the printer writes 2^dd in full.
int pow2_exponent(const char *text);

// Fast_paths (midifile.h) also chooses the notation's remembered time bases.

// Time base.
extern int Clicks;  // the header's division
extern int Beat;    // ticks per beat
extern int Measure; // beats per measure
extern int M0;      // measure number of the origin
extern long T0;     // absolute tick of the origin

// Resets the time base for a file whose division is `clicks`.
void timebase_init(int clicks);
// Absolute tick of measure m, beat b, tick k.
long mbt_to_ticks(long m, long b, long k);
// The same into *t, or 0 (and *t left alone) when a step of the sum does
// not fit a long, where mbt_to_ticks() wraps; 1 otherwise.
int mbt_to_ticks_checked(long m, long b, long k, long *t);
// Splits absolute tick t into measure, beat and tick; returns 0 (and leaves
// the outputs alone) when the time base has a zero Beat or Measure.
int ticks_to_mbt(long t, long *m, long *b, long *k);
// Applies a time signature n/d at tick t. A zero or negative d changes
// nothing and returns 0; a zero Beat * Measure keeps M0; otherwise 1.
int timesig_update(long t, long n, long d);
// The denominator that the exponent byte dd of a time signature stands for:
// 2 to the dd, or the greatest long when that does not fit.
long denom_of_exponent(int dd);

// Whole-file bars. With Wholefile set, measure:beat:tick times are reckoned
// in every track from the start of the file, not from the time base the
// previous track left: every time signature met so far, in an earlier track
// or earlier in this one, holds from its absolute tick to the next one by
// tick (a later one at the same tick replaces it). A signature that falls
// inside a bar starts a new bar, so measure numbers grow with the tick and
// each belongs to one signature: a reader finds the signature of a time
// from its measure alone, which makes the two directions exact inverses.
// Both programs call the three functions below at the same points.
extern int Wholefile;
// Records a time signature at tick t by the bytes the file holds: the
// numerator nn and the denominator exponent dd.
void wholefile_timesig(long t, int nn, int dd);
// Sets M0, T0, Measure and Beat to the signature that holds at tick t
// (before the first one: the first).
inline void wholefile_at_tick(long t);
// The same, searching the signatures when t is not in Ticks_held's range.
void wholefile_search_tick(long t);

// A signature found and the times it holds for (ticks, or measure numbers).
struct Held_signature {
    bool valid;
    long lo, hi; // lo <= t < hi
    bool to_end; // the last signature: every time from lo
    int m0, measure, beat;
    long t0;
};
// The one wholefile_at_tick() found last. Checked here, inline, since a
// printer asks for every event and a time mostly stays in the same range.
// A held signature must give what a search of the tree gives for the same
// time (wholefile_at()): with Fast_paths off every time is searched, and the
// fast-path tests of both programs compare the two ways.
extern Held_signature Ticks_held;

// Uses the signature held in h when v lies in its range; false otherwise.
inline bool held_signature_use(const Held_signature &h, long v)
{
    if (!Fast_paths || !h.valid || v < h.lo || (!h.to_end && v >= h.hi))
        return false;
    M0 = h.m0;
    T0 = h.t0;
    Measure = h.measure;
    Beat = h.beat;
    return true;
}

inline void wholefile_at_tick(long t)
{
    if (!held_signature_use(Ticks_held, t))
        wholefile_search_tick(t);
}
// Sets them to the signature that holds in measure m.
void wholefile_at_measure(long m);

#endif
