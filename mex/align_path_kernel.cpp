// SPDX-License-Identifier: MIT
// align_path_kernel: the cheapest monotonic path through a cost matrix
// (dynamic time warping), for aligning a score with a recording of it.
//
//   [P, cost] = align_path_kernel(D, steps, ...)     D: M x N costs
//   [P, cost] = align_path_kernel(X, Y, steps, ...)  cosine cost of the
//                                   columns of X (K x M) and Y (K x N)
//   options: "subsequence"; "band", B (2 x N: first and last row of each column)
//
// Rows are score frames, columns recording frames. A path steps (1,1),
// (1,0) or (0,1), each step's cell cost times the step's weight; its first
// cell costs what the cell costs. It runs from (1,1) to (M,N), or, in the
// subsequence mode (the recording holds an excerpt of the score), from any
// row of column 1 to any row of column N. P holds the path's cells, 1-based.
// A band keeps the path within rows B(1,j)..B(2,j) of each column j.
//
// The cells are computed one anti-diagonal after another (see Stripe). The
// way back keeps 2 bits a cell (the step that led there, or "start");
// everything else is O(M + N). On equal costs the (1,1) step is taken
// before (0,1), (0,1) before (1,0), and a start before a (1,0) step.
#include "host.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// A hint to fetch memory early, where the compiler has one.
#if defined(__GNUC__) || defined(__clang__)
#define ALIGN_PREFETCH(p) __builtin_prefetch(p)
#else
#define ALIGN_PREFETCH(p) ((void)0)
#endif

