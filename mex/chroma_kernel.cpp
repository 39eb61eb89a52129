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
// CHROMA_REVISION_CURRENT or CHROMA_REVISION_EARLIER to choose; without either,
// the platform decides.
//
// Entries of I that are 0, negative, infinite or NaN carry no usable estimate:
// they take part neither in the tuning estimate nor in the folding. Whole chroma
// numbers below zero (frequencies near or below 27.5 Hz) fold into rows 0 to
// B - 1 like any other, so a frame's weight always stays in its own column.
#include "host.h"

#include <cmath>
#include <new>
#include <vector>

#if !defined(CHROMA_REVISION_CURRENT) && !defined(CHROMA_REVISION_EARLIER)
#if defined(__linux__) && defined(__i386__)
#define CHROMA_REVISION_EARLIER 1
#else
#define CHROMA_REVISION_CURRENT 1
#endif
#endif
#if defined(CHROMA_REVISION_CURRENT) && defined(CHROMA_REVISION_EARLIER)
#error "Define only one of CHROMA_REVISION_CURRENT and CHROMA_REVISION_EARLIER."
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
const char *const ErrBLow = "B must be at least 1.";
const char *const ErrCTooBig = "The chromagram must have fewer than 2^31 elements.";
const char *const ErrAlloc = "Unable to allocate space for output matrix.";
const char *const ErrWork = "Unable to allocate work memory.";

// What the two revisions of the interface differ in, and nothing else: the
// argument and result counts, the deviation histogram's cells, the offset a
// cell stands for, and the rounding after the correction.
#ifdef CHROMA_REVISION_CURRENT
const int MaxInputs = IN_COUNT, MaxOutputs = OUT_COUNT;
const char *const ErrOutputs = "One or two outputs required.";
const int Cells = 101;
// Cell k holds deviations d in [(k - 50.5)/100, (k - 49.5)/100).
inline int deviation_cell(double x) { return static_cast<int>(std::floor((x - std::floor(0.5 + x)) * 100 + 50.5)); }
inline double cell_offset(int best) { return best / 100.0 - 0.5; }
inline double corrected(double v, double off) { return std::floor((v - off) + 0.5); }
#else
const int MaxInputs = IN_OFFSET, MaxOutputs = OUT_OFFSET;
const char *const ErrOutputs = "Exactly one output required.";
const int Cells = 100;
// Cell k holds deviations in [k/100 - 0.5, (k + 1)/100 - 0.5); the offset is
// the centre of the fullest cell, and it is always estimated.
inline int deviation_cell(double x)
{
    const double t = x + 0.5;
    return static_cast<int>(std::floor(100 * (t - std::floor(t))));
}
inline double cell_offset(int best) { return (best + 0.5) / 100 - 0.5; }
inline double corrected(double v, double off) { return std::floor(v + (0.5 - off)); }
#endif

// Every non-zero value v becomes its number of octaves above 27.5 Hz.
void hz2octs(double *v, int n)
{
    for (int k = 0; k < n; k++)
        if (v[k] != 0)
            v[k] = std::log(v[k] * 0.03636363636363636) / 0.6931471805599453;
}

// Turns octaves into chroma positions, estimates the tuning offset from the
// histogram of deviations (unless one is supplied) and rounds every position
// to its whole chroma number after the correction. Positions that are not
// finite have no cell and are left as they are. Returns the offset used.
double quantize(double *v, host_view I, int n, int B, int offset_given, double offset)
{
    int hist[Cells] = {};
    const double Bd = B;
    for (int k = 0; k < n; k++) {
        if (I.p[k * I.step] == 0)
            continue;
        const double x = Bd * v[k];
        v[k] = x;
        if (!std::isfinite(x))
            continue;
        int cell = deviation_cell(x);
        // The deviation lies in [-0.5, 0.5); the clamp only guards against
        // rounding at the ends.
        if (cell < 0)
            cell = 0;
        if (cell > Cells - 1)
            cell = Cells - 1;
        hist[cell]++;
    }
    double off = offset;
    if (!offset_given) {
        int best = 0;
        for (int c = 1; c < Cells; c++)
            if (hist[c] > hist[best])
                best = c;
        off = cell_offset(best);
    }
    for (int k = 0; k < n; k++)
        if (v[k] != 0)
            v[k] = corrected(v[k], off);
    return off;
}

// Adds S[k] to row (v[k] mod B) of column c for every entry with an estimate.
// The remainder is taken in floating point (exact for whole numbers) and made
// non-negative, so negative chroma numbers fold like positive ones and huge
// ones need no integer conversion.
void fold(double *C, const double *v, host_view I, host_view S, int M, int N, int B)
{
    const double Bd = B;
    for (int c = 0; c < N; c++) {
        double *Cc = C + static_cast<long long>(c) * B;
        const long long base = static_cast<long long>(c) * M;
        for (int r = 0; r < M; r++) {
            const long long k = base + r;
            if (I.p[k * I.step] == 0 || !std::isfinite(v[k]))
                continue;
            double row = std::fmod(v[k], Bd);
            if (row < 0)
                row += Bd;
            Cc[static_cast<int>(row)] += S.p[k * S.step];
        }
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
        std::vector<double> v(static_cast<size_t>(n));
        for (int k = 0; k < n; k++)
            v[k] = I.p[k * I.step];
        hz2octs(v.data(), n);
        const double off = quantize(v.data(), I, n, B, offset_given, offset);
        if (offset_used)
            *offset_used = off;
        fold(C, v.data(), I, S, M, N, B);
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
    if (!host_is_full_double(Ia))
        host_fail(h, ErrIClass);
    if (!host_is_full_double(Sa))
        host_fail(h, ErrSClass);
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

    // B is truncated toward zero; below 1 there is no pitch class to fold into.
    const double Bval = host_scalar(Ba);
    if (!(Bval >= 1))
        host_fail(h, ErrBLow);
    if (Bval >= static_cast<double>(HOST_MAX_ELEMENTS) + 1 ||
        std::trunc(Bval) * N > static_cast<double>(HOST_MAX_ELEMENTS))
        host_fail(h, ErrCTooBig);
    const int B = static_cast<int>(Bval);

    host_out C;
    if (!host_new_real(h, OUT_C, B, N, &C))
        host_fail(h, ErrAlloc);
    if (M == 0 || N == 0)
        return;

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
