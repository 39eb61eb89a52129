// SPDX-License-Identifier: MIT
// The MIDI text notation's shared tables and time arithmetic; see notation.h.
#include "notation.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "seed.h"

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

// Time signatures of the whole file, a treap ordered by tick in which each
// node also holds the bars from its signature to the next one and the sum of
// them over its subtree: the measure number of a signature is the sum of the
// bars before it, so that signatures met in any order (a later track's may
// come before an earlier one's) cost a logarithmic time each, not a renumber
// of every later one. Nodes live in one vector and link by index. The
// priorities come from a seed the system draws at random, so no file can be
// made to turn the tree into a list, and every walk is a loop: the depth of
// the tree never becomes the depth of the stack.
struct Timesig {
    long tick;
    int measure, beat;
    unsigned long bars; // from this signature to the next (a cut-short bar counts)
    unsigned long sum;  // bars of the subtree
    unsigned prio;
    int left, right; // -1: none
};
static std::vector<Timesig> Timesigs;
static std::vector<int> Path; // nodes on a walk from the root, for the sums
static int Root = -1;
static unsigned Seed = 0;
int Wholefile = 0;

// The signature found by tick last and the ticks it holds for, so that the
// tree is searched again only when a time leaves them; any new signature
// forgets it. The same for the signature found by measure last.
Held_signature Ticks_held;
static Held_signature Measures_held; // the same by measure numbers

