// The MIDI text notation's shared tables and time arithmetic; see notation.h.
#include "notation.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <string>
#include <vector>

const Keyword Keywords[KW_COUNT + 1] = {
#define NOTATION_KW_ENTRY(id, name, code) {name, code},
    NOTATION_KEYWORDS(NOTATION_KW_ENTRY)
#undef NOTATION_KW_ENTRY
    {nullptr, 0},
};

const char *const Notes[12] = {"c", "c#", "d", "d#", "e", "f",
                               "f#", "g", "g#", "a", "a#", "b"};

long note_value(const char *text)
{
    // Semitone of each letter a..g.
    static const int letter[7] = {9, 11, 0, 2, 4, 5, 7};
    int c = std::tolower((unsigned char)*text);
    if (c < 'a' || c > 'g')
        return 0;
    long v = letter[c - 'a'];
    text++;
    if (*text == '#' || *text == '+') {
        v++;
        text++;
    } else if (*text == '-' || *text == 'b' || *text == 'B') {
        v--;
        text++;
    }
    long octave = 0;
    while (*text >= '0' && *text <= '9') {
        if (octave < 100000000L) // keep absurd octaves from overflowing
            octave = octave * 10 + (*text - '0');
        text++;
    }
    return v + 12 * octave;
}

long bankno(const char *text, int count)
{
    long v = 0;
    for (int i = 0; i < count; i++) {
        int c = (unsigned char)text[i];
        int d = c >= 'a' && c <= 'z' ? c - 'a' : c >= 'A' && c <= 'Z' ? c - 'A' : c - '1';
        if (v > (LONG_MAX - 64) / 8) // beyond a long: the nearest long
            return LONG_MAX;
        if (v < (LONG_MIN + 64) / 8)
            return LONG_MIN;
        v = v * 8 + d;
    }
    return v;
}

int denom_exponent(long d)
{
    int e = 0;
    for (long long p = 1; p < d && e < 62; p *= 2)
        e++;
    return e;
}

