// SPDX-License-Identifier: MIT
// chroma_kernel: extension module for MATLAB and GNU Octave that folds an
// instantaneous-frequency spectrogram into a chromagram. For every frame it adds
// the weight of each bin that carries a frequency estimate to the row of the
// pitch class the estimate falls into, after estimating one tuning offset for
// the whole call (the most frequent deviation from the chroma grid, to a
// hundredth of a bin) or applying the offset the caller supplies.
//
//   C = chroma_kernel(I, S, B)  or  [C, offset] = chroma_kernel(I, S, B, offset)
//
// The earlier revision of the interface (three inputs, one output, a 100-cell
// deviation histogram) is what the 32-bit Linux build gets. Define
// CHROMA_REVISION_CURRENT or CHROMA_REVISION_EARLIER to choose; the builds take
// each platform's choice from modules.txt.
//
// Entries of I that are 0, negative, infinite or NaN carry no usable estimate:
// they take part neither in the tuning estimate nor in the folding. Whole chroma
// numbers below zero (frequencies near or below 27.5 Hz) fold into rows 0 to
// B - 1 like any other, so a frame's weight always stays in its own column.
#include "host.h"

#include <cmath>
#include <memory>
#include <new>

#if defined(CHROMA_REVISION_CURRENT) == defined(CHROMA_REVISION_EARLIER)
#error "Define one of CHROMA_REVISION_CURRENT and CHROMA_REVISION_EARLIER (modules.txt gives each platform's)."
#endif

