// SPDX-License-Identifier: MIT
// Tests of align_path_kernel against the test host: paths on small
// matrices against every monotonic path (brute force), with and without
// the subsequence mode and a band; larger matrices, over several stripes
// of columns, against a plain full-matrix recurrence with the same choices
// on equal costs; the cosine form against the cost matrix it stands for;
// and the refusals.
#include "mex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

const double Inf = std::numeric_limits<double>::infinity();

class AlignPathTest : public ::testing::Test {
protected:
    // GoogleTest runs this after each test, even one that stopped at a failed ASSERT, so no test
    // body has to call hostReset itself.
    void TearDown() override { hostReset(); }
};

// Column-major M x N.
struct Matrix {
    int m, n;
    std::vector<double> v;
    // Rows and columns are 0-based. With m = 3, cell (1, 2) is v[2 * 3 + 1] = v[7]. The cast
    // widens j before the multiplication, so the product is not formed in int.
    double operator()(int i, int j) const { return v[static_cast<size_t>(j) * m + i]; }
};

Matrix random_costs(int m, int n, std::mt19937 &rng, bool whole = false)
{
    std::uniform_real_distribution<double> u(0, 1);
    Matrix d{m, n, std::vector<double>(static_cast<size_t>(m) * n)};
    // Whole costs are 0, 1 or 2, so many paths tie and the choice on equal costs decides the
    // result. Their sums are also exact in double.
    for (double &x : d.v)
        x = whole ? std::floor(3 * u(rng)) : u(rng);
    return d;
}

struct Path {
    // The two vectors run in parallel: cell k of the path is (i[k], j[k]), row first, in order
    // from start to end.
    std::vector<int> i, j;   // 0-based
    double cost = 0;
};

// Calls the module for both outputs and turns them into a Path. A refused call is recorded as a
// failure and gives an empty path, so callers assert that the path is not empty before they use
// front() or back(). ASSERT cannot be used here, because it needs a function that returns void.
Path call_path(const std::vector<const mxArray *> &args)
{
    HostCall r = hostCall(2, args);
    EXPECT_TRUE(r.ok) << r.error;
    Path p;
    if (!r.ok)
        return p;
    const mxArray *P = r.out[0];
    const size_t L = mxGetM(P);
    EXPECT_EQ(mxGetN(P), 2u);
    for (size_t k = 0; k < L; ++k) {
        // P is L x 2 by columns: the first L values are the rows and the next L the columns, both
        // 1-based.
        p.i.push_back(static_cast<int>(P->re[k]) - 1);
        p.j.push_back(static_cast<int>(P->re[L + k]) - 1);
    }
    p.cost = r.out[1]->re[0];
    return p;
}

// The cost of a path under the module's rule, or NaN when it is no path.
double path_cost(const Matrix &d, const Path &p, const double w[3])
{
    // NaN fails every EXPECT_NEAR it meets, so an empty or broken path cannot pass as a cheap one.
    if (p.i.empty())
        return NAN;
    // The start cell counts once, without a weight; each later cell is weighted by the step that
    // enters it. With w = {2, 1, 1}, a start of cost 1 and a diagonal step onto a cell of cost 3
    // give 1 + 2 * 3 = 7.
    double c = d(p.i[0], p.j[0]);
    for (size_t k = 1; k < p.i.size(); ++k) {
        const int di = p.i[k] - p.i[k - 1], dj = p.j[k] - p.j[k - 1];
        const double x = d(p.i[k], p.j[k]);
        if (di == 1 && dj == 1)
            c += w[0] * x;
        else if (di == 1 && dj == 0)
            c += w[1] * x;
        else if (di == 0 && dj == 1)
            c += w[2] * x;
        else
            return NAN;
    }
    return c;
}