namespace {

enum { OUT_P, OUT_COST, OUT_COUNT };

// Codes of the way back: how a cell was reached. Held as doubles while a
// diagonal is computed, so that its loop has selections of one type only.
enum : uint8_t { STEP_DIAG = 0, STEP_RIGHT = 1, STEP_DOWN = 2, STEP_START = 3 };
const double StepDiag = STEP_DIAG, StepRight = STEP_RIGHT, StepDown = STEP_DOWN, StepStart = STEP_START;

// The way back takes 2 bits a cell: 2^32 cells are 1 GiB.
const long long MaxCells = 4294967296LL;

const char *const ErrInputs =
    "Wrong number of inputs: align_path_kernel (D, steps, ...) or align_path_kernel (X, Y, steps, ...).";
const char *const ErrOutputs = "At most two outputs: [P, cost].";
const char *const ErrDClass = "D must be a real full double matrix (score frames x recording frames).";
const char *const ErrXClass = "X must be a real full double matrix, one score frame per column.";
const char *const ErrYClass = "Y must be a real full double matrix, one recording frame per column.";
const char *const ErrDEmpty = "D must have at least one row and one column.";
const char *const ErrXYEmpty = "X and Y must have at least one row and one column each.";
const char *const ErrSteps =
    "steps must be three weights [w11 w10 w01] (the diagonal step, a step along the score, a step along the recording), each positive and finite.";
const char *const ErrOption = "Unknown option: the options are \"subsequence\" and \"band\", B.";
const char *const ErrBandValue = "\"band\" must be followed by B.";
const char *const ErrBandEnds =
    "The band must hold the path's first cell (1, 1) and last cell (M, N), or use \"subsequence\".";
const char *const ErrNoPath =
    "No path of finite cost: every path crosses an Inf cost or leaves the band.";
const char *const ErrWork = "Unable to allocate work memory.";
const char *const ErrAlloc = "Unable to allocate space for output.";

struct problem {
    int M = 0, N = 0;
    const double *D = nullptr;       // M x N costs, or null for the cosine form
    int K = 0;                       // feature count of the cosine form
    const double *X = nullptr, *Y = nullptr;
    double w[3] = {1, 1, 1};         // diagonal, (1,0), (0,1)
    bool subsequence = false;
    const double *band = nullptr;    // 2 x N, checked, or null for every row
};

// Unit columns of a K x n matrix in single precision, stored feature by
// feature (out[k * stride + c]), in reverse column order when `reverse`,
// so that the cells of an anti-diagonal read them in a run. zero[c] is 1
// for a column of zeros, whose unit column stays zero.
void unit_columns(const double *a, int K, int n, long long stride, bool reverse, float *out,
                  float *zero)
{
    for (int c = 0; c < n; ++c) {
        const double *col = a + static_cast<long long>(c) * K;
        double s = 0;
        for (int k = 0; k < K; ++k)
            s += col[k] * col[k];
        const int at = reverse ? n - 1 - c : c;
        zero[at] = s == 0 ? 1.0f : 0.0f;
        const double r = s > 0 ? 1 / std::sqrt(s) : 0;
        for (int k = 0; k < K; ++k)
            out[k * stride + at] = static_cast<float>(col[k] * r);
    }
}

// Cells are computed one anti-diagonal (i + j = d) after another: every
// cell of one depends only on the two before it, so a whole diagonal is one
// vectorisable loop. The columns are taken in stripes of Stripe, each swept
// diagonal by diagonal, so that a diagonal of D meets few pages of memory;
// the column before a stripe is kept whole. The way back is one stream of 2
// bits a cell, stripe by stripe, diagonal by diagonal, row by row; the
// offset of a diagonal within its stripe is counted again on the way back.
// ALIGN_STRIPE sets another width, for the tests of the stripes' seams.
#ifdef ALIGN_STRIPE
const int Stripe = ALIGN_STRIPE;
#else
const int Stripe = 128;
#endif

struct work {
    double *e[3];                     // diagonals d, d - 1, d - 2 by row, shifted by one (index 0 is Inf)
    int from[3], to[3];               // rows each may hold other than Inf
    std::vector<double> e0, e1, e2;
    std::vector<double> before, after;   // columns j0 - 1 and j1 - 1 of the stripe, shifted by one
    std::vector<double> c;            // costs of diagonal d by row
    std::vector<double> code;         // steps of diagonal d by row (StepDiag ...)
    std::vector<uint8_t> packed;      // the same, four a byte
    std::vector<int> lo, hi;          // band rows of each column
    std::vector<long long> stripe_bit;   // first bit of each stripe in the way back
    std::unique_ptr<uint8_t[]> back;
    long long stride_x = 0, stride_y = 0;
    std::vector<float> xt, yr, xzero, yzero;   // unit features, cosine form
};

// Padding of the feature rows: the cosine is computed in blocks of Block
// rows, the last block reading past its end.
const int Block = 16;

// The rows of diagonal d within columns j0..j1-1, the matrix and the band:
// an interval, because the band's first and last rows never go back from
// column to column. first > last when there are none.
void diagonal_rows(const problem &pb, const work &wk, int d, int j0, int j1, int *first, int *last)
{
    int a = d - (j1 - 1) > 0 ? d - (j1 - 1) : 0;
    int b = d - j0 < pb.M - 1 ? d - j0 : pb.M - 1;
    if (pb.band && a <= b) {
        // lo[d - i] <= i holds from some row on, i <= hi[d - i] up to some row.
        int l = a, r = b + 1;
        while (l < r) {
            const int m = l + (r - l) / 2;
            if (wk.lo[d - m] <= m)
                r = m;
            else
                l = m + 1;
        }
        const int na = l;
        l = a - 1;
        r = b;
        while (l < r) {
            const int m = r - (r - l) / 2;
            if (m <= wk.hi[d - m])
                l = m;
            else
                r = m - 1;
        }
        a = na;
        b = l;
    }
    *first = a;
    *last = b;
}

// The diagonals of the stripe of columns j0..j1-1 that meet the band, and
// the one before them (rows of the band only grow from column to column).
void stripe_diagonals(const work &wk, int j0, int j1, int *dfirst, int *dlast)
{
    const int a = wk.lo[j0] + j0 - 1;
    *dfirst = a > j0 ? a : j0;
    *dlast = wk.hi[j1 - 1] + j1 - 1;
}

// Sets rows from..to of a diagonal buffer to Inf but those in keep_from..keep_to.
void clear_outside(double *e, int from, int to, int keep_from, int keep_to)
{
    for (int i = from; i <= to && i < keep_from; ++i)
        e[i + 1] = HUGE_VAL;
    for (int i = keep_to + 1 > from ? keep_to + 1 : from; i <= to; ++i)
        e[i + 1] = HUGE_VAL;
}

// Appends the 2-bit codes packed four a byte in `bytes` (n codes) to the
// stream at bit `bit`. Bits of the stream past `bit` are not yet written.
void append_codes(uint8_t *stream, long long bit, const uint8_t *bytes, int n)
{
    const long long q = bit / 8;
    const int r = static_cast<int>(bit % 8);
    const int m = (n + 3) / 4;
    if (r == 0) {
        std::memcpy(stream + q, bytes, static_cast<size_t>(m));
        return;
    }
    unsigned carry = stream[q] & ((1u << r) - 1);
    for (int k = 0; k < m; ++k) {
        const unsigned v = static_cast<unsigned>(bytes[k]) << r | carry;
        stream[q + k] = static_cast<uint8_t>(v);
        carry = v >> 8;
    }
    stream[q + m] = static_cast<uint8_t>(carry);
}

// Costs of diagonal d, rows a..b, into c. Gives false at a NaN or -Inf
// cost, its row in *bad.
bool diagonal_costs(const problem &pb, work &wk, int d, int a, int b, int *bad)
{
    double *c = wk.c.data();
    const int M = pb.M;
    if (pb.D) {
        const double *p = pb.D + static_cast<long long>(d) * M;   // D(i, d - i) = p[i * (1 - M)]
        const long long step = 1 - static_cast<long long>(M);
        int ok = 1;
        for (int i = a; i <= b; ++i) {
            const double *at = p + i * step;
            // The next rows of this column are read by the diagonals to come.
            ALIGN_PREFETCH(at + 8);
            const double v = *at;
            c[i] = v;
            ok &= v > -HUGE_VAL;
        }
        if (!ok)
            for (int i = a; i <= b; ++i)
                if (!(c[i] > -HUGE_VAL)) {
                    *bad = i;
                    return false;
                }
        return true;
    }
    // Row i meets column d - i, stored reversed at N - 1 - d + i.
    const int K = pb.K;
    const long long shift = static_cast<long long>(pb.N) - 1 - d;
    const float *xz = wk.xzero.data(), *yz = wk.yzero.data() + shift;
    for (int i0 = a; i0 <= b; i0 += Block) {
        float acc[Block];
        for (int q = 0; q < Block; ++q)
            acc[q] = 0;
        for (int k = 0; k < K; ++k) {
            const float *x = wk.xt.data() + k * wk.stride_x + i0;
            const float *y = wk.yr.data() + k * wk.stride_y + shift + i0;
            for (int q = 0; q < Block; ++q)
                acc[q] += x[q] * y[q];
        }
        const int n = b - i0 + 1 < Block ? b - i0 + 1 : Block;
        for (int q = 0; q < n; ++q) {
            // Two zero columns cost 0, one zero column 1.
            const double v = 1.0 - static_cast<double>(acc[q]) -
                             static_cast<double>(xz[i0 + q] * yz[i0 + q]);
            c[i0 + q] = v > 0 ? v : 0.0;
        }
    }
    return true;
}

// The path and its cost, or a message (into msg when it holds numbers).
const char *cheapest_path(host_call &h, const problem &pb, long long cells, char *msg, size_t msg_size)
{
    const int M = pb.M, N = pb.N;
    const int stripes = (N + Stripe - 1) / Stripe;
    const double wd = pb.w[0], wdown = pb.w[1], wright = pb.w[2];
    const double inf = HUGE_VAL;
    int end_row = -1;
    double cost = inf;
    std::vector<int> pi, pj;
    try {
        // Only the call's own memory from here to the path: other threads may run.
        host_compute_scope computing(h);
        work wk;
        wk.lo.resize(N);
        wk.hi.resize(N);
        wk.stripe_bit.resize(static_cast<size_t>(stripes) + 1);
        long long bits = 0;
        for (int j = 0; j < N; ++j) {
            wk.lo[j] = pb.band ? static_cast<int>(pb.band[2LL * j]) - 1 : 0;
            wk.hi[j] = pb.band ? static_cast<int>(pb.band[2LL * j + 1]) - 1 : M - 1;
            if (j % Stripe == 0)
                wk.stripe_bit[j / Stripe] = bits;
            bits += 2LL * (wk.hi[j] - wk.lo[j] + 1);
        }
        wk.stripe_bit[stripes] = bits;
        // One spare byte: append_codes writes the byte after its last.
        wk.back.reset(new (std::nothrow) uint8_t[static_cast<size_t>(cells / 4 + 2)]);
        if (!wk.back)
            return ErrWork;
        wk.e0.assign(static_cast<size_t>(M) + 1, inf);
        wk.e1.assign(static_cast<size_t>(M) + 1, inf);
        wk.e2.assign(static_cast<size_t>(M) + 1, inf);
        wk.before.assign(static_cast<size_t>(M) + 1, inf);
        wk.after.assign(static_cast<size_t>(M) + 1, inf);
        wk.c.resize(M);
        wk.code.resize(M);
        wk.packed.resize(static_cast<size_t>(M) / 4 + 1);
        if (!pb.D) {
            wk.stride_x = static_cast<long long>(M) + Block;
            wk.stride_y = static_cast<long long>(N) + Block;
            wk.xt.assign(static_cast<size_t>(pb.K * wk.stride_x), 0.0f);
            wk.yr.assign(static_cast<size_t>(pb.K * wk.stride_y), 0.0f);
            wk.xzero.assign(static_cast<size_t>(wk.stride_x), 0.0f);
            wk.yzero.assign(static_cast<size_t>(wk.stride_y), 0.0f);
            unit_columns(pb.X, pb.K, M, wk.stride_x, false, wk.xt.data(), wk.xzero.data());
            unit_columns(pb.Y, pb.K, N, wk.stride_y, true, wk.yr.data(), wk.yzero.data());
        }
        wk.e[0] = wk.e0.data();
        wk.e[1] = wk.e1.data();
        wk.e[2] = wk.e2.data();
        for (int k = 0; k < 3; ++k) {
            wk.from[k] = 0;
            wk.to[k] = -1;
        }

        const double *c = wk.c.data();
        double *code = wk.code.data();
        double *before = wk.before.data(), *after = wk.after.data();
        int before_from = 0, before_to = -1, after_from = 0, after_to = -1;
        for (int st = 0; st < stripes; ++st) {
            const int j0 = st * Stripe, j1 = j0 + Stripe < N ? j0 + Stripe : N;
            for (int k = 0; k < 3; ++k) {
                clear_outside(wk.e[k], wk.from[k], wk.to[k], 0, -1);
                wk.from[k] = 0;
                wk.to[k] = -1;
            }
            // after still holds the last column of the stripe before the one before.
            for (int i = after_from; i <= after_to; ++i)
                after[i + 1] = inf;
            after_from = wk.lo[j1 - 1];
            after_to = wk.hi[j1 - 1];
            long long bit = wk.stripe_bit[st];
            // e[0] is diagonal d, e[1] d - 1, e[2] d - 2. The diagonals that
            // meet the band, and the one before, which takes the first row
            // of column j0 - 1 that the stripe steps from.
            int dfirst, dlast;
            stripe_diagonals(wk, j0, j1, &dfirst, &dlast);
            for (int d = dfirst; d <= dlast; ++d) {
                double *E0 = wk.e[0], *E1 = wk.e[1], *E2 = wk.e[2];
                // Row r of column j0 - 1 lies on diagonal d - 1: it is what
                // the stripe's first column steps from.
                const int r = d - j0;
                if (r <= M - 1) {
                    E1[r + 1] = before[r + 1];
                    if (wk.from[1] > wk.to[1])
                        wk.from[1] = wk.to[1] = r;
                    else if (r > wk.to[1])
                        wk.to[1] = r;
                    else if (r < wk.from[1])
                        wk.from[1] = r;
                }
                int a, b;
                diagonal_rows(pb, wk, d, j0, j1, &a, &b);
                clear_outside(E0, wk.from[0], wk.to[0], a, b);
                wk.from[0] = a;
                wk.to[0] = b;
                if (a <= b) {
                    int bad = 0;
                    if (!diagonal_costs(pb, wk, d, a, b, &bad)) {
                        const double v = c[bad];
                        std::snprintf(msg, msg_size,
                                      "D(%d, %d) is %s: a cost must be a number (Inf forbids a cell).",
                                      bad + 1, d - bad + 1, std::isnan(v) ? "NaN" : "-Inf");
                        return msg;
                    }
                    // Cell (i, d - i) from (i-1, j-1) in E2[i], (i, j-1) in E1[i+1], (i-1, j) in E1[i].
                    for (int i = a; i <= b; ++i) {
                        const double cc = c[i];
                        const double from_diag = E2[i] + wd * cc;
                        const double from_left = E1[i + 1] + wright * cc;
                        const double from_above = E1[i] + wdown * cc;
                        // Selections between doubles only, which the compiler vectorises.
                        const double t = from_left < from_diag ? from_left : from_diag;
                        const double s = from_left < from_diag ? StepRight : StepDiag;
                        E0[i + 1] = from_above < t ? from_above : t;
                        code[i] = from_above < t ? StepDown : s;
                    }
                    // The first column's cell: a start, unless (1,0) steps reach it cheaper.
                    if (j0 == 0 && d >= a && d <= b && (pb.subsequence || d == 0)) {
                        const double from_above = E1[d] + wdown * c[d];
                        const bool down = from_above < c[d];
                        E0[d + 1] = down ? from_above : c[d];
                        code[d] = down ? StepDown : StepStart;
                    }
                    const int e = d - (j1 - 1);
                    if (e >= a && e <= b)
                        after[e + 1] = E0[e + 1];
                    // Four cells a byte, then onto the stream.
                    const int w = b - a + 1;
                    const double *sc = code + a;
                    uint8_t *out = wk.packed.data();
                    const int whole = w / 4;
                    for (int k = 0; k < whole; ++k)
                        out[k] = static_cast<uint8_t>(
                            static_cast<int>(sc[4 * k] + 4 * sc[4 * k + 1] + 16 * sc[4 * k + 2] + 64 * sc[4 * k + 3]));
                    if (whole * 4 < w) {
                        double v = 0, scale = 1;
                        for (int k = whole * 4; k < w; ++k, scale *= 4)
                            v += scale * sc[k];
                        out[whole] = static_cast<uint8_t>(static_cast<int>(v));
                    }
                    append_codes(wk.back.get(), bit, out, w);
                    bit += 2LL * w;
                }
                // Rotate: d becomes d - 1, d - 1 becomes d - 2, d - 2 is reused for d + 1.
                double *old = wk.e[2];
                const int of = wk.from[2], ot = wk.to[2];
                wk.e[2] = wk.e[1];
                wk.from[2] = wk.from[1];
                wk.to[2] = wk.to[1];
                wk.e[1] = wk.e[0];
                wk.from[1] = wk.from[0];
                wk.to[1] = wk.to[0];
                wk.e[0] = old;
                wk.from[0] = of;
                wk.to[0] = ot;
            }
            std::swap(before, after);
            std::swap(before_from, after_from);
            std::swap(before_to, after_to);
        }

        // before holds the last column.
        if (pb.subsequence) {
            for (int i = 0; i < M; ++i)
                if (before[i + 1] < cost) {
                    cost = before[i + 1];
                    end_row = i;
                }
        } else {
            end_row = M - 1;
            cost = before[M];
        }
        if (!(cost < inf))
            return ErrNoPath;

        // The way back, with the first row and first bit of each diagonal of
        // the stripe in hand counted again on entering it.
        std::vector<int> first(static_cast<size_t>(M) + Stripe);
        std::vector<long long> at(static_cast<size_t>(M) + Stripe);
        pi.reserve(static_cast<size_t>(M) + N);
        pj.reserve(static_cast<size_t>(M) + N);
        int i = end_row, j = N - 1, in = -1, j0 = 0;
        for (;;) {
            pi.push_back(i);
            pj.push_back(j);
            if (j / Stripe != in) {
                in = j / Stripe;
                j0 = in * Stripe;
                const int j1 = j0 + Stripe < N ? j0 + Stripe : N;
                long long bit = wk.stripe_bit[in];
                int dfirst, dlast;
                stripe_diagonals(wk, j0, j1, &dfirst, &dlast);
                for (int d = dfirst; d <= dlast; ++d) {
                    int a, b;
                    diagonal_rows(pb, wk, d, j0, j1, &a, &b);
                    first[d - j0] = a;
                    at[d - j0] = bit;
                    if (a <= b)
                        bit += 2LL * (b - a + 1);
                }
            }
            const int d = i + j;
            const long long pos = at[d - j0] + 2LL * (i - first[d - j0]);
            const int step = (wk.back[pos / 8] >> (pos % 8)) & 3;
            if (step == STEP_START)
                break;
            if (step != STEP_RIGHT)
                --i;
            if (step != STEP_DOWN)
                --j;
        }
    } catch (const std::bad_alloc &) {
        return ErrWork;
    }

    const long long L = static_cast<long long>(pi.size());
    host_out P;
    if (!host_new_real(h, OUT_P, L, 2, &P))
        return ErrAlloc;
    for (long long k = 0; k < L; ++k) {
        P.p[k] = pi[L - 1 - k] + 1;
        P.p[L + k] = pj[L - 1 - k] + 1;
    }
    if (host_nout(h) > OUT_COST) {
        host_out cs;
        if (!host_new_real(h, OUT_COST, 1, 1, &cs))
            return ErrAlloc;
        cs.p[0] = cost;
    }
    return nullptr;
}

bool is_real_matrix(host_arg a)
{
    return host_is_full_matrix(a) && !host_imag(a).p;
}

// The option's name, in lower case, or false when the argument is no short text.
bool option_name(host_arg a, char *buf, long long size)
{
    if (!host_string(a, buf, size) || host_string_has_nul(a))
        return false;
    for (char *s = buf; *s; ++s)
        if (*s >= 'A' && *s <= 'Z')
            *s = static_cast<char>(*s - 'A' + 'a');
    return true;
}

void gateway(host_call &h)
{
    const int nin = host_nin(h);
    if (host_nout(h) > OUT_COUNT)
        host_fail(h, ErrOutputs);
    // The positional arguments end at the first text.
    int npos = 0;
    while (npos < nin && !host_is_char(host_in(h, npos)))
        ++npos;
    if (npos != 2 && npos != 3)
        host_fail(h, ErrInputs);

    problem pb;
    char msg[320];
    if (npos == 2) {
        const host_arg D = host_in(h, 0);
        if (!is_real_matrix(D))
            host_fail(h, ErrDClass);
        if (host_rows(D) < 1 || host_cols(D) < 1)
            host_fail(h, ErrDEmpty);
        if (!host_fits_index(D))
            host_fail(h, "D must have fewer than 2^31 elements.");
        pb.M = static_cast<int>(host_rows(D));   // fits: D has at most 2^31 - 1 elements
        pb.N = static_cast<int>(host_cols(D));
        pb.D = host_real(D).p;
    } else {
        const host_arg X = host_in(h, 0), Y = host_in(h, 1);
        if (!is_real_matrix(X))
            host_fail(h, ErrXClass);
        if (!is_real_matrix(Y))
            host_fail(h, ErrYClass);
        if (host_rows(X) < 1 || host_cols(X) < 1 || host_rows(Y) < 1 || host_cols(Y) < 1)
            host_fail(h, ErrXYEmpty);
        if (host_rows(X) != host_rows(Y)) {
            std::snprintf(msg, sizeof msg,
                          "X and Y must have the same number of rows (features): X has %lld, Y has %lld.",
                          host_rows(X), host_rows(Y));
            host_fail(h, msg);
        }
        if (!host_fits_index(X) || !host_fits_index(Y))
            host_fail(h, "X and Y must each have fewer than 2^31 elements.");
        pb.M = static_cast<int>(host_cols(X));
        pb.N = static_cast<int>(host_cols(Y));
        pb.K = static_cast<int>(host_rows(X));
        pb.X = host_real(X).p;
        pb.Y = host_real(Y).p;
    }

    const host_arg S = host_in(h, npos - 1);
    if (!is_real_matrix(S) || host_numel(S) != 3)
        host_fail(h, ErrSteps);
    for (int k = 0; k < 3; ++k) {
        pb.w[k] = host_real(S).p[k];
        if (!(pb.w[k] > 0 && pb.w[k] < HUGE_VAL))
            host_fail(h, ErrSteps);
    }

    host_arg band = nullptr;
    for (int a = npos; a < nin; ++a) {
        char name[16];
        if (!option_name(host_in(h, a), name, sizeof name))
            host_fail(h, ErrOption);
        if (std::strcmp(name, "subsequence") == 0) {
            pb.subsequence = true;
        } else if (std::strcmp(name, "band") == 0) {
            if (a + 1 >= nin)
                host_fail(h, ErrBandValue);
            band = host_in(h, ++a);
        } else {
            host_fail(h, ErrOption);
        }
    }

    const int M = pb.M, N = pb.N;
    long long cells = static_cast<long long>(M) * N;
    if (band) {
        if (!is_real_matrix(band) || host_rows(band) != 2 || host_cols(band) != N) {
            std::snprintf(msg, sizeof msg,
                          "The band B must be a real full double 2 x N matrix: the first and last row of each of the N = %d columns.",
                          N);
            host_fail(h, msg);
        }
        const double *b = host_real(band).p;
        cells = 0;
        for (int j = 0; j < N; ++j) {
            const double first = b[2LL * j], last = b[2LL * j + 1];
            if (!(first >= 1 && first <= last && last <= M && first == std::floor(first) &&
                  last == std::floor(last))) {
                std::snprintf(msg, sizeof msg,
                              "The band's column %d must hold two whole row numbers, 1 <= first <= last <= %d: it holds [%g %g].",
                              j + 1, M, first, last);
                host_fail(h, msg);
            }
            if (j > 0 && (first < b[2LL * j - 2] || last < b[2LL * j - 1])) {
                std::snprintf(msg, sizeof msg,
                              "The band must not go back: its first and last rows may only grow from column to column, and column %d holds [%g %g] after [%g %g].",
                              j + 1, first, last, b[2LL * j - 2], b[2LL * j - 1]);
                host_fail(h, msg);
            }
            cells += static_cast<long long>(last - first + 1);
        }
        if (!pb.subsequence && (b[0] != 1 || b[2LL * N - 1] != M))
            host_fail(h, ErrBandEnds);
        pb.band = b;
    }
    if (cells > MaxCells) {
        std::snprintf(msg, sizeof msg,
                      "Too many cells: %lld (%d x %d%s), at most 2^32 = %lld, whose way back takes 1 GiB; give a band, or fewer frames.",
                      cells, M, N, band ? " within the band" : "", MaxCells);
        host_fail(h, msg);
    }

    // The features are read only once the sizes are known to be within bounds.
    for (int which = 0; pb.X && which < 2; ++which) {
        const double *v = which ? pb.Y : pb.X;
        const long long n = static_cast<long long>(pb.K) * (which ? pb.N : pb.M);
        for (long long e = 0; e < n; ++e)
            if (!std::isfinite(v[e])) {
                std::snprintf(msg, sizeof msg, "%s(%lld, %lld) is %s: features must be finite.",
                              which ? "Y" : "X", e % pb.K + 1, e / pb.K + 1,
                              std::isnan(v[e]) ? "NaN" : "infinite");
                host_fail(h, msg);
            }
    }

    const char *err = cheapest_path(h, pb, cells, msg, sizeof msg);
    if (err)
        host_fail(h, err);
}

} // namespace

HOST_MODULE(align_path_kernel, gateway)