int pow2_exponent(const char *text)
{
    // Halve the decimal number in place until it is 1; an odd digit on the
    // way (or any non-digit) means no power of two.
    std::string d(text);
    if (d.size() > 80) // far beyond 2^255, the largest exponent a byte holds
        return -1;
    if (d.empty() || d.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    d.erase(0, d.find_first_not_of('0'));
    int e = 0;
    while (d != "1") {
        if (d.empty() || (d.back() - '0') % 2 != 0)
            return -1;
        std::string h;
        int carry = 0;
        for (char c : d) {
            int v = carry * 10 + (c - '0');
            if (!h.empty() || v / 2 != 0)
                h += (char)('0' + v / 2);
            carry = v % 2;
        }
        d = h;
        e++;
    }
    return e;
}

int Clicks = 96;
int Beat = 96;
int Measure = 4;
int M0 = 0;
long T0 = 0;

// Time signatures of the whole file by tick; see wholefile_timesig().
struct Timesig {
    long tick;
    int measure, beat;
    long m0; // measure number at tick
};
static std::vector<Timesig> Timesigs;
int Wholefile = 0;

void timebase_init(int clicks)
{
    Timesigs.clear();
    Clicks = clicks;
    Beat = clicks;
    Measure = 4;
    M0 = 0;
    T0 = 0;
}

long mbt_to_ticks(long m, long b, long k)
{
    // Unsigned arithmetic: absurd inputs wrap instead of overflowing.
    unsigned long t = (unsigned long)m - (unsigned long)(long)M0;
    t = t * (unsigned long)(long)Measure + (unsigned long)b;
    t = t * (unsigned long)(long)Beat + (unsigned long)k + (unsigned long)T0;
    return (long)t;
}

// Truncating division and remainder that wrap instead of overflowing for
// the one quotient that does not fit (the least value divided by -1); b != 0.
static long long tdiv(long long a, long long b)
{
    return b == -1 ? (long long)(0ULL - (unsigned long long)a) : a / b;
}

static long long tmod(long long a, long long b) { return b == -1 ? 0 : a % b; }

// Wrapping difference of two ticks: times come from unchecked delta sums.
static long long tdiff(long t, long t0)
{
    return (long long)((unsigned long long)(long long)t - (unsigned long long)(long long)t0);
}

int ticks_to_mbt(long t, long *m, long *b, long *k)
{
    if (Beat == 0 || Measure == 0)
        return 0;
    long long d = tdiff(t, T0);
    long long q = tdiv(d, Beat);
    *m = (long)((unsigned long long)tdiv(q, Measure) + (unsigned long long)(long long)M0);
    *b = (long)tmod(q, Measure);
    *k = (long)tmod(d, Beat);
    return 1;
}

int timesig_update(long t, long n, long d)
{
    if (d <= 0)
        return 0;
    long long bm = (long long)Beat * Measure;
    if (bm != 0)
        M0 = (int)((unsigned long long)(long long)M0 + (unsigned long long)tdiv(tdiff(t, T0), bm));
    T0 = t;
    Measure = (int)n;
    Beat = (int)((long long)Clicks * 4 / d);
    return 1;
}

long denom_of_exponent(int dd)
{
    const int longbits = (int)(sizeof(long) * CHAR_BIT);
    return dd <= 0 ? 1 : dd < longbits - 1 ? 1L << dd : LONG_MAX;
}

// The start of the file: 4/4 with a beat of Clicks, known once the header is.
static void wholefile_start()
{
    if (Timesigs.empty())
        Timesigs.push_back(Timesig{0, 4, Clicks, 0});
}

// Measure numbers from entry `from` on, each from the one before it: the
// whole bars between the two ticks, and one more for a bar left unfinished.
static void wholefile_number(size_t from)
{
    if (from == 0) {
        Timesigs[0].m0 = 0;
        from = 1;
    }
    for (size_t i = from; i < Timesigs.size(); i++) {
        const Timesig &p = Timesigs[i - 1];
        unsigned long long d = (unsigned long long)(long long)Timesigs[i].tick -
                               (unsigned long long)(long long)p.tick; // ticks are sorted
        unsigned long long bar = (unsigned long long)((long long)p.beat * p.measure);
        unsigned long long bars = bar == 0 ? 0 : d / bar + (d % bar != 0);
        Timesigs[i].m0 = (long)((unsigned long)p.m0 + (unsigned long)bars);
    }
}

// Index of the first entry from `lo` on whose key is above v; the entries
// are sorted by tick and so by measure too.
static size_t first_after(size_t lo, long v, long Timesig::*key)
{
    size_t hi = Timesigs.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (Timesigs[mid].*key <= v)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void wholefile_timesig(long t, int nn, int dd)
{
    wholefile_start();
    long long beat = (long long)Clicks * 4 / denom_of_exponent(dd);
    Timesig s{t, nn, (int)beat, 0};
    size_t at = first_after(0, t, &Timesig::tick);
    if (at > 0 && Timesigs[at - 1].tick == t) {
        s.m0 = Timesigs[at - 1].m0;
        Timesigs[at - 1] = s;
    } else {
        Timesigs.insert(Timesigs.begin() + (std::ptrdiff_t)at, s);
    }
    wholefile_number(at);
}

static void wholefile_use(const Timesig &s)
{
    M0 = (int)s.m0;
    T0 = s.tick;
    Measure = s.measure;
    Beat = s.beat;
}

void wholefile_at_tick(long t)
{
    wholefile_start();
    wholefile_use(Timesigs[first_after(1, t, &Timesig::tick) - 1]);
}

void wholefile_at_measure(long m)
{
    wholefile_start();
    wholefile_use(Timesigs[first_after(1, m, &Timesig::m0) - 1]);
}