// The cheapest cost over every monotonic path from any allowed start to any
// allowed end, enumerated one by one.
double brute_force(const Matrix &d, const double w[3], bool subsequence,
                   const std::vector<int> &lo = {}, const std::vector<int> &hi = {})
{
    // The limits are 0-based rows, inclusive, indexed by column. An empty lo means no band.
    auto inside = [&](int i, int j) {
        return lo.empty() || (i >= lo[j] && i <= hi[j]);
    };
    double best = Inf;
    // A std::function, because the lambda has to call itself by name. Each step raises i or j, so
    // the walk ends, but the number of paths grows exponentially: a 6 x 6 matrix already has 1683
    // from corner to corner, so keep the matrices small.
    std::function<void(int, int, double)> walk = [&](int i, int j, double c) {
        // Dropping a path once its cost is Inf leaves best at Inf when nothing finite reaches an
        // end, and the band test relies on that value.
        if (!inside(i, j) || c == Inf)
            return;
        // Reaching an end does not stop the walk: in subsequence mode the path may still go down
        // the last column, and each of those cells is a possible end too.
        if (j == d.n - 1 && (subsequence || i == d.m - 1) && c < best)
            best = c;
        if (i + 1 < d.m && j + 1 < d.n)
            walk(i + 1, j + 1, c + w[0] * d(i + 1, j + 1));
        if (i + 1 < d.m)
            walk(i + 1, j, c + w[1] * d(i + 1, j));
        if (j + 1 < d.n)
            walk(i, j + 1, c + w[2] * d(i, j + 1));
    };
    for (int i = 0; i < (subsequence ? d.m : 1); ++i)
        walk(i, 0, d(i, 0));
    return best;
}

// The plain recurrence over the whole matrix, with the module's choices on
// equal costs: (1,1), then (0,1), then (1,0); a start before a (1,0) step.
Path full_reference(const Matrix &d, const double w[3], bool subsequence)
{
    const int M = d.m, N = d.n;
    std::vector<double> a(static_cast<size_t>(M) * N, Inf);
    std::vector<int> code(static_cast<size_t>(M) * N, 0);
    auto at = [&](int i, int j) -> double & { return a[static_cast<size_t>(j) * M + i]; };
    // Column by column, rows downwards: the three cells that at(i, j) reads are then already
    // filled.
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < M; ++i) {
            const double c = d(i, j);
            const double fd = i > 0 && j > 0 ? at(i - 1, j - 1) + w[0] * c : Inf;
            const double fl = j > 0 ? at(i, j - 1) + w[2] * c : Inf;
            const double fv = i > 0 ? at(i - 1, j) + w[1] * c : Inf;
            // The strict comparisons settle ties. With all costs 1 in a 2 x 2 matrix and w = {2,
            // 1, 1}, the last cell gets 1 + 2 = 3 diagonally and 2 + 1 = 3 from either side;
            // neither is less than fd, so the code stays 0, the diagonal.
            double t = fl < fd ? fl : fd;
            int s = fl < fd ? 1 : 0;
            // Code 3 marks a start, where the way back ends. In column 0 both fd and fl are Inf,
            // so a start replaces nothing usable; only a step down the column can still beat it
            // below.
            if (j == 0 && (subsequence || i == 0)) {
                t = c;
                s = 3;
            }
            if (fv < t) {
                t = fv;
                s = 2;
            }
            at(i, j) = t;
            code[static_cast<size_t>(j) * M + i] = s;
        }
    Path p;
    int i = M - 1;
    p.cost = at(M - 1, N - 1);
    if (subsequence) {
        p.cost = Inf;
        // The strict comparison keeps the topmost row when several ends cost the same.
        for (int r = 0; r < M; ++r)
            if (at(r, N - 1) < p.cost) {
                p.cost = at(r, N - 1);
                i = r;
            }
    }
    int j = N - 1;
    for (;;) {
        // The way back runs from end to start, so each cell goes in at the front to leave the path
        // in forward order.
        p.i.insert(p.i.begin(), i);
        p.j.insert(p.j.begin(), j);
        const int s = code[static_cast<size_t>(j) * M + i];
        if (s == 3)
            break;
        // Code 0 steps back in both directions, 1 in the column alone and 2 in the row alone.
        if (s != 1)
            --i;
        if (s != 2)
            --j;
    }
    return p;
}

mxArray *as_array(const Matrix &d) { return hostFull(d.m, d.n, d.v); }
// The weights stand in the order path_cost uses: diagonal, one row down, one column on.
mxArray *steps(const double w[3]) { return hostFull(1, 3, {w[0], w[1], w[2]}); }

