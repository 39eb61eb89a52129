// SPDX-License-Identifier: MIT
// Tests of whole-file bars in the notation unit: measure numbers from time
// signatures met in any order, a signature inside a bar, one replaced at its
// tick, bars of length zero, and the property both programs rely on: every
// tick printed in measure form reads back to the same tick.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "notation.h"

namespace {

struct Sig {
    long tick;
    int nn, dd;
};

struct Case {
    const char *name;
    std::vector<Sig> sigs; // in the order met
    long t;                // a tick and its measure form
    long m, b, k;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Wholefile : public ::testing::TestWithParam<Case> {};

TEST_P(Wholefile, BothDirections)
{
    const Case &c = GetParam();
    timebase_init(96);
    for (const Sig &s : c.sigs)
        wholefile_timesig(s.tick, s.nn, s.dd);
    long m = -7, b = -7, k = -7;
    wholefile_at_tick(c.t);
    ASSERT_EQ(ticks_to_mbt(c.t, &m, &b, &k), 1);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(k, c.k);
    wholefile_at_measure(c.m);
    EXPECT_EQ(mbt_to_ticks(c.m, c.b, c.k), c.t);
}

// Division 96: a 4/4 bar is 384 ticks, 3/4 is 288, 2/4 is 192.
INSTANTIATE_TEST_SUITE_P(
    Table, Wholefile,
    ::testing::Values(
        Case{"no_signature", {}, 500, 1, 1, 20},
        Case{"three_four_from_zero", {{0, 3, 2}}, 300, 1, 0, 12},
        Case{"back_to_four_four", {{0, 3, 2}, {576, 4, 2}}, 600, 2, 0, 24},
        // 3/4 at tick 500, inside bar 1 of 4/4: the new meter starts bar 2.
        Case{"inside_a_bar_before_it", {{500, 3, 2}}, 450, 1, 0, 66},
        Case{"inside_a_bar_at_it", {{500, 3, 2}}, 500, 2, 0, 0},
        Case{"inside_a_bar_after_it", {{500, 3, 2}}, 800, 3, 0, 12},
        // Met later but earlier by tick: 2/4 at 384 (bar 1) renumbers the 3/4
        // at 1000, which now falls inside bar 4 of 2/4 and starts bar 5.
        Case{"earlier_tick_met_later", {{1000, 3, 2}, {384, 2, 2}}, 1000, 5, 0, 0},
        Case{"earlier_tick_met_later_between", {{1000, 3, 2}, {384, 2, 2}}, 900, 3, 1, 36},
        Case{"same_tick_replaces", {{0, 3, 2}, {0, 6, 3}}, 300, 1, 0, 12},
        // 0/4 has bars of no length: the next signature keeps its measure.
        Case{"after_an_empty_meter", {{384, 0, 2}, {768, 4, 2}}, 800, 1, 0, 32},
        Case{"before_the_first_signature", {{192, 3, 2}}, 100, 0, 1, 4}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST(WholefileEmptyMeter, HasNoMeasureForm)
{
    timebase_init(96);
    wholefile_timesig(384, 0, 2);
    long m, b, k;
    wholefile_at_tick(500);
    EXPECT_EQ(ticks_to_mbt(500, &m, &b, &k), 0);
    wholefile_timesig(1000, 4, 40); // a beat of 0 ticks
    wholefile_at_tick(1000);
    EXPECT_EQ(ticks_to_mbt(1000, &m, &b, &k), 0);
}

TEST(WholefileStart, IsResetForEachFile)
{
    timebase_init(96);
    wholefile_timesig(0, 3, 2);
    timebase_init(120);
    long m, b, k;
    wholefile_at_tick(480 + 130);
    ASSERT_EQ(ticks_to_mbt(480 + 130, &m, &b, &k), 1);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(k, 10);
}

// The rule written out plainly: the signatures sorted by tick (a later one
// at the same tick replacing the earlier), measure numbers counted from the
// start, and the tick split against the last signature at or before it.
struct Plain {
    int clicks;
    std::vector<Sig> sigs;
    void add(const Sig &s)
    {
        for (Sig &o : sigs)
            if (o.tick == s.tick) {
                o = s;
                return;
            }
        size_t i = 0;
        while (i < sigs.size() && sigs[i].tick < s.tick)
            i++;
        sigs.insert(sigs.begin() + (long)i, s);
    }
    // Measure, beat and tick of t, or false for a bar of no length.
    bool split(long t, long *m, long *b, long *k) const
    {
        long tick = 0, measure = 4, beat = clicks, m0 = 0;
        for (const Sig &s : sigs) {
            if (s.tick > t)
                break;
            long bar = measure * beat;
            if (bar != 0 && s.tick != tick)
                m0 += (s.tick - tick + bar - 1) / bar;
            tick = s.tick;
            measure = s.nn;
            beat = (long)((long long)clicks * 4 / denom_of_exponent(s.dd));
        }
        if (measure == 0 || beat == 0)
            return false;
        long q = (t - tick) / beat;
        *m = m0 + q / measure;
        *b = q % measure;
        *k = (t - tick) % beat;
        return true;
    }
};

// Signatures at random ticks (often inside bars, some empty or beatless, some
// at a tick already used), met in random order like tracks of a format-1
// file; after each one, ticks at and after it are split as the plain rule
// splits them and read back to the same tick.
TEST(WholefileProperty, MatchesThePlainRuleAndReadsBack)
{
    std::mt19937 rng(12);
    for (int file = 0; file < 200; file++) {
        int clicks = (int)(rng() % 3 == 0 ? 1 + rng() % 1000 : 96);
        timebase_init(clicks);
        Plain plain{clicks, {}};
        int nsigs = (int)(rng() % 40);
        for (int s = 0; s < nsigs; s++) {
            Sig sig{(long)(rng() % 20000), (int)(rng() % 8 == 0 ? 0 : 1 + rng() % 12),
                    (int)(rng() % 10 == 0 ? 20 + rng() % 100 : rng() % 6)};
            wholefile_timesig(sig.tick, sig.nn, sig.dd);
            plain.add(sig);
            for (int probe = 0; probe < 50; probe++) {
                long u = probe < 10 ? sig.tick + probe : (long)(rng() % 30000);
                long m, b, k, pm = -1, pb = -1, pk = -1;
                wholefile_at_tick(u);
                bool has = ticks_to_mbt(u, &m, &b, &k);
                ASSERT_EQ(has, plain.split(u, &pm, &pb, &pk)) << "file " << file << " tick " << u;
                if (!has)
                    continue;
                ASSERT_EQ(m, pm) << "file " << file << " tick " << u;
                ASSERT_EQ(b, pb);
                ASSERT_EQ(k, pk);
                wholefile_at_measure(m);
                ASSERT_EQ(mbt_to_ticks(m, b, k), u)
                    << "file " << file << " signature " << s << ": " << m << ":" << b << ":" << k;
            }
        }
    }
}

} // namespace