namespace {

enum { IN_I, IN_S, IN_B, IN_OFFSET, IN_COUNT };
enum { OUT_C, OUT_OFFSET, OUT_COUNT };

const char *const ErrInputs = "Wrong number of inputs.";
const char *const ErrIClass = "I must be a full double matrix.";
const char *const ErrSClass = "S must be a full double matrix.";
const char *const ErrBClass = "B must be a non-empty double value.";
const char *const ErrOffsetClass = "offset must be a full double matrix.";
const char *const ErrSizes = "Sizes of argument one and two do not match.";
const char *const ErrTooBig = "I and S must have fewer than 2^31 elements.";
const char *const ErrBWhole = "B must be a whole number of at least 1.";
const char *const ErrIComplex = "I must be real frequencies in Hz.";
const char *const ErrSComplex = "S must be real weights: pass abs (S).";
const char *const ErrOffsetValue = "offset must be a finite number.";
const char *const ErrCTooBig = "The chromagram must have fewer than 2^31 elements.";
const char *const ErrAlloc = "Unable to allocate space for output matrix.";
const char *const ErrWork = "Unable to allocate work memory.";

// Exact floors for the loops over every entry. Below 2^30 in magnitude a
// truncating conversion to int and one comparison do it in a few
// instructions without a branch, where std::floor is a library call or a
// long branching sequence on processors without a rounding instruction. A zero
// result may have the other sign than std::floor's; nothing here depends
// on the sign of a zero.
const double SmallLimit = 1073741824.0;
inline double floor_small(double y) // |y| < SmallLimit
{
    const double t = static_cast<double>(static_cast<int>(y));
    return t - static_cast<double>(t > y);
}
inline double floor_any(double y)
{
    return std::fabs(y) < SmallLimit ? floor_small(y) : std::floor(y);
}

// What the two revisions of the interface differ in, and nothing else: the
// argument and result counts, the deviation histogram's cells, the offset a
// cell stands for, and the rounding after the correction. deviation_cell
// takes the floor to use: floor_small where |x| < SmallLimit - 1.
#ifdef CHROMA_REVISION_CURRENT
const int MaxInputs = IN_COUNT, MaxOutputs = OUT_COUNT;
const char *const ErrOutputs = "One or two outputs required.";
const int Cells = 101;
// Cell k holds deviations d in [(k - 50.5)/100, (k - 49.5)/100).
template <double Floor(double)>
inline int deviation_cell(double x)
{
    return static_cast<int>(Floor((x - Floor(0.5 + x)) * 100 + 50.5));
}
inline double cell_offset(int best) { return best / 100.0 - 0.5; }
inline double corrected(double v, double off) { return floor_any((v - off) + 0.5); }
#else
const int MaxInputs = IN_OFFSET, MaxOutputs = OUT_OFFSET;
const char *const ErrOutputs = "Exactly one output required.";
const int Cells = 100;
// Cell k holds deviations in [k/100 - 0.5, (k + 1)/100 - 0.5); the offset is
// the centre of the fullest cell, and it is always estimated.
template <double Floor(double)>
inline int deviation_cell(double x)
{
    const double t = x + 0.5;
    return static_cast<int>(Floor(100 * (t - Floor(t))));
}
inline double cell_offset(int best) { return (best + 0.5) / 100 - 0.5; }
inline double corrected(double v, double off) { return floor_any(v + (0.5 - off)); }
#endif

// The number of octaves above 27.5 Hz of a non-zero frequency f.
inline double hz2octs(double f)
{
    return std::log(f * 0.03636363636363636) / 0.6931471805599453;
}

// Turns every entry of I into its chroma position in v (B times its octaves)
// and, unless an offset is supplied, estimates the tuning offset from the
// histogram of deviations. Entries without an estimate (I = 0) become NaN in
// v, so that the folding need not read I again; positions that are not
// finite have no cell. Returns the offset to use.
//
// The work goes in blocks, each in three loops: the logarithms (library
// calls), the cells (no calls, no branches), the counting. Apart, each loop
// keeps the processor busy; one loop doing all three ran three times slower.
double quantize(double *v, host_view I, int n, int B, int offset_given, double offset)
{
    const int Block = 1024;
    const int NoCell = Cells; // a position too large for floor_small, or not finite
    int cells[Block];
    // Four histograms taken in turn, added at the end: a run of entries in
    // one cell then does not wait on its own increments.
    int hist[4][Cells] = {};
    const double Bd = B;
    const double none = std::nan("");
    for (int k0 = 0; k0 < n; k0 += Block) {
        const int e = n - k0 < Block ? n - k0 : Block;
        double *vb = v + k0;
        const double *Ib = I.p + static_cast<long long>(k0) * I.step;
        for (int j = 0; j < e; j++) {
            const double f = Ib[j * I.step];
            vb[j] = f == 0 ? none : Bd * hz2octs(f);
        }
        if (offset_given)
            continue; // the fold needs only the positions; the histogram serves the estimate
        for (int j = 0; j < e; j++) {
            const bool small = std::fabs(vb[j]) < SmallLimit - 1;
            const int cell = deviation_cell<floor_small>(small ? vb[j] : 0.0);
            cells[j] = small ? cell : NoCell;
        }
        for (int j = 0; j < e; j++) {
            int cell = cells[j];
            if (cell == NoCell) {
                if (!std::isfinite(vb[j]))
                    continue;
                cell = deviation_cell<floor_any>(vb[j]);
            }
            // The deviation lies in [-0.5, 0.5); the clamp only guards
            // against rounding at the ends.
            if (cell < 0)
                cell = 0;
            if (cell > Cells - 1)
                cell = Cells - 1;
            hist[j & 3][cell]++;
        }
    }
    if (offset_given)
        return offset;
    int best = 0, most = -1;
    for (int c = 0; c < Cells; c++) {
        const int count = hist[0][c] + hist[1][c] + hist[2][c] + hist[3][c];
        if (count > most) {
            best = c;
            most = count;
        }
    }
    return cell_offset(best);
}

// Row of the whole chroma number r (finite) in 0 .. B - 1: the remainder of
// r on division by B, made non-negative, so negative chroma numbers fold like
// positive ones. An integer remainder where r fits an int, else the
// floating-point one (exact for whole numbers too).
inline int chroma_row(double r, int B)
{
    if (r > -2147483648.0 && r < 2147483648.0) {
        const int m = static_cast<int>(r) % B;
        return m < 0 ? m + B : m;
    }
    double m = std::fmod(r, static_cast<double>(B));
    if (m < 0)
        m += B;
    return static_cast<int>(m);
}

// Rounds every chroma position of v to its whole chroma number after the
// correction by off (a position of exactly 0 is left as it is) and adds S[k]
// to that number's row of column c, in ascending k. Entries whose position or
// whole number is not finite (no estimate, or an offset that is not finite)
// add nothing. Neighbouring bins mostly share a row: the row's sum is kept
// in a register while they do, and the row is worked out again only when the
// whole number changes.
void fold(double *C, const double *v, host_view S, int M, int N, int B, double off)
{
    for (int c = 0; c < N; c++) {
        double *Cc = C + static_cast<long long>(c) * B;
        const double *vc = v + static_cast<long long>(c) * M;
        const double *Sc = S.p + static_cast<long long>(c) * M * S.step;
        int row = 0;
        double sum = Cc[0];
        double last = std::nan(""); // unequal to every whole number
        for (int r = 0; r < M; r++) {
            const double x = vc[r];
            if (!std::isfinite(x))
                continue;
            const double whole = x != 0 ? corrected(x, off) : x;
            if (!std::isfinite(whole))
                continue;
            if (whole != last) {
                last = whole;
                const int to = chroma_row(whole, B);
                if (to != row) {
                    Cc[row] = sum;
                    row = to;
                    sum = Cc[row];
                }
            }
            sum += Sc[r * S.step];
        }
        Cc[row] = sum;
    }
}

// Fills C (B x N, zero on entry) and, when offset_used is not null, stores
// the offset there. Returns null, or the message of the failure (the work
// buffer cannot be had).
const char *chromagram_IF(double *C, host_view I, host_view S, int M, int N, int B, double offset,
                          int offset_given, double *offset_used)
{
    const int n = M * N;
    try {
        // Every element is written before it is read: no zero-filling.
        std::unique_ptr<double[]> v(new double[static_cast<size_t>(n)]);
        host_advise_huge_pages(host_out{v.get(), 1}, n);
        const double off = quantize(v.get(), I, n, B, offset_given, offset);
        if (offset_used)
            *offset_used = off;
        fold(C, v.get(), S, M, N, B, off);
    } catch (const std::bad_alloc &) {
        return ErrWork;
    }
    return nullptr;
}

void gateway(host_call &h)
{
    host_check_counts(h, IN_OFFSET, MaxInputs, ErrInputs, 1, MaxOutputs, ErrOutputs);
    const int nin = host_nin(h), nout = host_nout(h);
    const host_arg Ia = host_in(h, IN_I), Sa = host_in(h, IN_S), Ba = host_in(h, IN_B);
    if (!host_is_full_matrix(Ia))
        host_fail(h, ErrIClass);
    if (!host_is_full_matrix(Sa))
        host_fail(h, ErrSClass);
    // Only real parts are read: a complex I (the spectrum passed for I, say)
    // would fold by its real part, and a complex S would weigh by its real
    // part, which is negative half the time.
    if (host_imag(Ia).p)
        host_fail(h, ErrIComplex);
    if (host_imag(Sa).p)
        host_fail(h, ErrSComplex);
    if (!host_is_scalar_double(Ba))
        host_fail(h, ErrBClass);
    if (nin > IN_OFFSET && !host_is_full_double(host_in(h, IN_OFFSET)))
        host_fail(h, ErrOffsetClass);
    if (!host_same_size(Ia, Sa))
        host_fail(h, ErrSizes);
    if (!host_fits_index(Ia))
        host_fail(h, ErrTooBig);
    const int M = static_cast<int>(host_rows(Ia));
    const int N = static_cast<int>(host_cols(Ia));

    const int offset_given = nin > IN_OFFSET && host_numel(host_in(h, IN_OFFSET)) > 0;
    const double offset = offset_given ? host_real(host_in(h, IN_OFFSET)).p[0] : 0.0;
    // A NaN or infinite offset leaves no estimate a class: C would be all 0.
    if (offset_given && !std::isfinite(offset))
        host_fail(h, ErrOffsetValue);

    // B classes per octave: a fraction would fold every octave off the grid.
    const double Bval = host_scalar(Ba);
    if (!(Bval >= 1) || Bval != std::floor(Bval))
        host_fail(h, ErrBWhole);
    if (Bval > static_cast<double>(HOST_MAX_ELEMENTS) || Bval * N > static_cast<double>(HOST_MAX_ELEMENTS))
        host_fail(h, ErrCTooBig);
    const int B = static_cast<int>(Bval);

    host_out C;
    if (!host_new_real(h, OUT_C, B, N, &C))
        host_fail(h, ErrAlloc);
    // With no entries the offset is what it is when no entry has an estimate.
    host_out used = {nullptr, 1};
    if (nout > OUT_OFFSET && !host_new_real(h, OUT_OFFSET, 1, 1, &used))
        host_fail(h, ErrAlloc);
    const char *err = chromagram_IF(C.p, host_real(Ia), host_real(Sa), M, N, B, offset,
                                    offset_given, used.p);
    if (err)
        host_fail(h, err);
}

} // namespace

HOST_MODULE(chroma_kernel, gateway)