TEST_F(AlignPathTest, SmallMatricesAgainstEveryPath)
{
    std::mt19937 rng(7);
    const double weights[][3] = {{1, 1, 1}, {2, 1, 1}, {1, 2, 3}, {0.5, 4, 0.25}};
    for (int trial = 0; trial < 300; ++trial) {
        // The remainders walk through all 30 shapes from 1 x 1 to 5 x 6, ten times each, including
        // single rows and columns.
        const int m = 1 + trial % 5, n = 1 + (trial / 5) % 6;
        const Matrix d = random_costs(m, n, rng, trial % 3 == 0);
        const double *w = weights[trial % 4];
        for (bool sub : {false, true}) {
            std::vector<const mxArray *> args = {as_array(d), steps(w)};
            if (sub)
                args.push_back(hostString("subsequence"));
            const Path p = call_path(args);
            const double best = brute_force(d, w, sub);
            // Several paths may share the least cost, so the cost is compared with brute force,
            // not the cells. The next check makes sure that the returned cells really add up to
            // the reported cost.
            EXPECT_NEAR(p.cost, best, 1e-12) << m << " x " << n << (sub ? " subsequence" : "");
            EXPECT_NEAR(path_cost(d, p, w), p.cost, 1e-12);
            ASSERT_FALSE(p.i.empty());
            EXPECT_EQ(p.j.front(), 0);
            EXPECT_EQ(p.j.back(), n - 1);
            if (!sub) {
                EXPECT_EQ(p.i.front(), 0);
                EXPECT_EQ(p.i.back(), m - 1);
            }
        }
    }
}

TEST_F(AlignPathTest, BandAgainstEveryPathWithin)
{
    std::mt19937 rng(11);
    const double w[3] = {2, 1, 1};
    for (int trial = 0; trial < 200; ++trial) {
        const int m = 2 + trial % 5, n = 2 + (trial / 5) % 5;
        const Matrix d = random_costs(m, n, rng);
        // A band that never goes back, with the first and last cells.
        std::vector<int> lo(n), hi(n);
        std::uniform_int_distribution<int> row(0, m - 1);
        for (int j = 0; j < n; ++j) {
            int a = row(rng), b = row(rng);
            if (a > b)
                std::swap(a, b);
            // Taking the maximum with the previous column keeps both limits from falling. In a
            // matrix of 4 rows, draws of (1, 2), (0, 1) and (2, 3) give first rows 0, 0, 2 and
            // last rows 2, 2, 3.
            lo[j] = j ? std::max(lo[j - 1], a) : 0;
            hi[j] = j ? std::max(hi[j - 1], b) : b;
            if (lo[j] > hi[j])
                lo[j] = hi[j];
        }
        // The band must hold the last cell. This can only raise the limit, so the order of the
        // limits still holds.
        hi[n - 1] = m - 1;
        std::vector<double> b;
        for (int j = 0; j < n; ++j) {
            b.push_back(lo[j] + 1);
            b.push_back(hi[j] + 1);
        }
        const double best = brute_force(d, w, false, lo, hi);
        HostCall r = hostCall(2, {as_array(d), steps(w), hostString("band"), hostFull(2, n, b)});
        // The costs are finite, so Inf here means a gap in the band: if column 0 holds row 0 alone
        // and column 1 starts at row 2, no step joins them. The module must then refuse. That is
        // why hostCall comes first: call_path would count the refusal as a failure.
        if (best == Inf) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, "No path of finite cost: every path crosses an Inf cost or leaves the band.");
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error;
        const Path p = call_path({as_array(d), steps(w), hostString("band"), hostFull(2, n, b)});
        EXPECT_NEAR(p.cost, best, 1e-12);
        for (size_t k = 0; k < p.i.size(); ++k) {
            EXPECT_GE(p.i[k], lo[p.j[k]]);
            EXPECT_LE(p.i[k], hi[p.j[k]]);
        }
    }
}

// Wider than one stripe of columns, taller than one, and ties (whole costs):
// the same path as the plain recurrence, cell for cell.
TEST_F(AlignPathTest, LargeMatricesAgainstThePlainRecurrence)
{
    std::mt19937 rng(3);
    const double w[3] = {2, 1, 1};
    for (auto [m, n] : {std::pair<int, int>{37, 600}, {600, 37}, {300, 300}, {1, 700}, {700, 1}}) {
        for (bool whole : {false, true}) {
            const Matrix d = random_costs(m, n, rng, whole);
            for (bool sub : {false, true}) {
                std::vector<const mxArray *> args = {as_array(d), steps(w)};
                if (sub)
                    args.push_back(hostString("subsequence"));
                const Path p = call_path(args);
                const Path q = full_reference(d, w, sub);
                EXPECT_EQ(p.i, q.i) << m << " x " << n;
                EXPECT_EQ(p.j, q.j) << m << " x " << n;
                // Compared without a tolerance, so a change to the order of the sums in
                // full_reference can fail here through rounding alone.
                EXPECT_EQ(p.cost, q.cost);
            }
        }
    }
}

