// SPDX-License-Identifier: MIT
// Tests of chroma_kernel against the test host, built once per interface
// revision (CHROMA_REVISION_CURRENT or CHROMA_REVISION_EARLIER): every message
// and the order of the checks, the worked cases, the result slots written, the
// folding of negative chroma numbers and unusable frequencies, and random calls
// with extreme values that the sanitizers watch for stray reads and writes;
// the work memory, which must not grow with I, and the tables of large calls
// against the logarithms of small ones.
#include "mex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

// Every operator new of this program goes through here, the module's too:
// while Counting, Largest keeps the largest block asked for.
namespace {
bool Counting = false;
std::size_t Largest = 0;
} // namespace

void *operator new(std::size_t n)
{
    if (Counting && n > Largest)
        Largest = n;
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n) { return operator new(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    try {
        return operator new(n);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t n, const std::nothrow_t &t) noexcept { return operator new(n, t); }
// Not inlined: the compiler would take free after an inlined operator new
// for a mismatch.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline))
#endif
void release(void *p)
{
    std::free(p);
}
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, std::size_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t) noexcept { release(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { release(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { release(p); }

namespace {

const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

class Chroma : public ::testing::Test {
protected:
    void TearDown() override { hostReset(); }
};

std::vector<double> data(const mxArray *a)
{
    const double *p = mxGetPr(a);
    size_t n = mxGetNumberOfElements(a);
    return p ? std::vector<double>(p, p + n) : std::vector<double>();
}

std::vector<double> rows12(std::initializer_list<std::pair<int, double>> cells)
{
    std::vector<double> c(12, 0.0);
    for (auto &rc : cells)
        c[rc.first] = rc.second;
    return c;
}

TEST_F(Chroma, CountsAreCheckedFirst)
{
    const mxArray *one = hostScalar(1);
    struct Case {
        int nlhs, nrhs;
        const char *message;
    } cases[] = {
        {1, 0, "Wrong number of inputs."},
        {1, 2, "Wrong number of inputs."},
        {1, 5, "Wrong number of inputs."},
#ifdef CHROMA_REVISION_CURRENT
        {0, 3, "One or two outputs required."},
        {3, 4, "One or two outputs required."},
#else
        {1, 4, "Wrong number of inputs."},
        {0, 3, "Exactly one output required."},
        {2, 3, "Exactly one output required."},
#endif
    };
    for (const Case &c : cases) {
        HostCall r = hostCall(c.nlhs, std::vector<const mxArray *>(c.nrhs, one));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.message) << c.nlhs << " " << c.nrhs;
    }
}

TEST_F(Chroma, ClassesSizesAndBAreCheckedBeforeAnyRead)
{
    const mxArray *one = hostScalar(1);
    const mxArray *b12 = hostScalar(12);
    struct Case {
        std::vector<const mxArray *> args;
        const char *message;
    } cases[] = {
        {{hostOfClass(mxLOGICAL_CLASS, 1, 1), one, b12}, "I must be a full double matrix."},
        {{hostSparse(1, 1, {0, 1}, {0}, {440.0}), one, b12}, "I must be a full double matrix."},
        {{one, hostOfClass(mxSTRUCT_CLASS, 1, 1), b12}, "S must be a full double matrix."},
        {{one, one, hostFull(1, 0, {})}, "B must be a non-empty double value."},
        {{one, one, hostOfClass(mxCHAR_CLASS, 1, 2)}, "B must be a non-empty double value."},
        {{hostFull(4, 6, std::vector<double>(24, 1.0)), hostFull(6, 4, std::vector<double>(24, 1.0)), b12},
         "Sizes of argument one and two do not match."},
        {{hostSizesOnly(65536, 32768), hostSizesOnly(65536, 32768), b12},
         "I and S must have fewer than 2^31 elements."},
        {{hostSizesOnly(1LL << 31, 0), hostSizesOnly(1LL << 31, 0), b12},
         "I and S must have fewer than 2^31 elements."},
        {{one, one, hostScalar(0)}, "B must be a whole number of at least 1."},
        {{one, one, hostScalar(0.99)}, "B must be a whole number of at least 1."},
        {{one, one, hostScalar(-3)}, "B must be a whole number of at least 1."},
        {{one, one, hostScalar(NaN)}, "B must be a whole number of at least 1."},
        {{one, one, hostScalar(12.7)}, "B must be a whole number of at least 1."},
        {{one, hostFull(1, 1, {1}, {0}), b12}, "S must be real weights: pass abs (S)."},
        // A complex I, even with zero imaginary parts, before a complex S.
        {{hostFull(1, 1, {440}, {0}), one, b12}, "I must be real frequencies in Hz."},
        {{hostFull(1, 1, {440}, {1}), hostFull(1, 1, {1}, {1}), b12}, "I must be real frequencies in Hz."},
        {{hostFullDims({1, 2, 2}, {440, 440, 440, 440}), hostFullDims({1, 2, 2}, {1, 1, 1, 1}), b12},
         "I must be a full double matrix."},
        {{hostFull(1, 4, {440, 440, 440, 440}), hostFullDims({1, 2, 2}, {1, 1, 1, 1}), b12},
         "S must be a full double matrix."},
        {{one, one, hostScalar(Inf)}, "The chromagram must have fewer than 2^31 elements."},
        {{hostFull(1, 4, {1, 1, 1, 1}), hostFull(1, 4, {1, 1, 1, 1}), hostScalar(1 << 30)},
         "The chromagram must have fewer than 2^31 elements."},
    };
    for (const Case &c : cases) {
        HostCall r = hostCall(1, c.args);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.message);
    }
#ifdef CHROMA_REVISION_CURRENT
    HostCall r = hostCall(1, {one, one, b12, hostOfClass(mxINT32_CLASS, 1, 1)});
    EXPECT_EQ(r.error, "offset must be a full double matrix.");
    for (double off : {NaN, Inf, -Inf}) {
        r = hostCall(2, {one, one, b12, hostScalar(off)});
        EXPECT_EQ(r.error, "offset must be a finite number.");
    }
#endif
}

// 440 Hz and 1000 Hz with B = 12: offset 0, weight 1 in row 0 and 2 in row 2.
TEST_F(Chroma, WorkedCase)
{
    const mxArray *I = hostFull(2, 1, {440, 1000});
    const mxArray *S = hostFull(2, 1, {1, 2});
    HostCall r = hostCall(1, {I, S, hostScalar(12)});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.out.size(), 1u);
    EXPECT_EQ(data(r.out[0]), rows12({{0, 1}, {2, 2}}));
    EXPECT_EQ(r.leftOver, 0);
#ifdef CHROMA_REVISION_CURRENT
    r = hostCall(2, {I, S, hostScalar(12)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(data(r.out[1]), std::vector<double>{0.0});
    r = hostCall(2, {I, S, hostScalar(12), hostScalar(0.25)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(data(r.out[0]), rows12({{0, 1}, {2, 2}}));
    EXPECT_EQ(data(r.out[1]), std::vector<double>{0.25});
    // An empty offset is no offset: estimated.
    r = hostCall(2, {I, S, hostScalar(12), hostFull(0, 0, {})});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(data(r.out[1]), std::vector<double>{0.0});
    // Four inputs, one output: only the first slot exists and is written.
    r = hostCall(1, {I, S, hostScalar(12), hostScalar(0.25)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out.size(), 1u);
#endif
}

// No estimate anywhere: all-zero C, estimated offset -0.5; empty I: B x N
// zeros and the same offset (or the one given).
TEST_F(Chroma, NothingToFold)
{
    HostCall r = hostCall(2, {hostFull(2, 2, {0, 0, 0, 0}), hostFull(2, 2, {1, 1, 1, 1}), hostScalar(12)});
#ifdef CHROMA_REVISION_CURRENT
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(data(r.out[0]), std::vector<double>(24, 0.0));
    EXPECT_EQ(data(r.out[1]), std::vector<double>{-0.5});
    r = hostCall(2, {hostFull(0, 5, {}), hostFull(0, 5, {}), hostScalar(12)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(mxGetM(r.out[0]), 12u);
    EXPECT_EQ(mxGetN(r.out[0]), 5u);
    EXPECT_EQ(data(r.out[0]), std::vector<double>(60, 0.0));
    EXPECT_EQ(data(r.out[1]), std::vector<double>{-0.5});
    r = hostCall(2, {hostFull(0, 0, {}), hostFull(0, 0, {}), hostScalar(24), hostScalar(0.25)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(mxGetM(r.out[0]), 24u);
    EXPECT_EQ(mxGetN(r.out[0]), 0u);
    EXPECT_EQ(data(r.out[1]), std::vector<double>{0.25});
    EXPECT_EQ(r.leftOver, 0);
#else
    EXPECT_EQ(r.error, "Exactly one output required.");
    r = hostCall(1, {hostFull(0, 5, {}), hostFull(0, 5, {}), hostScalar(12)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(data(r.out[0]), std::vector<double>(60, 0.0));
#endif
}

// Whole chroma numbers below zero and
// far below stay in rows 0..B-1 of their own column; unusable frequencies
// (negative, infinite, NaN) add nothing.
TEST_F(Chroma, FoldingStaysInTheColumn)
{
    std::vector<double> I = {13.75, 13.75 * std::pow(2.0, 1.0 / 12), 1e-3, 1e-300, -440, Inf, -Inf, NaN,
                             440,   440,                              440,  440,    440,  440, 440,  440};
    std::vector<double> S(16, 1.0);
    S[0] = 1;
    S[1] = 2;
    HostCall r = hostCall(1, {hostFull(8, 2, I), hostFull(8, 2, S), hostScalar(12)});
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<double> C = data(r.out[0]);
    ASSERT_EQ(C.size(), 24u);
    double col0 = 0, col1 = 0;
    for (int k = 0; k < 12; k++) {
        col0 += C[k];
        col1 += C[12 + k];
    }
    EXPECT_EQ(col0, 1 + 2 + 1 + 1);   // the four usable entries only
    EXPECT_EQ(col1, 8);
    EXPECT_EQ(C[1], 2);                // one semitone above 13.75 Hz
    EXPECT_EQ(C[12], 8);               // 440 Hz: row 0
}

// Random calls with extreme values: every call returns, C is B x N, and each
// column holds exactly the weights of its usable entries (a finite octave
// value; the smallest subnormals underflow to -Inf and count as unusable).
TEST_F(Chroma, RandomCallsStayInBounds)
{
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> dim(0, 10);
    const double specials[] = {0, -0.0, 1e308, -1e308, Inf, -Inf, NaN, 5e-324, 27.5, 13.75, 1e-300};
    for (int t = 0; t < 400; t++) {
        int M = dim(rng), N = dim(rng);
        int B = 1 + int(rng() % 40);
        std::vector<double> I(M * N), S(M * N);
        for (int k = 0; k < M * N; k++) {
            I[k] = (rng() % 3 == 0) ? specials[rng() % 11] : 20.0 + (rng() % 4000);
            S[k] = double(1 + rng() % 5);
        }
        std::vector<const mxArray *> args = {hostFull(M, N, I), hostFull(M, N, S), hostScalar(B)};
        int nlhs = 1;
#ifdef CHROMA_REVISION_CURRENT
        const double offsets[] = {0.3, -0.5, 0.5, 0.75, 7.5, -1e6, 1e300, NaN, Inf};
        if (t % 3 == 0)
            args.push_back(hostScalar(offsets[rng() % 9]));
        nlhs = 1 + int(rng() % 2);
#endif
        HostCall r = hostCall(nlhs, args);
        if (args.size() > 3 && !std::isfinite(mxGetScalar(args[3]))) {
            EXPECT_EQ(r.error, "offset must be a finite number.");
            hostReset();
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(mxGetM(r.out[0]), (size_t)B);
        ASSERT_EQ(mxGetN(r.out[0]), (size_t)N);
        EXPECT_EQ(r.leftOver, 0);
        std::vector<double> C = data(r.out[0]);
        for (int c = 0; c < N && !C.empty(); c++) {
            double want = 0, got = 0;
            for (int k = 0; k < M; k++) {
                double f = I[c * M + k];
                if (f > 0 && std::isfinite(std::log(f * 0.03636363636363636)))
                    want += S[c * M + k];
            }
            for (int k = 0; k < B; k++)
                got += C[c * B + k];
            EXPECT_EQ(got, want) << "call " << t << " column " << c;
        }
        hostReset();
    }
}

// Frequencies for B classes an octave: most anywhere from 13.75 Hz to 14 kHz,
// a third at or a hair away from a boundary of the deviation cells (hundredths
// and half-hundredths of a class) or of the rows corrected by off, and a few
// without a usable estimate.
std::vector<double> frequencies(std::mt19937 &rng, int n, int B, double off)
{
    std::uniform_real_distribution<double> u(0, 1);
    const double specials[] = {0, -0.0, -440, Inf, NaN, 5e-324, 1e-310, 27.5, 1e308};
    std::vector<double> I(n);
    for (double &f : I) {
        const int kind = int(rng() % 10);
        double x = B * (10 * u(rng) - 1); // the chroma position
        if (kind < 2)
            x = std::round(200 * x) / 200;
        else if (kind < 3)
            x = std::round(x) + (off - std::floor(off)) - 0.5;
        if (kind < 3)
            x += (int(rng() % 7) - 3) * 1e-13 * std::fmax(1, std::fabs(x));
        f = kind == 9 ? specials[rng() % 9] : 27.5 * std::pow(2.0, x / B);
    }
    return I;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// A copy of I and S side by side K times: the offset and the chromagram (K
// copies) must be those of one copy, bit for bit. A copy is small enough to
// take every cell and row from a logarithm; the K copies take most from
// tables, where B is small enough for them.
TEST_F(Chroma, LargeCallsMatchSmallOnes)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> w(0, 1);
    const int K = 128;
    struct Case {
        int M, N, B;
    } cases[] = {{30, 32, 1},    {30, 32, 7},     {30, 32, 12},     {30, 32, 36},    {30, 32, 100},
                 {2100, 1, 12},  {2100, 1, 226},  {2100, 1, 1000},  {2100, 1, 3000}};
    for (const Case &cs : cases) {
#ifdef CHROMA_REVISION_CURRENT
        const double offsets[] = {NaN, 0.37, -0.5, 7.5, 1000.25, 2000};
#else
        const double offsets[] = {NaN};
#endif
        for (double off : offsets) {
            const int n = cs.M * cs.N, B = cs.B;
            std::vector<double> I = frequencies(rng, n, B, std::isnan(off) ? 0 : off), S(n);
            for (double &s : S)
                s = w(rng);
            std::vector<double> bigI, bigS;
            for (int k = 0; k < K; k++) {
                bigI.insert(bigI.end(), I.begin(), I.end());
                bigS.insert(bigS.end(), S.begin(), S.end());
            }
            std::vector<const mxArray *> small = {hostFull(cs.M, cs.N, I), hostFull(cs.M, cs.N, S), hostScalar(B)};
            std::vector<const mxArray *> large = {hostFull(cs.M, cs.N * K, bigI), hostFull(cs.M, cs.N * K, bigS),
                                                  hostScalar(B)};
            int nlhs = 1;
#ifdef CHROMA_REVISION_CURRENT
            nlhs = 2;
            if (!std::isnan(off)) {
                small.push_back(hostScalar(off));
                large.push_back(hostScalar(off));
            }
#endif
            HostCall one = hostCall(nlhs, small), all = hostCall(nlhs, large);
            ASSERT_TRUE(one.ok && all.ok) << one.error << all.error;
            std::vector<double> want, C = data(one.out[0]);
            for (int k = 0; k < K; k++)
                want.insert(want.end(), C.begin(), C.end());
            EXPECT_TRUE(same_bits(data(all.out[0]), want)) << cs.M << " x " << cs.N << ", B " << B << ", offset " << off;
            if (nlhs == 2) {
                EXPECT_TRUE(same_bits(data(all.out[1]), data(one.out[1]))) << "B " << B << ", offset " << off;
            }
            hostReset();
        }
    }
}

// The work memory does not grow with I: on 2^20 entries no block the call
// asks for reaches one byte an entry (a work copy of I would be eight).
TEST_F(Chroma, WorkMemoryDoesNotGrowWithI)
{
    const int M = 1024, N = 1024;
    std::mt19937 rng(3);
    std::vector<double> I = frequencies(rng, M * N, 12, 0), S(M * N, 1.0);
    std::vector<const mxArray *> args = {hostFull(M, N, I), hostFull(M, N, S), hostScalar(12)};
    for (int given = 0; given < 2; given++) {
#ifdef CHROMA_REVISION_CURRENT
        if (given)
            args.push_back(hostScalar(0.25));
#else
        if (given)
            break;
#endif
        Largest = 0;
        Counting = true;
        HostCall r = hostCall(1, args);
        Counting = false;
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_LT(Largest, static_cast<std::size_t>(M) * N) << (given ? "offset given" : "offset estimated");
    }
}

} // namespace
