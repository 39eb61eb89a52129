// SPDX-License-Identifier: MIT
// Tests of unitsum_kernel against the test host: full, sparse and complex
// input, the rules for zero, negative and NaN sums, the second result only
// when asked for, and the argument checks.
#include "mex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

class UnitsumTest : public ::testing::Test {
protected:
    void TearDown() override { hostReset(); }
};

std::vector<double> re(const mxArray *a) { return a->re; }

TEST_F(UnitsumTest, FullArrays)
{
    struct Case {
        mwSize m, n;
        std::vector<double> in, out;
        double total;
    } cases[] = {
        {2, 2, {1, 3, 2, 4}, {0.1, 0.3, 0.2, 0.4}, 10},
        {1, 2, {-1, -3}, {-1, -3}, -4},
        {1, 2, {2, -1}, {2, -1}, 1},
        {2, 1, {0, 0}, {0, 0}, 0},
        {0, 0, {}, {}, 0},
        {0, 3, {}, {}, 0},
        {1, 3, {1, NAN, 2}, {1, NAN, 2}, NAN},
    };
    for (const Case &c : cases) {
        hostReset();
        const mxArray *a = hostFull(c.m, c.n, c.in);
        HostCall r = hostCall(2, {a});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(mxGetM(r.out[0]), size_t(c.m));
        EXPECT_EQ(mxGetN(r.out[0]), size_t(c.n));
        std::vector<double> got = re(r.out[0]);
        ASSERT_EQ(got.size(), c.out.size());
        for (size_t i = 0; i < got.size(); ++i) {
            if (std::isnan(c.out[i]))
                EXPECT_TRUE(std::isnan(got[i]));
            else
                EXPECT_EQ(got[i], c.out[i]);
        }
        double t = *mxGetPr(r.out[1]);
        if (std::isnan(c.total))
            EXPECT_TRUE(std::isnan(t));
        else
            EXPECT_EQ(t, c.total);
        // The input is unchanged (bit for bit, NaN included).
        ASSERT_EQ(re(a).size(), c.in.size());
        if (!c.in.empty()) {
            EXPECT_EQ(std::memcmp(re(a).data(), c.in.data(), c.in.size() * sizeof(double)), 0);
        }
        EXPECT_EQ(r.leftOver, 0);
    }
}

TEST_F(UnitsumTest, DivisionPerValue)
{
    // 1/3 and 2/3 by division differ from multiplication by 1/3 in the last bit
    // for some values; check the quotients exactly.
    HostCall r = hostCall(2, {hostFull(1, 3, {0.7, 1.1, 1.3})});
    ASSERT_TRUE(r.ok);
    double s = 0.7 + 1.1 + 1.3;
    EXPECT_EQ(re(r.out[0]), (std::vector<double>{0.7 / s, 1.1 / s, 1.3 / s}));
}

TEST_F(UnitsumTest, SparseKeepsItsPattern)
{
    // 3 x 3 storing 1 at (0,0) and 3 at (2,1).
    const mxArray *a = hostSparse(3, 3, {0, 1, 2, 2}, {0, 2}, {1, 3});
    HostCall r = hostCall(2, {a});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(mxIsSparse(r.out[0]));
    EXPECT_EQ(re(r.out[0]), (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(r.out[0]->ir, a->ir);
    EXPECT_EQ(r.out[0]->jc, a->jc);
    EXPECT_EQ(*mxGetPr(r.out[1]), 4);
    hostReset();
    // All-zero sparse: nothing stored, sum 0.
    r = hostCall(2, {hostSparse(4, 2, {0, 0, 0}, {}, {})});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(re(r.out[0]).empty());
    EXPECT_EQ(*mxGetPr(r.out[1]), 0);
}

TEST_F(UnitsumTest, ComplexKeepsImaginaryParts)
{
    const mxArray *a = hostFull(1, 2, {1, 3}, {5, -7});
    HostCall r = hostCall(2, {a});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(re(r.out[0]), (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(r.out[0]->im, (std::vector<double>{5, -7}));
    hostReset();
    a = hostSparse(2, 2, {0, 1, 2}, {1, 0}, {2, 2}, {1, 9});
    r = hostCall(1, {a});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(re(r.out[0]), (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(r.out[0]->im, (std::vector<double>{1, 9}));
}

TEST_F(UnitsumTest, SecondResultOnlyWhenAsked)
{
    // The host gives exactly max(nlhs, 1) slots; the sanitizer build catches
    // a write past them.
    for (int nlhs : {0, 1}) {
        HostCall r = hostCall(nlhs, {hostFull(1, 2, {1, 1})});
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.out.size(), 1u);
        EXPECT_EQ(re(r.out[0]), (std::vector<double>{0.5, 0.5}));
        EXPECT_EQ(r.leftOver, 0);
    }
}

TEST_F(UnitsumTest, BadCalls)
{
    const mxArray *ok = hostFull(1, 1, {1});
    EXPECT_EQ(hostCall(1, {}).error, "Exactly one input argument expected.");
    EXPECT_EQ(hostCall(1, {ok, ok}).error, "Exactly one input argument expected.");
    EXPECT_EQ(hostCall(3, {ok}).error, "At most two output arguments expected.");
    for (mxClassID c : {mxSINGLE_CLASS, mxINT32_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS, mxCELL_CLASS,
                        mxSTRUCT_CLASS})
        EXPECT_EQ(hostCall(1, {hostOfClass(c, 2, 2)}).error, "Input must be a double array.");
    EXPECT_EQ(hostCall(1, {hostSizesOnly(65536, 32768)}).error, "Input has too many elements.");
}

} // namespace
