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
#include "mexapi.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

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

enum { IN_I, IN_S, IN_B, IN_OFFSET };
enum { OUT_C, OUT_OFFSET };

// Every non-zero value v becomes its number of octaves above 27.5 Hz.
static void hz2octs(double *v, int n)
{
    for (int k = 0; k < n; k++)
        if (v[k] != 0)
            v[k] = std::log(v[k] * 0.03636363636363636) / 0.6931471805599453;
}

#ifdef CHROMA_REVISION_CURRENT
// Turns octaves into chroma positions, estimates the tuning offset from a
// 101-cell histogram of deviations (unless one is supplied) and rounds every
// position to its whole chroma number after the correction. Positions that are
// not finite have no cell and are left as they are.
static double quantize(double *v, const double *I, int n, int B, int offset_given, double offset)
{
    int hist[101];
    std::memset(hist, 0, sizeof hist);
    double Bd = B;
    for (int k = 0; k < n; k++) {
        if (I[k] == 0)
            continue;
        double x = Bd * v[k];
        v[k] = x;
        if (!std::isfinite(x))
            continue;
        double d = x - std::floor(0.5 + x);
        int cell = (int)std::floor(d * 100 + 50.5);
        // d lies in [-0.5, 0.5); the clamp only guards against rounding at the ends.
        if (cell < 0)
            cell = 0;
        if (cell > 100)
            cell = 100;
        hist[cell]++;
    }
    double off;
    if (offset_given) {
        off = offset;
    } else {
        int best = 0;
        for (int c = 1; c <= 100; c++)
            if (hist[c] > hist[best])
                best = c;
        off = best / 100.0 - 0.5;
    }
    for (int k = 0; k < n; k++)
        if (v[k] != 0)
            v[k] = std::floor((v[k] - off) + 0.5);
    return off;
}
#else
// Earlier revision: 100 cells of deviations, the offset is the centre of the
// first fullest cell, and it is always estimated.
static void quantize(double *v, const double *I, int n, int B)
{
    int hist[100];
    std::memset(hist, 0, sizeof hist);
    double Bd = B;
    for (int k = 0; k < n; k++) {
        if (I[k] == 0)
            continue;
        double x = Bd * v[k];
        v[k] = x;
        if (!std::isfinite(x))
            continue;
        double t = x + 0.5;
        int cell = (int)std::floor(100 * (t - std::floor(t)));
        if (cell < 0)
            cell = 0;
        if (cell > 99)
            cell = 99;
        hist[cell]++;
    }
    int best = 0;
    for (int c = 1; c < 100; c++)
        if (hist[c] > hist[best])
            best = c;
    double off = (best + 0.5) / 100 - 0.5;
    for (int k = 0; k < n; k++)
        if (v[k] != 0)
            v[k] = std::floor(v[k] + (0.5 - off));
}
#endif

// Adds S[k] to row (v[k] mod B) of column c for every entry with an estimate.
// The remainder is taken in floating point (exact for whole numbers) and made
// non-negative, so negative chroma numbers fold like positive ones and huge
// ones need no integer conversion.
static void fold(double *C, const double *v, const double *I, const double *S, int M, int N, int B)
{
    double Bd = B;
    for (int c = 0; c < N; c++) {
        double *Cc = C + (size_t)c * (size_t)B;
        size_t base = (size_t)c * (size_t)M;
        for (int r = 0; r < M; r++) {
            size_t k = base + r;
            if (I[k] == 0 || !std::isfinite(v[k]))
                continue;
            double row = std::fmod(v[k], Bd);
            if (row < 0)
                row += Bd;
            Cc[(int)row] += S[k];
        }
    }
}

#ifdef CHROMA_REVISION_CURRENT
// Fills C (B x N, zero on entry). Returns false when the work buffer cannot be had.
static bool chromagram_IF(double *C, const double *I, const double *S, int M, int N, int B,
                          double offset, int offset_given, double *offset_used)
