// pitchtrack_kernel: extension module for MATLAB and GNU Octave that turns the
// instantaneous-frequency matrix I and the complex spectrum S of instfreq_kernel
// into sparse pitch candidates. In every frame (column) it finds runs of
// neighbouring bins whose frequencies agree within a tolerance, replaces each
// run by its magnitude-weighted mean frequency and total magnitude (weighted
// down near the ends of an allowed band) and writes the pair at the run's
// middle bin; every other cell of both results is 0.
//
//   [P, G] = pitchtrack_kernel(I, S, tol, f1, f2, f3, f4)
//
// Two marking rules exist, chosen when the module is compiled: the main rule
// (Linux builds) and the variant rule (macOS x86-64 builds). Define
// PITCHTRACK_RULE_MAIN or PITCHTRACK_RULE_VARIANT to choose; without either,
// the platform decides.
#include "mexapi.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if !defined(PITCHTRACK_RULE_MAIN) && !defined(PITCHTRACK_RULE_VARIANT)
#if defined(__APPLE__) && defined(__x86_64__)
#define PITCHTRACK_RULE_VARIANT 1
#else
#define PITCHTRACK_RULE_MAIN 1
#endif
#endif
#if defined(PITCHTRACK_RULE_MAIN) && defined(PITCHTRACK_RULE_VARIANT)
#error "Define only one of PITCHTRACK_RULE_MAIN and PITCHTRACK_RULE_VARIANT."
#endif

enum { IN_I, IN_S, IN_TOL, IN_F1, IN_F2, IN_F3, IN_F4, N_IN };
enum { OUT_P, OUT_G, N_OUT };

// Marks the stable bins of one column of M frequencies. Every comparison is
// strict, so a NaN difference never sets a flag. With fewer than two rows no
// bin has a neighbour to agree with, so nothing is marked.
static void markcolumn(unsigned char *flag, const double *I, int M, double tol)
{
    std::memset(flag, 0, (size_t)M);
#ifdef PITCHTRACK_RULE_MAIN
    if (M < 2)
        return;
    flag[0] = std::fabs(I[1] - I[0]) < tol;
    for (int r = 1; r < M - 1; r++)
        flag[r] = std::fabs(I[r + 1] - I[r - 1]) < tol;
    flag[M - 1] = std::fabs(I[M - 1] - I[M - 2]) < tol;
    // Second pass, in place: an interior flag survives only with a marked neighbour.
    for (int r = 1; r < M - 1; r++)
        flag[r] = flag[r] && (flag[r - 1] || flag[r + 1]);
#else
    for (int r = 1; r < M - 1; r++)
        flag[r] = std::fabs(I[r + 1] - I[r]) < tol && std::fabs(I[r] - I[r - 1]) < tol;
#endif
}

// Fills P and G (M*N each, zero on entry) from I and S. Sim may be null (a
// real spectrum), in which case the imaginary parts count as 0. Returns false
// only when the flag memory cannot be had; nothing is written then.
static bool ifptrack(double *P, double *G, const double *I, const double *Sre, const double *Sim,
                     int M, int N, double tol, double f1, double f2, double f3, double f4)
{
    // Marking depends only on the column itself, so one column of flags is enough.
    unsigned char *flag = (unsigned char *)std::malloc(M > 0 ? (size_t)M : 1);
    if (!flag)
        return false;
    for (int n = 0; n < N; n++) {
        size_t base = (size_t)n * (size_t)M;
        const double *In = I + base;
        markcolumn(flag, In, M, tol);
        int r = 0;
        while (r < M) {
            if (!flag[r]) {
                r++;
                continue;
            }
            int r0 = r, r1 = r;
            while (r1 < M && flag[r1])
                r1++;
            double w = 0, s = 0;
            for (int k = r0; k < r1; k++) {
                double re = Sre[base + k];
                double im = Sim ? Sim[base + k] : 0.0;
                double m = std::sqrt(re * re + im * im);
                w = w + m;
                s = s + m * In[k];
            }
            double fm = (w != 0) ? s / w : s;
            if (fm < f2) {
                if (fm < f1) {
                    fm = 0;
                    w = 0;
                } else {
                    w = ((fm - f1) * w) / (f2 - f1);
                }
            }
            if (fm > f3) {
                if (fm > f4) {
                    fm = 0;
                    w = 0;
                } else {
                    w = ((f4 - fm) * w) / (f4 - f3);
                }
            }
            int q = (int)(((long long)r0 + r1) / 2); // the upper middle bin of an even run
            P[base + q] = fm;
            G[base + q] = w;
            r = r1;
        }
    }
    std::free(flag);
    return true;
}

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != N_IN)
        mexErrMsgTxt("Wrong number of inputs.");
    if (nlhs != N_OUT)
        mexErrMsgTxt("Exactly two outputs required.");
    if (!mexapi_is_full_double(prhs[IN_I]))
        mexErrMsgTxt("I must be a full double matrix.");
    if (!mexapi_is_full_double(prhs[IN_S]))
        mexErrMsgTxt("S must be a full double matrix.");
    for (int a = IN_TOL; a <= IN_F4; a++)
        if (!mexapi_is_full_double(prhs[a]) || mxGetNumberOfElements(prhs[a]) < 1)
            mexErrMsgTxt("tol, f1, f2, f3 and f4 must be non-empty double values.");
    if (mxGetM(prhs[IN_S]) != mxGetM(prhs[IN_I]) || mxGetN(prhs[IN_S]) != mxGetN(prhs[IN_I]))
        mexErrMsgTxt("Sizes of I and S do not match.");
    if (mexapi_numel(prhs[IN_I]) > MEXAPI_MAX_ELEMENTS || (long long)mxGetM(prhs[IN_I]) > MEXAPI_MAX_ELEMENTS ||
        (long long)mxGetN(prhs[IN_I]) > MEXAPI_MAX_ELEMENTS)
        mexErrMsgTxt("I and S must have fewer than 2^31 elements.");

    int M = (int)mxGetM(prhs[IN_I]);
    int N = (int)mxGetN(prhs[IN_I]);
    const double *I = mxGetPr(prhs[IN_I]);
    const double *Sre = mxGetPr(prhs[IN_S]);
    const double *Sim = mxGetPi(prhs[IN_S]);
    double tol = mxGetScalar(prhs[IN_TOL]);
    double f1 = mxGetScalar(prhs[IN_F1]);
    double f2 = mxGetScalar(prhs[IN_F2]);
    double f3 = mxGetScalar(prhs[IN_F3]);
    double f4 = mxGetScalar(prhs[IN_F4]);

    plhs[OUT_P] = mxCreateDoubleMatrix_700(M, N, mxREAL);
    plhs[OUT_G] = mxCreateDoubleMatrix_700(M, N, mxREAL);
    if (!plhs[OUT_P] || !plhs[OUT_G])
        mexErrMsgTxt("Unable to allocate space for output matrices.");
    if ((size_t)M * (size_t)N == 0)
        return;
    if (!ifptrack(mxGetPr(plhs[OUT_P]), mxGetPr(plhs[OUT_G]), I, Sre, Sim, M, N, tol, f1, f2, f3, f4))
        mexErrMsgTxt("Unable to allocate work memory.");
}
