// SPDX-License-Identifier: MIT
// Tests of boxoverlap_kernel against the test host: areas and normalised
// overlaps of the hand-worked pairs, edges and corners, inverted rectangles,
// NaN rules, trace lines in storage order, row/column edge lists, empty sets,
// the second result only when asked for, and the argument checks.
#include "mex.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Calls the overlap kernel through hostCall and compares its matrices, printed trace and error
// texts with values worked by hand. Rects holds the edge lists of one set, and make turns two sets
// and a trace switch into the nine arguments. Their order fixes the positions that tests
// overwrite: 0 to 3 for set A, 4 to 7 for set B, 8 for the switch. The fixture resets the host
// after each test, since printed text and arrays live there.
class BoxoverlapTest : public ::testing::Test {
protected:
    void TearDown() override { hostReset(); }
};

// Parallel lists: the values at one index form a rectangle with left, right, upper and lower edge.
// The upper edge is the larger number, as in {0}, {1}, {1}, {0} for the unit square.
struct Rects {
    std::vector<double> l, r, u, d;
};

// Inputs for sets A and B as row vectors (column vectors when cols is false).
std::vector<const mxArray *> make(const Rects &a, const Rects &b, double trace, bool rows = true)
{
    std::vector<const mxArray *> v;
    for (const Rects *s : {&a, &b})
        for (const std::vector<double> *e : {&s->l, &s->r, &s->u, &s->d}) {
            // An empty list becomes 0 x 0, not 1 x 0: the kernel counts rectangles by the larger
            // dimension, which would be 1 for a 1 x 0 array.
            mwSize n = static_cast<mwSize>(e->size());
            v.push_back(rows ? hostFull(n == 0 ? 0 : 1, n, *e) : hostFull(n, n == 0 ? 0 : 1, *e));
        }
    v.push_back(hostScalar(trace));
    return v;
}

TEST_F(BoxoverlapTest, HandWorkedPairs)
{
    // In the first pair both directions overlap from 0.5 to 1, so the area is 0.5 * 0.5 = 0.25. In
    // the second the unit square lies inside a 2 x 2 one: area 1, divided by the larger square's
    // 4, gives 0.25.
    struct Case {
        Rects a, b;
        double area, norm;
    } cases[] = {
        {{{0}, {1}, {1}, {0}}, {{0.5}, {1.5}, {1.5}, {0.5}}, 0.25, 0.25},
        {{{0}, {2}, {2}, {0}}, {{0}, {1}, {1}, {0}}, 1, 0.25},
        {{{0}, {1}, {1}, {0}}, {{1}, {2}, {1}, {0}}, 0, 0},       // shared edge
        {{{0}, {1}, {1}, {0}}, {{1}, {2}, {2}, {1}}, 0, 0},       // shared corner
        {{{1}, {0}, {1}, {0}}, {{0}, {1}, {1}, {0}}, 0, 0},       // right left of left
        {{{0}, {1}, {0}, {1}}, {{0}, {1}, {1}, {0}}, 0, 0},       // upper below lower
        {{{NAN}, {1}, {1}, {0}}, {{0.5}, {1.5}, {1.5}, {0.5}}, 0.25, 0.25}, // B's value taken
        {{{0}, {1}, {1}, {0}}, {{NAN}, {1.5}, {1.5}, {0.5}}, 0, 0}, // NaN area: no overlap
    };
    for (const Case &c : cases) {
        hostReset();
        HostCall r = hostCall(2, make(c.a, c.b, 0));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.out[0]->re, (std::vector<double>{c.area}));
        ASSERT_FALSE(std::isnan(r.out[1]->re[0]));
        EXPECT_EQ(r.out[1]->re, (std::vector<double>{c.norm}));
        EXPECT_EQ(hostPrinted, "");
    }
}

TEST_F(BoxoverlapTest, TraceLinesInStorageOrder)
{
    // A: unit square and (0,2,2,0); B: (0.5,1.5,1.5,0.5) and (5,6,6,5) and (0,1,1,0).
    Rects a{{0, 0}, {1, 2}, {1, 2}, {0, 0}};
    Rects b{{0.5, 5, 0}, {1.5, 6, 1}, {1.5, 6, 1}, {0.5, 5, 0}};
    HostCall r = hostCall(2, make(a, b, 1));
    ASSERT_TRUE(r.ok) << r.error;
    // Here j counts the rectangles of B and i those of A, both from 0, with i running fastest.
    // There is no line for j=1 because that rectangle overlaps nothing.
    EXPECT_EQ(hostPrinted, "j=0,i=0,overlap=0.250, norm=0.250\n"
                           "j=0,i=1,overlap=1.000, norm=0.250\n"
                           "j=2,i=0,overlap=1.000, norm=1.000\n"
                           "j=2,i=1,overlap=1.000, norm=0.250\n");
    EXPECT_EQ(mxGetM(r.out[0]), 2u);
    EXPECT_EQ(mxGetN(r.out[0]), 3u);
    // Column by column, with A down the rows and B across: (0.25, 1), (0, 0), (1, 1).
    EXPECT_EQ(r.out[0]->re, (std::vector<double>{0.25, 1, 0, 0, 1, 1}));
    EXPECT_EQ(r.out[1]->re, (std::vector<double>{0.25, 0.25, 0, 0, 1, 0.25}));
    hostReset();
    hostCall(1, make(a, b, NAN));
    EXPECT_NE(hostPrinted, "");   // NaN counts as on
    hostPrinted.clear();
    hostCall(1, make(a, b, 0));
    EXPECT_EQ(hostPrinted, "");
}