void timebase_init(int clicks)
{
    Timesigs.clear();
    Root = -1;
    Ticks_held.valid = Measures_held.valid = false;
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

int mbt_to_ticks_checked(long m, long b, long k, long *t)
{
    long v;
    if (__builtin_sub_overflow(m, (long)M0, &v) || __builtin_mul_overflow(v, (long)Measure, &v) ||
        __builtin_add_overflow(v, b, &v) || __builtin_mul_overflow(v, (long)Beat, &v) ||
        __builtin_add_overflow(v, k, &v) || __builtin_add_overflow(v, T0, &v))
        return 0;
    *t = v;
    return 1;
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

// Next priority: xorshift32 from a seed the system draws once per process.
static unsigned next_prio()
{
    if (Seed == 0) {
        unsigned long long s = random_seed();
        Seed = (unsigned)(s ^ (s >> 32));
        if (Seed == 0)
            Seed = 2463534242u;
    }
    Seed ^= Seed << 13;
    Seed ^= Seed >> 17;
    Seed ^= Seed << 5;
    return Seed;
}

// The start of the file: 4/4 with a beat of Clicks, known once the header is.
static void wholefile_start()
{
    if (Root >= 0)
        return;
    Timesigs.push_back(Timesig{0, 4, Clicks, 0, 0, next_prio(), -1, -1});
    Root = 0;
}

static unsigned long sum_of(int x) { return x < 0 ? 0 : Timesigs[(size_t)x].sum; }

static void pull(int x)
{
    Timesig &n = Timesigs[(size_t)x];
    n.sum = sum_of(n.left) + n.bars + sum_of(n.right);
}

// Sums again the nodes on Path, from the deepest up.
static void pull_path()
{
    for (size_t i = Path.size(); i-- > 0;)
        pull(Path[i]);
    Path.clear();
}

// Node of the signature at tick t (exact), or of the nearest one after it
// (after = 1) or before it (after = -1); -1 when there is none.
static int wholefile_find(long t, int after)
{
    int found = -1;
    for (int x = Root; x >= 0;) {
        const Timesig &n = Timesigs[(size_t)x];
        if (after == 0 && n.tick == t)
            return x;
        if (n.tick > t || (after < 0 && n.tick == t)) {
            if (after > 0 && n.tick > t)
                found = x;
            x = n.left;
        } else {
            if (after < 0 && n.tick < t)
                found = x;
            x = n.right;
        }
    }
    return found;
}

// Puts the new node x (no tick of the tree equals its own) where its
// priority belongs: below every node of a higher one, with the subtree it
// displaces split by tick into its two children.
static void insert(int x)
{
    long t = Timesigs[(size_t)x].tick;
    unsigned prio = Timesigs[(size_t)x].prio;
    int *link = &Root;
    while (*link >= 0 && Timesigs[(size_t)*link].prio >= prio) {
        Timesig &n = Timesigs[(size_t)*link];
        Path.push_back(*link);
        link = t < n.tick ? &n.left : &n.right;
    }
    int rest = *link;
    *link = x;
    Path.push_back(x);
    int *lo = &Timesigs[(size_t)x].left, *hi = &Timesigs[(size_t)x].right;
    while (rest >= 0) { // the split: each node visited loses one side
        Timesig &n = Timesigs[(size_t)rest];
        Path.push_back(rest);
        if (n.tick < t) {
            *lo = rest;
            lo = &n.right;
            rest = n.right;
        } else {
            *hi = rest;
            hi = &n.left;
            rest = n.left;
        }
    }
    *lo = *hi = -1;
    pull_path();
}

// Recomputes the sums on the path to the node at tick t.
static void repull(long t)
{
    for (int x = Root; x >= 0;) {
        const Timesig &n = Timesigs[(size_t)x];
        Path.push_back(x);
        if (t == n.tick)
            break;
        x = t < n.tick ? n.left : n.right;
    }
    pull_path();
}

// The bars of node x: whole bars up to the next signature, and one more
// for a bar left unfinished; none when a bar has no length.
static void wholefile_bars(int x)
{
    Timesig &n = Timesigs[(size_t)x];
    int next = wholefile_find(n.tick, 1);
    unsigned long long bar = (unsigned long long)((long long)n.beat * n.measure);
    n.bars = 0;
    if (next >= 0 && bar != 0) {
        unsigned long long d = (unsigned long long)(long long)Timesigs[(size_t)next].tick -
                               (unsigned long long)(long long)n.tick; // next is later
        n.bars = (unsigned long)(d / bar + (d % bar != 0));
    }
    repull(n.tick);
}

void wholefile_timesig(long t, int nn, int dd)
{
    Ticks_held.valid = Measures_held.valid = false;
    wholefile_start();
    int beat = (int)((long long)Clicks * 4 / denom_of_exponent(dd));
    int x = wholefile_find(t, 0);
    if (x >= 0) { // a later one at the same tick replaces it
        Timesigs[(size_t)x].measure = nn;
        Timesigs[(size_t)x].beat = beat;
    } else {
        Timesigs.push_back(Timesig{t, nn, beat, 0, 0, next_prio(), -1, -1});
        x = (int)Timesigs.size() - 1;
        insert(x);
        int before = wholefile_find(t, -1);
        if (before >= 0)
            wholefile_bars(before);
    }
    wholefile_bars(x);
}

static void wholefile_use(int x, unsigned long m0)
{
    const Timesig &n = Timesigs[(size_t)x];
    M0 = (int)(long)m0;
    T0 = n.tick;
    Measure = n.measure;
    Beat = n.beat;
}

// Uses the last signature whose tick (by_measure = 0) or whose measure
// number (by_measure = 1) is at or before v; before the first one, the first.
static int wholefile_at(long v, int by_measure, unsigned long *m0_found)
{
    wholefile_start();
    int found = -1;
    unsigned long found_m0 = 0, before = 0; // bars before the subtree in hand
    for (int x = Root; x >= 0;) {
        const Timesig &n = Timesigs[(size_t)x];
        unsigned long m0 = before + sum_of(n.left);
        if (by_measure ? (long)m0 <= v : n.tick <= v) {
            found = x;
            found_m0 = m0;
            before = m0 + n.bars;
            x = n.right;
        } else {
            x = n.left;
        }
    }
    if (found < 0) { // the first signature, whose measure is 0
        found = Root;
        while (Timesigs[(size_t)found].left >= 0)
            found = Timesigs[(size_t)found].left;
    }
    wholefile_use(found, found_m0);
    *m0_found = found_m0;
    return found;
}

// Keeps the signature now in use in h.
static void hold_signature(Held_signature &h)
{
    h.m0 = M0;
    h.t0 = T0;
    h.measure = Measure;
    h.beat = Beat;
}

void wholefile_search_tick(long t)
{
    unsigned long m0;
    wholefile_at(t, 0, &m0);
    int next = wholefile_find(T0, 1);
    Ticks_held.valid = true;
    Ticks_held.lo = T0;
    Ticks_held.to_end = next < 0;
    Ticks_held.hi = next < 0 ? 0 : Timesigs[(size_t)next].tick;
    hold_signature(Ticks_held);
}

void wholefile_at_measure(long m)
{
    if (held_signature_use(Measures_held, m))
        return;
    unsigned long m0;
    int x = wholefile_at(m, 1, &m0);
    unsigned long bars = Timesigs[(size_t)x].bars;
    // Kept only when the file's bars all count in a long (so that measure
    // numbers compare in order) and the signature was found by its measure
    // (before the first one, any measure finds the first).
    Measures_held.valid = sum_of(Root) <= (unsigned long)LONG_MAX && (long)m0 <= m;
    Measures_held.lo = (long)m0;
    Measures_held.to_end = wholefile_find(T0, 1) < 0;
    Measures_held.hi = (long)(m0 + bars);
    hold_signature(Measures_held);
}
