// SPDX-License-Identifier: MIT
// Tests of the notation's rules: the time base arithmetic the printer relies
// on (measure:beat:tick for ordinary and degenerate time bases, and extreme
// tick values, which come from unchecked delta-time sums and must wrap rather
// than overflow), and bank numbers.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "notation.h"

namespace {

struct Case {
    const char *name;
    int beat, measure, m0;
    long t0, t;
    int ok;
    long m, b, k;
};

// Parameterised tests show the case by its name.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class TicksToMbt : public ::testing::TestWithParam<Case> {};

TEST_P(TicksToMbt, Splits)
{
    const Case &c = GetParam();
    timebase_init(96);
    Beat = c.beat;
    Measure = c.measure;
    M0 = c.m0;
    T0 = c.t0;
    long m = -7, b = -7, k = -7;
    EXPECT_EQ(ticks_to_mbt(c.t, &m, &b, &k), c.ok);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(k, c.k);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TicksToMbt,
    ::testing::Values(
        Case{"four_four", 96, 4, 0, 0, 480, 1, 1, 1, 0},
        Case{"before_origin", 96, 3, 1, 480, 0, 1, 0, -2, 0},
        Case{"zero_beat_refused", 0, 4, 0, 0, 480, 0, -7, -7, -7},
        Case{"zero_measure_refused", 96, 0, 0, 0, 480, 0, -7, -7, -7},
        Case{"negative_measure", 96, -1, 0, 0, 192, 1, -2, 0, 0},
        Case{"least_tick_beat_one_measure_minus_one", 1, -1, 0, 0, LONG_MIN, 1, LONG_MIN, 0, 0},
        Case{"difference_wraps", 1, 1, 0, 1, LONG_MIN, 1, LONG_MAX, 0, 0},
        Case{"greatest_tick", 96, 4, 0, 0, LONG_MAX, 1, LONG_MAX / 96 / 4, LONG_MAX / 96 % 4,
             LONG_MAX % 96}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST(TimesigUpdate, MovesTheOriginAndKeepsItForDegenerateBases)
{
    timebase_init(96);
    EXPECT_EQ(timesig_update(480, 3, 4), 1); // 4/4 measures before tick 480
    EXPECT_EQ(M0, 1);
    EXPECT_EQ(T0, 480);
    EXPECT_EQ(Measure, 3);
    EXPECT_EQ(Beat, 96);
    EXPECT_EQ(timesig_update(960, 0, 4), 1); // numerator 0
    EXPECT_EQ(M0, 2);
    EXPECT_EQ(Measure, 0);
    EXPECT_EQ(timesig_update(LONG_MIN, 4, LONG_MAX), 1); // beat Clicks*4/d = 0
    EXPECT_EQ(M0, 2);                                     // Beat * Measure was 0
    EXPECT_EQ(Beat, 0);
    EXPECT_EQ(timesig_update(5, 4, 0), 0); // d <= 0 changes nothing
    EXPECT_EQ(T0, LONG_MIN);
}

TEST(TimesigUpdate, ExtremeTicksWrap)
{
    timebase_init(96);
    Beat = 1;
    Measure = -1;
    T0 = 0;
    EXPECT_EQ(timesig_update(LONG_MIN, 4, 4), 1);
    EXPECT_EQ(T0, LONG_MIN);
    EXPECT_EQ(timesig_update(LONG_MAX, 4, 4), 1);
    EXPECT_EQ(T0, LONG_MAX);
}

// Sharps and flats each way they are spelled, in either case.
TEST(NoteValue, SharpsAndFlats)
{
    const struct {
        const char *text;
        long value;
    } table[] = {{"c5", 60}, {"C5", 60}, {"c#5", 61}, {"c+5", 61}, {"c-5", 59}, {"cb5", 59},
                 {"CB5", 59}, {"db0", 1}, {"a4", 57}, {"b-4", 58}, {"bb4", 58}, {"g#10", 128},
                 {"cb0", -1}, {"x5", 0}};
    for (const auto &row : table)
        EXPECT_EQ(note_value(row.text), row.value) << row.text;
}

TEST(Bankno, DigitsAndLetters)
{
    EXPECT_EQ(bankno("a1", 2), 0);
    EXPECT_EQ(bankno("11", 2), 0);
    EXPECT_EQ(bankno("h8", 2), 63);
    EXPECT_EQ(bankno("218", 3), 71);
    EXPECT_EQ(bankno("H8", 2), 63);
    EXPECT_EQ(bankno("218", 2), 8);
    EXPECT_EQ(bankno("h", 0), 0);
    EXPECT_EQ(bankno("h", -3), 0);
    EXPECT_EQ(bankno("hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh", 32), LONG_MAX);
}

} // namespace
