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
// change, in any order; tempomap_finish(m); then tempomap_time(m, tick, ...).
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

// The time of `tick` in seconds, to a double's precision.
inline double tempomap_seconds(const tempo_map &m, tm_u64 tick)
{
    tm_u64 w, p;
    tempomap_time(m, tick, &w, &p);
    return ((double)w + (m.den != 0 ? (double)p / (double)m.den : 0.0)) * 1e-6;
}

#endif
