// instfreq_kernel: [I, S] = instfreq_kernel(x, Nf, W, H, SR, K) is the numeric
// core of an instantaneous-frequency spectrogram for MATLAB callers. It cuts
// the signal x into frames of W samples every H samples, windows each frame
// with a periodic Hann window (B) and with its scaled time derivative (A),
// transforms both with the host's "fft" in Nf points, and returns for the
// first K bins of every frame the instantaneous frequency in Hz (I, K x F
// real) and the scaled, conjugated windowed spectrum (S, K x F complex).
// Frames go to "fft" in blocks: one call per block of n frames on an
// Nf x 2n real matrix holding the A and B column of each frame, n chosen so
// that the block and its transform stay within INSTFREQ_BLOCK_BYTES.
#include "mexapi.h"

#include <cmath>
#include <new>
#include <vector>

#ifndef INSTFREQ_BLOCK_BYTES
#define INSTFREQ_BLOCK_BYTES (8LL * 1024 * 1024)
#endif
// Upper limit on the frames per block; 0 means the byte budget alone decides.
#ifndef INSTFREQ_MAX_BLOCK_FRAMES
#define INSTFREQ_MAX_BLOCK_FRAMES 0
#endif

namespace {

enum { IN_X, IN_NF, IN_W, IN_H, IN_SR, IN_K, IN_COUNT };
enum { OUT_I, OUT_S, OUT_COUNT };

const char *const ErrInputs = "Exactly six input arguments expected.";
const char *const ErrOutputs = "Exactly two output arguments expected.";
const char *const ErrAlloc = "Unable to allocate space for output.";
const char *const ErrFft = "Error calling fft command.";

// Messages per scalar argument, by position.
const char *const ScalarClassMsg[IN_COUNT] = {
    nullptr,
    "Nf must be a non-empty double array.",
    "W must be a non-empty double array.",
    "H must be a non-empty double array.",
    "SR must be a non-empty double array.",
    "K must be a non-empty double array.",
};
const char *const ScalarRangeMsg[IN_COUNT] = {
    nullptr,
    "Nf must be a number within the 32-bit integer range.",
    "W must be a number within the 32-bit integer range.",
    "H must be a number within the 32-bit integer range.",
    nullptr,
    "K must be a number within the 32-bit integer range.",
};

const double Pi = 3.14159265358979323846;

// Frames per "fft" call: the Nf x 2n block (8 bytes a value) and its complex
// transform (16 bytes a value) together stay within the budget.
long long block_frames(int Nf, int F)
{
    long long n = INSTFREQ_BLOCK_BYTES / (48LL * Nf);
    if (n < 1)
        n = 1;
    if (INSTFREQ_MAX_BLOCK_FRAMES > 0 && n > INSTFREQ_MAX_BLOCK_FRAMES)
        n = INSTFREQ_MAX_BLOCK_FRAMES;
    if (n > F)
        n = F;
    return n;
}

// True when the transform of a block of n frames is usable: a full double
// Nf x 2n matrix with a real block.
bool usable_transform(const mxArray *t, int Nf, long long n)
{
    return t && mxIsDouble(t) && !mxIsSparse(t) &&
           static_cast<long long>(mxGetM(t)) == Nf &&
           static_cast<long long>(mxGetN(t)) == 2 * n && mxGetPr(t);
}

// The work of ifgram; its tables are std::vectors, released on every exit.
const char *ifgram_frames(const double *x, int Nf, int W, int H, double SR, int K, int F,
                          double *Iout, double *Sre, double *Sim)
{
    std::vector<double> win(W), dwin(W), bf(K);
    for (int k = 0; k < W; ++k)
        win[k] = (1 - std::cos((static_cast<double>(k) * 2 * Pi) / W)) * 0.5;
    for (int k = 0; k < W; ++k)
        dwin[k] = std::sin(((static_cast<double>(k) / W) * 2) * Pi) * (-Pi / (W / SR));
    double sum = 0;
    for (int k = 0; k < W; ++k)
        sum += win[k];
    const double c = 2 / sum;
    for (int j = 0; j < K; ++j)
        bf[j] = ((static_cast<double>(j) * 2 * Pi) * SR) / Nf;
    const int d = static_cast<int>(std::floor((Nf - static_cast<double>(W)) * 0.5));
    const int e = static_cast<int>(std::ceil(Nf * 0.5));

    // Where each used window sample goes in the frame buffer; positions that
    // no sample reaches stay 0 in every frame.
    const int used = W <= Nf ? W : Nf;
    const int first = W <= Nf ? 0 : -d;
    std::vector<int> pos(used);
    for (int s = 0; s < used; ++s)
        pos[s] = static_cast<int>(W <= Nf ? (static_cast<long long>(d) + e + s) % Nf
                                          : (static_cast<long long>(Nf) - e + s) % Nf);

    const long long nmax = block_frames(Nf, F);
    mxArray *block = nullptr;
    long long block_n = 0;
    const char *err = nullptr;
    const size_t nf = static_cast<size_t>(Nf);
    for (long long f0 = 0; f0 < F && !err; f0 += nmax) {
        const long long n = F - f0 < nmax ? F - f0 : nmax;
        if (n != block_n) {
            // Only the last block may be shorter; its buffer is made anew.
            mxDestroyArray(block);
            block = mxCreateDoubleMatrix_700(Nf, static_cast<int>(2 * n), mxREAL);
            block_n = n;
            if (!block) {
                err = ErrAlloc;
                break;
            }
        }
        double *bp = mxGetPr(block);
        for (long long b = 0; b < n; ++b) {
            const double *xf = x + (f0 + b) * static_cast<long long>(H) + first;
            const double *wf = win.data() + first;
            const double *dwf = dwin.data() + first;
            double *A = bp + 2 * b * nf;
            double *B = A + nf;
            for (int s = 0; s < used; ++s) {
                B[pos[s]] = xf[s] * wf[s];
                A[pos[s]] = xf[s] * dwf[s];
            }
        }
        mxArray *arg[1] = {block};
        mxArray *res[1] = {nullptr};
        if (mexCallMATLAB(1, res, 1, arg, "fft") != 0 || !usable_transform(res[0], Nf, n)) {
            err = ErrFft;
        } else {
            const double *tr = mxGetPr(res[0]);
            const double *ti = mxGetPi(res[0]);   // null: a real transform
            for (long long b = 0; b < n; ++b) {
                const size_t ca = 2 * b * nf, cb = ca + nf;
                const size_t out = static_cast<size_t>(f0 + b) * K;
                for (int j = 0; j < K; ++j) {
                    const double Ar = tr[ca + j], Ai = ti ? ti[ca + j] : 0.0;
                    const double Br = tr[cb + j], Bi = ti ? ti[cb + j] : 0.0;
                    if (Br == 0 && Bi == 0) {
                        Iout[out + j] = 0;
                        Sre[out + j] = 0;
                        Sim[out + j] = 0;
                    } else {
                        Iout[out + j] = (Br * (Br * bf[j] + Ai) - (Ar - Bi * bf[j]) * Bi) /
                                        ((Br * Br + Bi * Bi) * (2 * Pi));
                        Sre[out + j] = Br * c;
                        Sim[out + j] = -Bi * c;
                    }
                }
            }
        }
        mxDestroyArray(res[0]);
    }
    mxDestroyArray(block);
    return err;
}

// Computes I (Iout) and S (Sre, Sim) for F frames of x. Returns null, or the
// message of the failure; the caller reports it, so that every table of this
// call has been released by then.
const char *ifgram(const double *x, int Nf, int W, int H, double SR, int K, int F,
                   double *Iout, double *Sre, double *Sim)
{
    try {
        return ifgram_frames(x, Nf, W, H, SR, K, F, Iout, Sre, Sim);
    } catch (const std::bad_alloc &) {
        return "Unable to allocate work memory.";
    }
}

bool is_scalar_double(const mxArray *a)
{
    return mexapi_is_full_double(a) && mexapi_numel(a) >= 1;
}

// mxGetScalar truncated toward zero; false when that leaves the 32-bit range
// (NaN included).
bool scalar_int(const mxArray *a, int *out)
{
    double v = std::trunc(mxGetScalar(a));
    if (!(v >= -2147483648.0 && v <= 2147483647.0))
        return false;
    *out = static_cast<int>(v);
    return true;
}

} // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != IN_COUNT)
        mexErrMsgTxt(ErrInputs);
    if (nlhs != OUT_COUNT)
        mexErrMsgTxt(ErrOutputs);

    const mxArray *xa = prhs[IN_X];
    if (!mexapi_is_full_double(xa))
        mexErrMsgTxt("The signal must be a full double array.");
    for (int i = IN_NF; i < IN_COUNT; ++i)
        if (!is_scalar_double(prhs[i]))
            mexErrMsgTxt(ScalarClassMsg[i]);

    const long long L = mexapi_numel(xa);
    if (L > MEXAPI_MAX_ELEMENTS)
        mexErrMsgTxt("The signal has too many elements.");
    int Nf = 0, W = 0, H = 0, K = 0;
    if (!scalar_int(prhs[IN_NF], &Nf))
        mexErrMsgTxt(ScalarRangeMsg[IN_NF]);
    if (!scalar_int(prhs[IN_W], &W))
        mexErrMsgTxt(ScalarRangeMsg[IN_W]);
    if (!scalar_int(prhs[IN_H], &H))
        mexErrMsgTxt(ScalarRangeMsg[IN_H]);
    if (!scalar_int(prhs[IN_K], &K))
        mexErrMsgTxt(ScalarRangeMsg[IN_K]);
    const double SR = mxGetScalar(prhs[IN_SR]);
    if (Nf < 1)
        mexErrMsgTxt("Nf must be at least 1.");
    if (W < 1)
        mexErrMsgTxt("W must be at least 1.");
    if (H < 1)
        mexErrMsgTxt("H must be at least 1.");
    if (K < 0 || K > Nf)
        mexErrMsgTxt("K must lie between 0 and Nf.");
    if (L < W)
        mexErrMsgTxt("The signal must hold at least W samples.");
    const int F = static_cast<int>((L - W) / H + 1);
    if (static_cast<long long>(K) * F > MEXAPI_MAX_ELEMENTS)
        mexErrMsgTxt("The results would have too many elements.");

    plhs[OUT_I] = mxCreateDoubleMatrix_700(K, F, mxREAL);
    plhs[OUT_S] = mxCreateDoubleMatrix_700(K, F, mxCOMPLEX);
    if (!plhs[OUT_I] || !plhs[OUT_S])
        mexErrMsgTxt(ErrAlloc);
    if (static_cast<long long>(K) * F == 0)
        return;

    const long long cells = static_cast<long long>(K) * F;
    mexapi_advise_huge_pages(mxGetPr(plhs[OUT_I]), cells);
    mexapi_advise_huge_pages(mxGetPr(plhs[OUT_S]), cells);
    mexapi_advise_huge_pages(mxGetPi(plhs[OUT_S]), cells);
    const char *err = ifgram(mxGetPr(xa), Nf, W, H, SR, K, F, mxGetPr(plhs[OUT_I]),
                             mxGetPr(plhs[OUT_S]), mxGetPi(plhs[OUT_S]));
    if (err)
        mexErrMsgTxt(err);
}
