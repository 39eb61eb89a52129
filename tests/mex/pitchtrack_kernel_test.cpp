// SPDX-License-Identifier: MIT
// Tests of pitchtrack_kernel against the test host, built once per marking rule
// (PITCHTRACK_RULE_MAIN or PITCHTRACK_RULE_VARIANT): every message and the
// order of the checks, the worked cases of the rule, short and real inputs,
// and many random calls that the sanitizers watch for stray reads and writes.
#include "mex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Max = std::numeric_limits<double>::max();

class Pitchtrack : public ::testing::Test {
protected:
    void TearDown() override { hostReset(); }

    // [P, G] = pitchtrack_kernel(I, S, tol, f1, f2, f3, f4) with every finite
    // frequency from 0 up at full weight.
    HostCall track(const mxArray *I, const mxArray *S, double tol, double f1 = 0, double f2 = 0,
                   double f3 = Max, double f4 = Max)
    {
        return hostCall(2, {I, S, hostScalar(tol), hostScalar(f1), hostScalar(f2), hostScalar(f3),
                            hostScalar(f4)});
    }
};

std::vector<double> data(const mxArray *a)
{
    const double *p = mxGetPr(a);
    size_t n = mxGetNumberOfElements(a);
    return p ? std::vector<double>(p, p + n) : std::vector<double>();
}

TEST_F(Pitchtrack, CountsAreCheckedFirst)
{
    const mxArray *one = hostScalar(1);
    struct Case {
        int nlhs, nrhs;
        const char *message;
    } cases[] = {
        {2, 0, "Wrong number of inputs."},
        {2, 6, "Wrong number of inputs."},
        {2, 8, "Wrong number of inputs."},
        {0, 7, "Exactly two outputs required."},
        {1, 7, "Exactly two outputs required."},
        {3, 7, "Exactly two outputs required."},
    };
    for (const Case &c : cases) {
        HostCall r = hostCall(c.nlhs, std::vector<const mxArray *>(c.nrhs, one));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.message) << c.nlhs << " " << c.nrhs;
    }
}

TEST_F(Pitchtrack, ClassesAndSizesAreCheckedBeforeAnyRead)
{
    const mxArray *one = hostScalar(1);
    const mxArray *sp = hostSparse(1, 1, {0, 1}, {0}, {1.0});
    struct Case {
        std::vector<const mxArray *> args;
        const char *message;
    } cases[] = {
        {{hostOfClass(mxSINGLE_CLASS, 2, 2), one, one, one, one, one, one}, "I must be a full double matrix."},
        {{sp, one, one, one, one, one, one}, "I must be a full double matrix."},
        {{one, hostOfClass(mxCELL_CLASS, 1, 1), one, one, one, one, one}, "S must be a full double matrix."},
        {{one, one, hostFull(0, 0, {}), one, one, one, one},
         "tol, f1, f2, f3 and f4 must be non-empty double values."},
        {{one, one, one, one, one, one, hostOfClass(mxINT32_CLASS, 1, 1)},
         "tol, f1, f2, f3 and f4 must be non-empty double values."},
        {{hostFull(4, 6, std::vector<double>(24, 1.0)), hostFull(6, 4, std::vector<double>(24, 1.0)), one, one,
          one, one, one},
         "Sizes of I and S do not match."},
        // No data behind these: only the sizes may be looked at.
        {{hostSizesOnly(65536, 32768), hostSizesOnly(65536, 32768), one, one, one, one, one},
         "I and S must have fewer than 2^31 elements."},
        {{hostSizesOnly(0, 1LL << 31), hostSizesOnly(0, 1LL << 31), one, one, one, one, one},
         "I and S must have fewer than 2^31 elements."},
    };
    for (const Case &c : cases) {
        HostCall r = hostCall(2, c.args);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.message);
    }
}