TEST_F(AlignPathTest, CosineFormMatchesItsCostMatrix)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    const int K = 12, M = 90, N = 310;
    std::vector<double> x(K * M), y(K * N);
    for (double &v : x)
        v = u(rng) < 0.3 ? u(rng) : 0;
    for (double &v : y)
        v = u(rng) < 0.3 ? u(rng) : 0;
    for (int k = 0; k < K; ++k) {   // a column of zeros on each side
        // Column 5 of X and column 9 of Y are zero, so their pair takes the branch of cost 0
        // below, while either one against a column that is not zero costs 1.
        x[static_cast<size_t>(5) * K + k] = 0;
        y[static_cast<size_t>(9) * K + k] = 0;
    }
    Matrix d{M, N, std::vector<double>(static_cast<size_t>(M) * N)};
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < M; ++i) {
            double xy = 0, xx = 0, yy = 0;
            for (int k = 0; k < K; ++k) {
                xy += x[i * K + k] * y[j * K + k];
                xx += x[i * K + k] * x[i * K + k];
                yy += y[j * K + k] * y[j * K + k];
            }
            // The maximum removes a tiny negative cost when rounding lifts a cosine just above 1.
            d.v[static_cast<size_t>(j) * M + i] =
                xx == 0 && yy == 0 ? 0 : (xx == 0 || yy == 0 ? 1 : std::max(0.0, 1 - xy / std::sqrt(xx * yy)));
        }
    const double w[3] = {2, 1, 1};
    const Path p = call_path({hostFull(K, M, x), hostFull(K, N, y), steps(w)});
    // The cells are not compared, since rounding may pick another path of nearly equal cost. The
    // returned path is priced on d instead.
    const Path q = full_reference(d, w, false);
    // Single-precision cosines: the same total to a millionth.
    EXPECT_NEAR(path_cost(d, p, w), q.cost, 1e-5 * q.cost);
    EXPECT_NEAR(p.cost, q.cost, 1e-5 * q.cost);
    // Two columns of zeros cost 0.
    const Path z = call_path({hostFull(2, 1, {0, 0}), hostFull(2, 2, {0, 0, 0, 0}), steps(w)});
    EXPECT_EQ(z.cost, 0);
}

// An excerpt: the recording is rows 40 to 79 of the score, played at half
// speed; the path starts and ends there.
TEST_F(AlignPathTest, SubsequenceFindsTheExcerpt)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0, 1);
    const int K = 6, M = 200, N = 80;
    std::vector<double> x(K * M), y(K * N);
    for (double &v : x)
        v = u(rng);
    for (int j = 0; j < N; ++j)
        for (int k = 0; k < K; ++k)
            y[j * K + k] = x[(40 + j / 2) * K + k];
    const double w[3] = {2, 1, 1};
    const Path p = call_path({hostFull(K, M, x), hostFull(K, N, y), steps(w), hostString("subsequence")});
    ASSERT_FALSE(p.i.empty());
    EXPECT_EQ(p.i.front(), 40);
    EXPECT_EQ(p.i.back(), 79);
    EXPECT_NEAR(p.cost, 0, 1e-5);
    for (size_t k = 0; k < p.i.size(); ++k)
        EXPECT_EQ(p.i[k], 40 + p.j[k] / 2);
}

