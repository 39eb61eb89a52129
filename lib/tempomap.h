// SPDX-License-Identifier: MIT
// Time in microseconds of a tick of a Standard MIDI File, exactly.
//
// A metrical division (ticks per quarter note) makes the time of a tick the
// sum, over the tempo segments before it, of ticks times microseconds per
// quarter over the division: 500000 until the first tempo change, a change
// at tick t holding from t on (of several at one tick, the last added). An
// SMPTE division makes it ticks over frames per second times ticks per
// frame, whatever the tempo; the frame rate 29 stands for 30000/1001 (drop
// frame). The time comes as whole microseconds plus a fraction part/den, so
// nothing is rounded until it is printed. Counts are unsigned 64-bit: a file
// would need times beyond half a million years to wrap them.
//
// Use: tempomap_init(m, division); tempomap_add(m, tick, tempo) for every
// change, in any order; tempomap_finish(m); then tempomap_time(m, tick, ...)
// (or a tempo_cursor's tempomap_us_on() for ticks in order).
// Header-only, shared by mididis and the midi_notes module.
#ifndef TEMPOMAP_H
#define TEMPOMAP_H

#include <algorithm>
#include <vector>

typedef unsigned long long tm_u64;

struct tempo_change {
    tm_u64 tick;
    tm_u64 tempo; // microseconds per quarter note
    tm_u64 order; // order of adding: the later of two at one tick wins
};

struct tempo_map {
    int division = 96;                 // the header's division word
    tm_u64 den = 96;                   // ticks per quarter, or (SMPTE) the time's denominator
    tm_u64 smpte_num = 0;              // SMPTE: microseconds per tick = smpte_num / den; 0 if metrical
    std::vector<tempo_change> changes; // after tempomap_finish: one per tick, ascending
    std::vector<tm_u64> whole, part;   // microseconds at each change's tick: whole + part/den
};

// True when ticks of this division have a length: a metrical division above
// 0, or SMPTE with a frame rate and ticks per frame above 0.
inline bool tempomap_init(tempo_map &m, int division)
{
    m = tempo_map();
    m.division = division;
    if (division & 0x8000) {
        int fps = -(signed char)((division >> 8) & 0xff);
        int tpf = division & 0xff;
        // A tick lasts 1e6 / (fps * tpf) microseconds; 29 is 30000/1001 frames.
        m.den = fps == 29 ? (tm_u64)tpf * 30000 : (tm_u64)(fps > 0 ? fps : 0) * (tm_u64)tpf;
        m.smpte_num = fps == 29 ? 1001000000ULL : 1000000ULL;
    } else {
        m.den = (tm_u64)division;
    }
    return m.den != 0;
}

inline void tempomap_add(tempo_map &m, tm_u64 tick, tm_u64 tempo)
{
    m.changes.push_back(tempo_change{tick, tempo, (tm_u64)m.changes.size()});
}

// Moves the time *whole + *part/den on by d ticks at `tempo` microseconds
// per quarter; *part stays below den.
inline void tempomap_step(tm_u64 den, tm_u64 d, tm_u64 tempo, tm_u64 *whole, tm_u64 *part)
{
    *whole += d / den * tempo;
    *part += d % den * tempo; // below 2^16 * 2^24 before the carry
    *whole += *part / den;
    *part %= den;
}