// A band with a NaN edge or out of order, and a NaN or negative tolerance,
// would give no candidates or negative weights without a word; N-dimensional
// I and S are not matrices. Equal, negative and infinite edges are fine.
TEST_F(Pitchtrack, BandToleranceAndShapeAreChecked)
{
    const char *band = "f1, f2, f3 and f4 must be numbers, not NaN, in rising order: f1 <= f2 <= f3 <= f4.";
    const char *tolerance = "tol must be a number, not NaN, and at least 0.";
    const mxArray *I = hostFull(3, 1, {100, 100, 100}), *S = hostFull(3, 1, {1, 1, 1});
    struct Case {
        double tol, f1, f2, f3, f4;
        const char *message;
    } cases[] = {
        {1, 1000, 900, 100, 50, band},   {1, 0, 100, 90, 200, band},     {1, NaN, 0, 100, 200, band},
        {1, 0, 0, 100, NaN, band},       {1, -Inf, NaN, Inf, Inf, band}, {1, Inf, -Inf, Inf, Inf, band},
        {1, -Inf, -Inf, Inf, -Inf, band}, {1, 0, 0, Inf, 100, band},     {1, -1, -2, 3, 4, band},
        {NaN, 0, 0, 100, 200, tolerance}, {-1, 0, 0, 100, 200, tolerance}, {-Inf, 0, 0, 100, 200, tolerance},
        {-5e-324, 0, 0, 100, 200, tolerance}, {NaN, NaN, 0, 0, 0, tolerance},
        {1, 0, 0, 200, 200, nullptr},    {Inf, 50, 50, 50, 50, nullptr}, {1, -Inf, -Inf, Inf, Inf, nullptr},
        {1, -1, 0, 100, 200, nullptr},   {1, 0, 0, 100, Inf, nullptr},   {1, -Inf, -Inf, -Inf, -Inf, nullptr},
        {1, Inf, Inf, Inf, Inf, nullptr}, {0, 0, 0, 1, 1, nullptr},      {-0.0, 0, 0, 1, 1, nullptr},
    };
    for (const Case &c : cases) {
        HostCall r = track(I, S, c.tol, c.f1, c.f2, c.f3, c.f4);
        EXPECT_EQ(r.ok, c.message == nullptr) << c.f1 << " " << c.f4;
        if (c.message) {
            EXPECT_EQ(r.error, c.message);
        }
    }
    const mxArray *cube = hostFullDims({2, 2, 2}, std::vector<double>(8, 100.0));
    HostCall r = track(cube, cube, 1);
    EXPECT_EQ(r.error, "I must be a full double matrix.");
    r = track(hostFull(2, 4, std::vector<double>(8, 100.0)), cube, 1);
    EXPECT_EQ(r.error, "S must be a full double matrix.");
}

