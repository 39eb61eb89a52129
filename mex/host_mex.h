// SPDX-License-Identifier: MIT
// The host layer (host.h) over the MEX interface: MATLAB with separate
// complex storage (-R2017b) and 32-bit sizes (-compatibleArrayDims), GNU
// Octave's mkoctfile --mex, and the test host under tests/mex/host. Included
// by host.h only. It pulls in the host's own "mex.h" and supplies the "_700"
// names where the host has none. Results are created with
// mxCreateDoubleMatrix_700 or mxDuplicateArray into plhs, complex data is
// read through mxGetPr and mxGetPi (every view has step 1), "fft" is
// reached through mexCallMATLAB, and warnings go out by mexWarnMsgIdAndTxt.
#ifndef HOST_MEX_H
#define HOST_MEX_H

#include "mex.h"

#include <cstdlib>

// MATLAB built with -compatibleArrayDims declares the _700 names itself;
// Octave and the test host only have the plain names, with the same meaning.
#if defined(HAVE_OCTAVE) || defined(MEXHOST_H)
inline mxArray *mxCreateDoubleMatrix_700(int m, int n, mxComplexity flag)
{
    return mxCreateDoubleMatrix(m, n, flag);
}
inline mwIndex *mxGetJc_700(const mxArray *a)
{
    return mxGetJc(a);
}
#endif

struct host_call {
    int nlhs;
    mxArray **plhs;
    int nrhs;
    const mxArray **prhs;
};
typedef const mxArray *host_arg;

inline int host_nin(const host_call &h) { return h.nrhs; }
inline int host_nout(const host_call &h) { return h.nlhs; }
inline host_arg host_in(const host_call &h, int i) { return h.prhs[i]; }

inline bool host_is_double(host_arg a) { return mxIsDouble(a); }
inline bool host_is_sparse(host_arg a) { return mxIsSparse(a); }
inline long long host_rows(host_arg a) { return static_cast<long long>(mxGetM(a)); }
inline long long host_cols(host_arg a) { return static_cast<long long>(mxGetN(a)); }
inline int host_ndims(host_arg a) { return static_cast<int>(mxGetNumberOfDimensions(a)); }
inline double host_scalar(host_arg a) { return mxGetScalar(a); }
inline host_view host_real(host_arg a) { return {mxGetPr(a), 1}; }
inline host_view host_imag(host_arg a) { return {mxGetPi(a), 1}; }
inline bool host_is_char(host_arg a) { return mxIsChar(a); }
// The text of a character array, or false when it does not fit `size`.
inline bool host_string(host_arg a, char *buf, long long size)
{
    return mxIsChar(a) && mxGetString(a, buf, static_cast<mwSize>(size)) == 0;
}
// Looked for in the characters themselves: MATLAB's are UTF-16, so the
// length of mxGetString's text need not be the count of characters.
inline bool host_string_has_nul(host_arg a)
{
    if (!mxIsChar(a))
        return false;
    const mxChar *c = mxGetChars(a);
    const size_t n = mxGetNumberOfElements(a);
    for (size_t i = 0; c && i < n; i++)
        if (c[i] == 0)
            return true;
    return false;
}

inline long long host_stored(host_arg a)
{
    if (mxIsSparse(a))
        return static_cast<long long>(mxGetJc_700(a)[mxGetN(a)]);
    return host_rows(a) * host_cols(a);
}

inline bool host_new_real(host_call &h, int slot, long long m, long long n, host_out *re)
{
    mxArray *a = mxCreateDoubleMatrix_700(static_cast<int>(m), static_cast<int>(n), mxREAL);
    h.plhs[slot] = a;
    if (!a)
        return false;
    *re = {mxGetPr(a), 1};
    return true;
}

inline bool host_new_complex(host_call &h, int slot, long long m, long long n, host_out *re,
                             host_out *im)
{
    mxArray *a = mxCreateDoubleMatrix_700(static_cast<int>(m), static_cast<int>(n), mxCOMPLEX);
    h.plhs[slot] = a;
    if (!a)
        return false;
    *re = {mxGetPr(a), 1};
    *im = {mxGetPi(a), 1};
    return true;
}

inline bool host_new_real_shaped(host_call &h, int slot, host_arg like, host_out *re)
{
    mxArray *a = mxCreateNumericArray(mxGetNumberOfDimensions(like), mxGetDimensions(like),
                                      mxDOUBLE_CLASS, mxREAL);
    h.plhs[slot] = a;
    if (!a)
        return false;
    *re = {mxGetPr(a), 1};
    return true;
}

inline bool host_new_like(host_call &h, int slot, host_arg a, host_out *re)
{
    mxArray *c = mxDuplicateArray(a);
    h.plhs[slot] = c;
    if (!c)
        return false;
    *re = {mxGetPr(c), 1};
    return true;
}

struct host_work {
    mxArray *a = nullptr;
};

inline bool host_work_new(host_work &w, long long m, long long n)
{
    w.a = mxCreateDoubleMatrix_700(static_cast<int>(m), static_cast<int>(n), mxREAL);
    return w.a != nullptr;
}
inline double *host_work_data(host_work &w) { return mxGetPr(w.a); }
inline void host_work_free(host_work &w)
{
    if (w.a)
        mxDestroyArray(w.a);
    w.a = nullptr;
}

struct host_result {
    mxArray *a = nullptr;
};

inline bool host_fft(host_work &w, host_result &r)
{
    mxArray *arg[1] = {w.a};
    r.a = nullptr;
    return mexCallMATLAB(1, &r.a, 1, arg, "fft") == 0 && r.a;
}
inline host_arg host_result_value(const host_result &r) { return r.a; }
inline void host_result_free(host_result &r)
{
    if (r.a)
        mxDestroyArray(r.a);
    r.a = nullptr;
}

[[noreturn]] inline void host_fail(const host_call &, const char *text)
{
    mexErrMsgTxt(text);
    std::abort();   // not reached: mexErrMsgTxt ends the call
}

// The text is a format to the host: passed through "%s", a % in it (say in
// a file name) stays itself.
inline void host_warn(const host_call &, const char *id, const char *text)
{
    mexWarnMsgIdAndTxt(id, "%s", text);
}

inline void host_print(const char *text)
{
    mexPrintf("%s", text);
}

// MEX calls run one at a time: nothing to release.
inline void host_compute_begin(const host_call &) {}
inline void host_compute_end(const host_call &) {}

#define HOST_MODULE(name, gateway)                                                     \
    void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])       \
    {                                                                                  \
        host_call h = {nlhs, plhs, nrhs, prhs};                                        \
        gateway(h);                                                                    \
    }

#endif