#else
static bool chromagram_IF(double *C, const double *I, const double *S, int M, int N, int B)
#endif
{
    int n = M * N;
    double *v = (double *)std::malloc((size_t)n * sizeof(double));
    if (!v)
        return false;
    std::memcpy(v, I, (size_t)n * sizeof(double));
    hz2octs(v, n);
#ifdef CHROMA_REVISION_CURRENT
    double off = quantize(v, I, n, B, offset_given, offset);
    if (offset_used)
        *offset_used = off;
#else
    quantize(v, I, n, B);
#endif
    fold(C, v, I, S, M, N, B);
    std::free(v);
    return true;
}

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
#ifdef CHROMA_REVISION_CURRENT
    if (nrhs != 3 && nrhs != 4)
        mexErrMsgTxt("Wrong number of inputs.");
    if (nlhs != 1 && nlhs != 2)
        mexErrMsgTxt("One or two outputs required.");
#else
    if (nrhs != 3)
        mexErrMsgTxt("Wrong number of inputs.");
    if (nlhs != 1)
        mexErrMsgTxt("Exactly one output required.");
#endif
    if (!mexapi_is_full_double(prhs[IN_I]))
        mexErrMsgTxt("I must be a full double matrix.");
    if (!mexapi_is_full_double(prhs[IN_S]))
        mexErrMsgTxt("S must be a full double matrix.");
    if (!mexapi_is_full_double(prhs[IN_B]) || mxGetNumberOfElements(prhs[IN_B]) < 1)
        mexErrMsgTxt("B must be a non-empty double value.");
#ifdef CHROMA_REVISION_CURRENT
    if (nrhs == 4 && !mexapi_is_full_double(prhs[IN_OFFSET]))
        mexErrMsgTxt("offset must be a full double matrix.");
#endif
    if (mxGetM(prhs[IN_S]) != mxGetM(prhs[IN_I]) || mxGetN(prhs[IN_S]) != mxGetN(prhs[IN_I]))
        mexErrMsgTxt("Sizes of argument one and two do not match.");
    if (mexapi_numel(prhs[IN_I]) > MEXAPI_MAX_ELEMENTS || (long long)mxGetM(prhs[IN_I]) > MEXAPI_MAX_ELEMENTS ||
        (long long)mxGetN(prhs[IN_I]) > MEXAPI_MAX_ELEMENTS)
        mexErrMsgTxt("I and S must have fewer than 2^31 elements.");
    int M = (int)mxGetM(prhs[IN_I]);
    int N = (int)mxGetN(prhs[IN_I]);

#ifdef CHROMA_REVISION_CURRENT
    int offset_given = nrhs == 4 && mxGetNumberOfElements(prhs[IN_OFFSET]) > 0;
    double offset = offset_given ? mxGetPr(prhs[IN_OFFSET])[0] : 0.0;
#endif

    // B is truncated toward zero; below 1 there is no pitch class to fold into.
    double Bval = mxGetScalar(prhs[IN_B]);
    if (!(Bval >= 1))
        mexErrMsgTxt("B must be at least 1.");
    if (Bval >= (double)MEXAPI_MAX_ELEMENTS + 1 ||
        std::trunc(Bval) * N > (double)MEXAPI_MAX_ELEMENTS)
        mexErrMsgTxt("The chromagram must have fewer than 2^31 elements.");
    int B = (int)Bval;

    plhs[OUT_C] = mxCreateDoubleMatrix_700(B, N, mxREAL);
    if (!plhs[OUT_C])
        mexErrMsgTxt("Unable to allocate space for output matrix.");
    if (M == 0 || N == 0)
        return;

#ifdef CHROMA_REVISION_CURRENT
    double *offset_used = 0;
    if (nlhs == 2) {
        plhs[OUT_OFFSET] = mxCreateDoubleMatrix_700(1, 1, mxREAL);
        if (!plhs[OUT_OFFSET])
            mexErrMsgTxt("Unable to allocate space for output matrix.");
        offset_used = mxGetPr(plhs[OUT_OFFSET]);
    }
    bool ok = chromagram_IF(mxGetPr(plhs[OUT_C]), mxGetPr(prhs[IN_I]), mxGetPr(prhs[IN_S]), M, N, B,
                            offset, offset_given, offset_used);
#else
    bool ok = chromagram_IF(mxGetPr(plhs[OUT_C]), mxGetPr(prhs[IN_I]), mxGetPr(prhs[IN_S]), M, N, B);
#endif
    if (!ok)
        mexErrMsgTxt("Unable to allocate work memory.");
}