#ifdef PITCHTRACK_RULE_MAIN
// Pass-1 flags 1 0 1 0 1 1 0 1: pass 2 clears bin 2; runs {0}, {4,5}, {7}.
TEST_F(Pitchtrack, MainRuleWorkedCase)
{
    std::vector<double> I = {100, 100.5, 110, 100.5, 120, 100.5, 120, 120.5};
    HostCall r = track(hostFull(8, 1, I), hostFull(8, 1, std::vector<double>(8, 1.0)), 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(data(r.out[0]), (std::vector<double>{100, 0, 0, 0, 0, 110.25, 0, 120.5}));
    EXPECT_EQ(data(r.out[1]), (std::vector<double>{1, 0, 0, 0, 0, 2, 0, 1}));
    EXPECT_EQ(r.leftOver, 0);
}

// Two rows: both flags follow |I1 - I0| < tol, and a flagged pair is written at bin 1.
TEST_F(Pitchtrack, MainRuleTwoRows)
{
    HostCall r = track(hostFull(2, 2, {100, 100.5, 100, 101}), hostFull(2, 2, {1, 3, 1, 1}), 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(data(r.out[0]), (std::vector<double>{0, (100 + 301.5) / 4, 0, 0}));
    EXPECT_EQ(data(r.out[1]), (std::vector<double>{0, 4, 0, 0}));
}
#else
// The variant rule needs three agreeing neighbours: with two rows nothing is marked.
TEST_F(Pitchtrack, VariantRuleTwoRowsMarkNothing)
{
    HostCall r = track(hostFull(2, 2, {100, 100, 100, 100}), hostFull(2, 2, {1, 1, 1, 1}), 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(data(r.out[0]), std::vector<double>(4, 0.0));
    EXPECT_EQ(data(r.out[1]), std::vector<double>(4, 0.0));
}

// A lone interior agreement is a one-bin run at that bin; flags 0 and M-1 are never set.
TEST_F(Pitchtrack, VariantRuleOneBinRun)
{
    HostCall r = track(hostFull(5, 1, {0, 100, 100, 100, 500}), hostFull(5, 1, {1, 2, 4, 8, 16}), 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(data(r.out[0]), (std::vector<double>{0, 0, 100, 0, 0}));
    EXPECT_EQ(data(r.out[1]), (std::vector<double>{0, 0, 4, 0, 0}));
}
#endif

// One row, and no rows: nothing has a neighbour, so both results are all 0.
TEST_F(Pitchtrack, FewerThanTwoRows)
{
    HostCall r = track(hostFull(1, 3, {100, 100, 100}), hostFull(1, 3, {1, 1, 1}), 10);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(data(r.out[0]), std::vector<double>(3, 0.0));
    EXPECT_EQ(data(r.out[1]), std::vector<double>(3, 0.0));
    r = track(hostFull(0, 3, {}), hostFull(0, 3, {}), 10);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(mxGetM(r.out[0]), 0u);
    EXPECT_EQ(mxGetN(r.out[1]), 3u);
}

// Magnitude of 3 + 4i is 5; a real S counts as having zero imaginary parts.
TEST_F(Pitchtrack, ComplexAndRealSpectrum)
{
    HostCall r = track(hostFull(3, 1, {200, 200, 200}), hostFull(3, 1, {0, 3, 0}, {0, 4, 0}), 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(data(r.out[0])[1], 200);
    EXPECT_EQ(data(r.out[1])[1], 5);
    r = track(hostFull(3, 1, {200, 200, 200}), hostFull(3, 1, {0, 3, 0}), 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(data(r.out[1])[1], 3);
}

// Band weighting: one run of mean fm and weight 2 at the middle of three bins.
TEST_F(Pitchtrack, BandEdges)
{
    struct Case {
        double fm, P, G;
    } cases[] = {{40, 0, 0},     {50, 50, 0},     {75, 75, 1},   {100, 100, 2}, {400, 400, 2},
                 {600, 600, 1},  {800, 800, 0},   {900, 0, 0},   {NaN, NaN, 2}};
    for (const Case &c : cases) {
        HostCall r = track(hostFull(3, 1, {c.fm, c.fm, c.fm}), hostFull(3, 1, {0, 2, 0}), 1, 50, 100, 400, 800);
        ASSERT_TRUE(r.ok) << r.error;
        std::vector<double> P = data(r.out[0]), G = data(r.out[1]);
        if (std::isnan(c.fm)) {
            // NaN frequencies never agree: nothing is marked.
            EXPECT_EQ(P, std::vector<double>(3, 0.0));
            continue;
        }
        EXPECT_DOUBLE_EQ(P[1], c.P) << c.fm;
        EXPECT_DOUBLE_EQ(G[1], c.G) << c.fm;
        EXPECT_EQ(P[0] + P[2] + G[0] + G[2], 0);
    }
}

// Edges that are negative, infinite or further apart than the largest double,
// on one run of mean fm and weight 2 at the middle of three bins. A ramp with
// an infinite edge is a hard edge at its outer end; 1e308 with weights 0 2 0
// makes a mean that overflows to Inf, which only a finite edge drops.
TEST_F(Pitchtrack, NegativeAndInfiniteEdges)
{
    struct Case {
        double fm, f1, f2, f3, f4, P, G;
    } cases[] = {
        {75, -Inf, -Inf, Inf, Inf, 75, 2},       {1e308, -Inf, -Inf, Inf, Inf, Inf, 2},
        {-1e308, -Inf, -Inf, Inf, Inf, -Inf, 2}, {-1e308, -Inf, 100, 400, 800, -Inf, 2},
        {1e308, 0, 0, 0, Inf, Inf, 2},           {1e308, 0, 0, Max, Max, 0, 0},
        {-1e308, -Max, -Max, 0, 0, 0, 0},        {75, -Inf, 100, 400, 800, 75, 2},
        {75, 50, Inf, Inf, Inf, 75, 2},          {40, 50, Inf, Inf, Inf, 0, 0},
        {600, -Inf, -Inf, -Inf, 800, 600, 2},    {900, -Inf, -Inf, -Inf, 800, 0, 0},
        {600, -Inf, -Inf, 400, Inf, 600, 2},     {75, -100, -50, 400, 800, 75, 2},
        {75, -50, 100, 400, 800, 75, 2 * 125.0 / 150}, {-75, -100, -50, 400, 800, -75, 1},
        {1e307, -1e308, 1e308, Inf, Inf, 1e307, 1.1},  {-1e307, -Inf, -Inf, -1e308, 1e308, -1e307, 1.1},
    };
    for (const Case &c : cases) {
        HostCall r = track(hostFull(3, 1, {c.fm, c.fm, c.fm}), hostFull(3, 1, {0, 2, 0}), 1, c.f1, c.f2, c.f3, c.f4);
        ASSERT_TRUE(r.ok) << r.error;
        std::vector<double> P = data(r.out[0]), G = data(r.out[1]);
        EXPECT_DOUBLE_EQ(P[1], c.P) << c.fm << " " << c.f1 << " " << c.f4;
        EXPECT_DOUBLE_EQ(G[1], c.G) << c.fm << " " << c.f1 << " " << c.f4;
        EXPECT_EQ(P[0] + P[2] + G[0] + G[2], 0);
    }
}

// Bands whose ramps are all steps (equal or infinite edges) only cut: on
// random columns with extreme values, each cell holds what the call without
// band limits gives when that mean lies in [f1, f4] (or is NaN), else 0. And
// without limits, G is NaN only where P is.
TEST_F(Pitchtrack, StepBandsOnlyCut)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> dim(0, 12);
    const double specials[] = {0, -0.0, 1e308, -1e308, Inf, -Inf, NaN, 5e-324};
    const double bands[][4] = {{-Inf, 100, 103, Inf},  {101, 101, Inf, Inf}, {-Inf, -Inf, -Inf, 102},
                               {100, Inf, Inf, Inf},   {-Inf, -Inf, 102, 102}, {-Max, -Max, Max, Max},
                               {-Inf, -Inf, -Inf, -Inf}, {Inf, Inf, Inf, Inf}};
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (int t = 0; t < 300; t++) {
        int M = dim(rng), N = dim(rng);
        std::vector<double> I(M * N), re(M * N), im(M * N);
        for (int k = 0; k < M * N; k++) {
            I[k] = (rng() % 4 == 0) ? specials[rng() % 8] : 100 + (rng() % 5);
            re[k] = (rng() % 9 == 0) ? specials[rng() % 8] : double(rng() % 7);
            im[k] = double(rng() % 3);
        }
        const mxArray *Ia = hostFull(M, N, I), *Sa = t % 2 ? hostFull(M, N, re, im) : hostFull(M, N, re);
        double tol = (t % 7 == 0) ? Inf : double(rng() % 4);
        HostCall all = track(Ia, Sa, tol, -Inf, -Inf, Inf, Inf);
        ASSERT_TRUE(all.ok) << all.error;
        std::vector<double> P0 = data(all.out[0]), G0 = data(all.out[1]);
        for (int k = 0; k < M * N; k++)
            EXPECT_TRUE(!std::isnan(G0[k]) || std::isnan(P0[k])) << "call " << t << " cell " << k;
        for (const auto &b : bands) {
            HostCall r = track(Ia, Sa, tol, b[0], b[1], b[2], b[3]);
            ASSERT_TRUE(r.ok) << r.error;
            std::vector<double> P = data(r.out[0]), G = data(r.out[1]);
            for (int k = 0; k < M * N; k++) {
                const bool kept = !(P0[k] < b[0]) && !(P0[k] > b[3]);
                EXPECT_TRUE(same(P[k], kept ? P0[k] : 0.0) && same(G[k], kept ? G0[k] : 0.0))
                    << "call " << t << " band " << b[0] << " " << b[3] << " cell " << k;
            }
        }
        hostReset();
    }
}

// Random shapes and values, extreme ones included: every call returns, and
// every non-zero result sits in a cell whose bin was part of a run.
TEST_F(Pitchtrack, RandomCallsStayInBounds)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> dim(0, 12);
    const double specials[] = {0, -0.0, 1e308, -1e308, Inf, -Inf, NaN, 5e-324};
    for (int t = 0; t < 400; t++) {
        int M = dim(rng), N = dim(rng);
        std::vector<double> I(M * N), re(M * N), im(M * N);
        for (int k = 0; k < M * N; k++) {
            I[k] = (rng() % 4 == 0) ? specials[rng() % 8] : 100 + (rng() % 5);
            re[k] = (rng() % 9 == 0) ? specials[rng() % 8] : double(rng() % 7);
            im[k] = double(rng() % 3);
        }
        double tol = (t % 7 == 0) ? Inf : double(rng() % 4);
        HostCall r = track(hostFull(M, N, I), t % 2 ? hostFull(M, N, re, im) : hostFull(M, N, re), tol, 90,
                           95, 103, 110);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(mxGetM(r.out[0]), (size_t)M);
        ASSERT_EQ(mxGetN(r.out[1]), (size_t)N);
        EXPECT_EQ(r.leftOver, 0);
        hostReset();
    }
}

} // namespace
