// SPDX-License-Identifier: MIT
// Tests of rowscale_kernel against the test host: row and column vectors,
// longer vectors, empty matrices, IEEE products, and the argument checks.
#include "mex.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks that the kernel multiplies row i of A by element i of v and returns a real result. Each
// test builds its arrays with the host's helpers, passes them to hostCall after the number of
// outputs, and reads ok, error or out from the returned HostCall. The fixture calls hostReset
// after each test, so no test may keep an array for the next one.
class RowscaleTest : public ::testing::Test {
protected:
    void TearDown() override { hostReset(); }
};

TEST_F(RowscaleTest, ScalesEachRow)
{
    // Values are column-major: the rows are (1, 2) and (3, 4), which become (10, 20) and (300,
    // 400).
    const mxArray *a = hostFull(2, 2, {1, 3, 2, 4});
    const std::vector<double> want{10, 300, 20, 400};
    // Only the first two elements of v in storage order count, whatever its shape; 7, 8 and 5, 5
    // must not show in the result.
    for (const mxArray *v : {hostFull(2, 1, {10, 100}), hostFull(1, 2, {10, 100}),
                             hostFull(1, 4, {10, 100, 7, 8}), hostFull(2, 2, {10, 100, 5, 5})}) {
        HostCall r = hostCall(1, {a, v});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.out[0]->re, want);
        EXPECT_FALSE(mxIsComplex(r.out[0]));
    }
    EXPECT_EQ(a->re, (std::vector<double>{1, 3, 2, 4}));
}

// Element by element: an N-dimensional A keeps every dimension, each page
// scaled by the same v.
TEST_F(RowscaleTest, KeepsTheShapeOfAnArray)
{
    HostCall r = hostCall(1, {hostFullDims({2, 1, 3}, {1, 1, 2, 2, 3, 3}), hostFull(2, 1, {10, 100})});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(mxGetNumberOfDimensions(r.out[0]), 3);
    const mwSize *d = mxGetDimensions(r.out[0]);
    EXPECT_EQ(std::vector<mwSize>(d, d + 3), (std::vector<mwSize>{2, 1, 3}));
    EXPECT_EQ(r.out[0]->re, (std::vector<double>{10, 100, 20, 200, 30, 300}));
}

TEST_F(RowscaleTest, ZerosNaNsAndInfinities)
{
    // Column-major 2 x 2: rows (NaN, 1) and (INF, 2); v = (0, NaN).
    HostCall r = hostCall(1, {hostFull(2, 2, {NAN, INFINITY, 1, 2}), hostFull(2, 1, {0, NAN})});
    ASSERT_TRUE(r.ok);
    const std::vector<double> &b = r.out[0]->re;
    // NaN * 0 and, below, 2 * NaN stay NaN, so a zero factor may not be short-cut to 0.
    EXPECT_TRUE(std::isnan(b[0]));
    // Infinity * 0 is NaN in IEEE arithmetic.
    EXPECT_TRUE(std::isnan(b[1]));
    EXPECT_EQ(b[2], 0.0);
    EXPECT_TRUE(std::isnan(b[3]));
}

TEST_F(RowscaleTest, EmptyMatrixDoesNotReadV)
{
    for (auto [m, n] : {std::pair<mwSize, mwSize>{0, 0}, {0, 3}, {4, 0}}) {
        // The 4 x 0 case has four rows but v has no elements, so the length check seen in BadCalls
        // must not apply to an empty A.
        HostCall r = hostCall(1, {hostFull(m, n, {}), hostFull(0, 0, {})});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(mxGetM(r.out[0]), size_t(m));
        EXPECT_EQ(mxGetN(r.out[0]), size_t(n));
    }
}

TEST_F(RowscaleTest, ComplexInputGivesRealProduct)
{
    HostCall r = hostCall(1, {hostFull(1, 2, {1, 2}, {3, 4}), hostFull(1, 1, {2}, {9})});
    ASSERT_TRUE(r.ok);
    // Only real parts are multiplied: 1 * 2 and 2 * 2. A complex product would start with 2 - 27 =
    // -25.
    EXPECT_EQ(r.out[0]->re, (std::vector<double>{2, 4}));
    EXPECT_FALSE(mxIsComplex(r.out[0]));
}

TEST_F(RowscaleTest, BadCalls)
{
    const mxArray *a = hostFull(3, 1, {1, 2, 3}), *v = hostFull(3, 1, {1, 2, 3});
    EXPECT_EQ(hostCall(1, {a}).error, "Exactly two input arguments expected.");
    EXPECT_EQ(hostCall(1, {a, v, v}).error, "Exactly two input arguments expected.");
    EXPECT_EQ(hostCall(2, {a, v}).error, "At most one output argument expected.");
    EXPECT_EQ(hostCall(1, {hostOfClass(mxSINGLE_CLASS, 3, 1), v}).error, "A must be a full double matrix.");
    EXPECT_EQ(hostCall(1, {hostSparse(3, 1, {0, 1}, {0}, {1}), v}).error, "A must be a full double matrix.");
    EXPECT_EQ(hostCall(1, {a, hostOfClass(mxINT32_CLASS, 3, 1)}).error, "v must be a full double array.");
    EXPECT_EQ(hostCall(1, {a, hostFull(1, 2, {1, 2})}).error,
              "v must have at least as many elements as A has rows.");
    // 65536 * 32768 is 2^31 elements. v is also too short for 65536 rows, so the size check has to
    // come first.
    EXPECT_EQ(hostCall(1, {hostSizesOnly(65536, 32768), v}).error, "A has too many elements.");
    HostCall r = hostCall(0, {a, v});
    EXPECT_TRUE(r.ok);
}

} // namespace