inline void tempomap_finish(tempo_map &m)
{
    std::vector<tempo_change> &c = m.changes;
    std::sort(c.begin(), c.end(), [](const tempo_change &a, const tempo_change &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<tempo_change> one; // the last change at each tick
    for (const tempo_change &t : c) {
        if (!one.empty() && one.back().tick == t.tick)
            one.back() = t;
        else
            one.push_back(t);
    }
    c.swap(one);
    m.whole.assign(c.size(), 0);
    m.part.assign(c.size(), 0);
    if (m.den == 0 || m.smpte_num != 0)
        return;
    tm_u64 tick = 0, tempo = 500000, whole = 0, part = 0;
    for (size_t i = 0; i < c.size(); i++) {
        tempomap_step(m.den, c[i].tick - tick, tempo, &whole, &part);
        m.whole[i] = whole;
        m.part[i] = part;
        tick = c[i].tick;
        tempo = c[i].tempo;
    }
}

// The time of `tick`: *whole microseconds plus *part / m.den. With a
// division of no length, 0.
inline void tempomap_time(const tempo_map &m, tm_u64 tick, tm_u64 *whole, tm_u64 *part)
{
    *whole = *part = 0;
    if (m.den == 0)
        return;
    if (m.smpte_num != 0) {
        *whole = tick / m.den * m.smpte_num;
        tm_u64 r = tick % m.den * m.smpte_num; // below 2^23 * 2^30
        *whole += r / m.den;
        *part = r % m.den;
        return;
    }
    const std::vector<tempo_change> &c = m.changes;
    // The last change at or before tick.
    size_t i = (size_t)(std::upper_bound(c.begin(), c.end(), tick,
                                         [](tm_u64 t, const tempo_change &x) { return t < x.tick; }) -
                        c.begin());
    tm_u64 from = 0, tempo = 500000, w = 0, p = 0;
    if (i > 0) {
        from = c[i - 1].tick;
        tempo = c[i - 1].tempo;
        w = m.whole[i - 1];
        p = m.part[i - 1];
    }
    tempomap_step(m.den, tick - from, tempo, &w, &p);
    *whole = w;
    *part = p;
}

// The time of `tick` in microseconds, rounded to the nearest (a half up).
inline tm_u64 tempomap_us(const tempo_map &m, tm_u64 tick)
{
    tm_u64 w, p;
    tempomap_time(m, tick, &w, &p);
    return w + (p * 2 >= m.den && m.den != 0 ? 1 : 0);
}

// A look-up for ticks that mostly come in order, as a track's events do:
// it keeps the tempo segment of the last tick asked for, and a tick inside
// it takes one division and no search. A tick outside moves the cursor
// there, forward step by step or by a search, so any order gives
// tempomap_us()'s values.
struct tempo_cursor {
    size_t next = 0;            // changes at or before the segment's start
    tm_u64 from = 0;            // the segment's first tick
    tm_u64 span = 0;            // ticks from `from` that the one division takes; 0: none
    tm_u64 tempo = 500000;      // microseconds per quarter
    tm_u64 whole = 0, part = 0; // the time at `from`: whole + part/den
    tm_u64 recip = 0;           // with a 128-bit product: x / (2 den) = (x * recip >> 64) >> shift
    unsigned shift = 0;
};

inline void tempomap_cursor_start(tempo_cursor &k) { k = tempo_cursor(); }

// The time of the tick d ticks into the cursor's segment (d below its span):
// whole + (part + d * tempo) / den to the nearest, a half up, in one
// division, as nothing reaches 2^58.
inline tm_u64 tempomap_us_in(const tempo_map &m, const tempo_cursor &k, tm_u64 d)
{
    tm_u64 x = 2 * (k.part + d * k.tempo) + m.den;
#ifdef __SIZEOF_INT128__
    return k.whole + ((tm_u64)(((unsigned __int128)x * k.recip) >> 64) >> k.shift);
#else
    return k.whole + x / (2 * m.den);
#endif
}

// The cursor moved to the segment of `tick`, then tempomap_us(m, tick).
inline tm_u64 tempomap_us_seek(const tempo_map &m, tempo_cursor &k, tm_u64 tick)
{
    if (m.den == 0 || m.smpte_num != 0)
        return tempomap_us(m, tick); // no tempo counts: nothing to keep
    const std::vector<tempo_change> &c = m.changes;
    auto after = [](tm_u64 t, const tempo_change &x) { return t < x.tick; };
    size_t i = 0;
    if (tick >= k.from) { // a few changes on are stepped over, a long way on searched for
        size_t near = k.next + 8;
        for (i = k.next; i < c.size() && i < near && c[i].tick <= tick;)
            i++;
        if (i == near && i < c.size() && c[i].tick <= tick)
            i = (size_t)(std::upper_bound(c.begin() + (long)i, c.end(), tick, after) - c.begin());
    } else {
        i = (size_t)(std::upper_bound(c.begin(), c.end(), tick, after) - c.begin());
    }
    k = tempo_cursor();
    k.next = i;
    if (i > 0) {
        k.from = c[i - 1].tick;
        k.tempo = c[i - 1].tempo;
        k.whole = m.whole[i - 1];
        k.part = m.part[i - 1];
    }
    // One division while d is below 2^32, the tempo of 24 bits, den of 16.
    if (k.tempo >> 24 == 0 && m.den >> 16 == 0) {
        k.span = i < c.size() && c[i].tick - k.from < (1ULL << 32) ? c[i].tick - k.from : 1ULL << 32;
#ifdef __SIZEOF_INT128__
        // The division by a multiplication: with 2^l >= 2 den and x below
        // 2^n, ceil(2^(n + l) / (2 den)) gives every quotient exactly
        // (Granlund and Montgomery, 1994, theorem 4.2). n of 58 or more,
        // and of 64 - l or more, keeps it within 64 bits and the shift at a
        // whole word or more.
        unsigned l = 0;
        while ((1ULL << l) < 2 * m.den)
            l++;
        unsigned n = l < 6 ? 64 - l : 58;
        k.shift = n + l - 64;
        k.recip = (tm_u64)((((unsigned __int128)1 << (n + l)) - 1) / (2 * m.den) + 1);
#endif
    }
    tm_u64 d = tick - k.from;
    if (d < k.span)
        return tempomap_us_in(m, k, d);
    tm_u64 w = k.whole, p = k.part;
    tempomap_step(m.den, d, k.tempo, &w, &p);
    return w + (p * 2 >= m.den ? 1 : 0);
}

// tempomap_us(m, tick), from the cursor's segment on.
inline tm_u64 tempomap_us_on(const tempo_map &m, tempo_cursor &k, tm_u64 tick)
{
    tm_u64 d = tick - k.from;
    return d < k.span ? tempomap_us_in(m, k, d) : tempomap_us_seek(m, k, tick);
}

// The time of `tick` in seconds, to a double's precision.
inline double tempomap_seconds(const tempo_map &m, tm_u64 tick)
{
    tm_u64 w, p;
    tempomap_time(m, tick, &w, &p);
    return ((double)w + (m.den != 0 ? (double)p / (double)m.den : 0.0)) * 1e-6;
}

#endif