TEST_F(BoxoverlapTest, RowsAndColumnsAlike)
{
    Rects a{{0, 0}, {1, 2}, {1, 2}, {0, 0}}, b{{0.5, 0}, {1.5, 1}, {1.5, 1}, {0.5, 0}};
    HostCall rr = hostCall(2, make(a, b, 0, true));
    HostCall cc = hostCall(2, make(a, b, 0, false));
    ASSERT_TRUE(rr.ok && cc.ok);
    EXPECT_EQ(rr.out[0]->re, cc.out[0]->re);
    EXPECT_EQ(rr.out[1]->re, cc.out[1]->re);
    // A 2 x 3 matrix of left edges counts 3 rectangles, read from its first 3 elements.
    std::vector<const mxArray *> args = make({{0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}}, b, 0);
    args[0] = hostFull(2, 3, {0, 0, 0, 9, 9, 9});
    HostCall m = hostCall(1, args);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(mxGetM(m.out[0]), 3u);
}

TEST_F(BoxoverlapTest, EmptySets)
{
    Rects one{{0}, {1}, {1}, {0}}, none{{}, {}, {}, {}};
    HostCall r = hostCall(2, make(none, one, 0));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(mxGetM(r.out[0]), 0u);
    EXPECT_EQ(mxGetN(r.out[0]), 1u);
    EXPECT_EQ(mxGetM(r.out[1]), 0u);
    std::vector<const mxArray *> args = make(one, none, 0);
    // BadCalls passes the same empty switch with pairs present and expects an error.
    args[8] = hostFull(0, 0, {});   // the switch is not needed with no pairs
    r = hostCall(2, args);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(mxGetM(r.out[0]), 1u);
    EXPECT_EQ(mxGetN(r.out[0]), 0u);
}

TEST_F(BoxoverlapTest, SecondResultOnlyWhenAsked)
{
    Rects a{{0}, {1}, {1}, {0}}, b{{0.5}, {1.5}, {1.5}, {0.5}};
    for (int nlhs : {0, 1}) {
        HostCall r = hostCall(nlhs, make(a, b, 0));
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.out.size(), 1u);
        EXPECT_EQ(r.out[0]->re, (std::vector<double>{0.25}));
        EXPECT_EQ(r.leftOver, 0);
    }
}

TEST_F(BoxoverlapTest, BadCalls)
{
    Rects a{{0, 1}, {1, 2}, {1, 1}, {0, 0}}, b{{0.5}, {1.5}, {1.5}, {0.5}};
    std::vector<const mxArray *> good = make(a, b, 0);
    std::vector<const mxArray *> eight(good.begin(), good.begin() + 8);
    EXPECT_EQ(hostCall(1, eight).error, "Exactly nine input arguments expected.");
    EXPECT_EQ(hostCall(3, good).error, "At most two output arguments expected.");
    const char *shortA = "Every edge list of set A must hold as many values as the larger dimension of its left edges.";
    const char *shortB = "Every edge list of set B must hold as many values as the larger dimension of its left edges.";
    // Each case breaks one argument of a valid call with two rectangles in A and one in B. A 0 x 3
    // list of left edges announces 3 values but holds none. 65536 x 32768 is 2^31 elements, and
    // the 1 x 1 x 2 array has the right number of values, so only its shape is wrong.
    struct Case {
        int pos;
        const mxArray *arg;
        const char *msg;
    } cases[] = {
        {0, hostOfClass(mxSINGLE_CLASS, 1, 2), "Every input must be a full double array."},
        {8, hostOfClass(mxLOGICAL_CLASS, 1, 1), "Every input must be a full double array."},
        {5, hostSparse(1, 1, {0, 1}, {0}, {1}), "Every input must be a full double array."},
        {2, hostFull(1, 1, {1}), shortA},
        {0, hostFull(0, 3, {}), shortA},
        {7, hostFull(0, 0, {}), shortB},
        {4, hostFull(3, 0, {}), shortB},
        {8, hostFull(0, 0, {}), "The trace switch must not be empty."},
        {3, hostSizesOnly(65536, 32768), "An input has too many elements."},
        {1, hostFullDims({1, 1, 2}, {1, 2}), "Every input must be a vector or a matrix, not an array of more dimensions."},
    };
    for (const Case &c : cases) {
        // Starts again from the valid arguments, so that no earlier replacement can cause the
        // message.
        std::vector<const mxArray *> args(good);
        args[c.pos] = c.arg;
        EXPECT_EQ(hostCall(2, args).error, c.msg) << "input " << c.pos + 1;
    }
}

} // namespace