TEST_F(AlignPathTest, Refusals)
{
    // A valid pair that most cases below reuse, so that the one spoiled argument accounts for the
    // message.
    const mxArray *d = hostFull(2, 2, {0, 1, 1, 0}), *w = hostFull(1, 3, {1, 1, 1});
    auto error = [](const std::vector<const mxArray *> &args, int nlhs = 1) {
        HostCall r = hostCall(nlhs, args);
        EXPECT_FALSE(r.ok);
        return r.error;
    };
    const std::string inputs =
        "Wrong number of inputs: align_path_kernel (D, steps, ...) or align_path_kernel (X, Y, steps, ...).";
    EXPECT_EQ(error({d}), inputs);
    EXPECT_EQ(error({d, d, d, w}), inputs);
    EXPECT_EQ(error({hostString("subsequence")}), inputs);
    EXPECT_EQ(error({d, w}, 3), "At most two outputs: [P, cost].");
    EXPECT_EQ(error({hostOfClass(mxSINGLE_CLASS, 2, 2), w}),
              "D must be a real full double matrix (score frames x recording frames).");
    EXPECT_EQ(error({hostFull(2, 1, {0, 1}, {1, 1}), w}),
              "D must be a real full double matrix (score frames x recording frames).");
    EXPECT_EQ(error({hostFull(0, 3, {}), w}), "D must have at least one row and one column.");
    // Values go in by columns, so the second is D(2, 1) and, in the next case, the third is D(1,
    // 2).
    EXPECT_EQ(error({hostFull(2, 2, {0, NAN, 1, 0}), w}),
              "D(2, 1) is NaN: a cost must be a number (Inf forbids a cell).");
    EXPECT_EQ(error({hostFull(2, 2, {0, 1, -INFINITY, 0}), w}),
              "D(1, 2) is -Inf: a cost must be a number (Inf forbids a cell).");
    const std::string bad_steps =
        "steps must be three weights [w11 w10 w01] (the diagonal step, a step along the score, a step along the recording), each positive and finite.";
    for (const mxArray *s : {hostFull(1, 3, {1, 0, 1}), hostFull(1, 3, {1, -1, 1}), hostFull(1, 3, {1, INFINITY, 1}),
                             hostFull(1, 3, {NAN, 1, 1}), hostFull(1, 2, {1, 1}), hostFull(1, 4, {1, 1, 1, 1}),
                             hostSparse(1, 3, {0, 1, 2, 3}, {0, 0, 0}, {1, 1, 1})})
        EXPECT_EQ(error({d, s}), bad_steps);
    EXPECT_EQ(error({hostFull(12, 3, std::vector<double>(36, 1)), hostFull(13, 4, std::vector<double>(52, 1)), w}),
              "X and Y must have the same number of rows (features): X has 12, Y has 13.");
    EXPECT_EQ(error({hostFull(1, 2, {1, INFINITY}), hostFull(1, 2, {1, 1}), w}),
              "X(1, 2) is infinite: features must be finite.");
    EXPECT_EQ(error({hostFull(1, 2, {1, 1}), hostFull(1, 2, {NAN, 1}), w}), "Y(1, 1) is NaN: features must be finite.");
    EXPECT_EQ(error({d, w, hostString("sub")}), "Unknown option: the options are \"subsequence\" and \"band\", B.");
    EXPECT_EQ(error({d, w, hostString("band")}), "\"band\" must be followed by B.");
    EXPECT_EQ(error({d, w, hostString("band"), hostFull(2, 3, {1, 2, 1, 2, 1, 2})}),
              "The band B must be a real full double 2 x N matrix: the first and last row of each of the N = 2 columns.");
    EXPECT_EQ(error({d, w, hostString("band"), hostFull(2, 2, {1, 2, 2, 1.5})}),
              "The band's column 2 must hold two whole row numbers, 1 <= first <= last <= 2: it holds [2 1.5].");
    // This band also misses cell (1, 1), so the expected message fixes that the check for going
    // back comes before the check of the corners.
    EXPECT_EQ(error({hostFull(3, 2, std::vector<double>(6, 0)), w, hostString("band"), hostFull(2, 2, {2, 3, 1, 3})}),
              "The band must not go back: its first and last rows may only grow from column to column, and column 2 holds [1 3] after [2 3].");
    EXPECT_EQ(error({d, w, hostString("band"), hostFull(2, 2, {2, 2, 2, 2})}),
              "The band must hold the path's first cell (1, 1) and last cell (M, N), or use \"subsequence\".");
    // Only the two opposite corners are finite, and they lie two columns apart, so every path must
    // cross an Inf cell.
    EXPECT_EQ(error({hostFull(2, 3, {0, INFINITY, INFINITY, INFINITY, INFINITY, 0}), w}),
              "No path of finite cost: every path crosses an Inf cost or leaves the band.");
    // Sizes beyond the limit are refused before any memory is asked for.
    EXPECT_EQ(error({hostSizesOnly(12, 70000), hostSizesOnly(12, 70000), w}),
              "Too many cells: 4900000000 (70000 x 70000), at most 2^32 = 4294967296, whose way back takes 1 GiB; give a band, or fewer frames.");
    // 65536 x 65536 is 2^32 elements, which as a cell count would still be allowed for X and Y; a
    // given D has the lower limit.
    EXPECT_EQ(error({hostSizesOnly(65536, 65536), w}), "D must have fewer than 2^31 elements.");
    // Option names in any case; no result asked for.
    HostCall r = hostCall(1, {d, w, hostString("SubSequence")});
    EXPECT_TRUE(r.ok) << r.error;
    r = hostCall(0, {d, w});
    EXPECT_TRUE(r.ok) << r.error;
}

} // namespace
