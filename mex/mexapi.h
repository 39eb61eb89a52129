// The one header of the extension modules: the host operations they use.
// It pulls in the host's own "mex.h" (MATLAB, GNU Octave, or the small test
// host under tests/mex/host) and supplies the 32-bit "_700" names where the
// host has none, so that every module source is the same for every host.
// Module sources include this header and nothing else from the host.
//
// Operations the modules use: the entry point mexFunction(nlhs, plhs, nrhs,
// prhs); mxGetM, mxGetN, mxGetNumberOfElements; mxGetPr, mxGetPi (null for a
// real array); mxGetScalar; mxIsDouble, mxIsComplex, mxIsSparse; mxGetJc_700
// (column starts of a sparse array, entry N = stored count) and mxGetIr;
// mxCreateDoubleMatrix_700(m, n, mxREAL or mxCOMPLEX), zero-filled;
// mxDuplicateArray; mxDestroyArray; mexCallMATLAB (used for "fft" only);
// mexErrMsgTxt, which ends the call; mexPrintf. Under GNU Octave only:
// mxGetNumberOfDimensions, mxCreateString, mxCreateDoubleScalar and
// mexCallMATLABWithTrap (for builtin zeros, below), and, in a module built
// with interleaved complex storage (MX_HAS_INTERLEAVED_COMPLEX), mxGetDoubles
// and mxGetComplexDoubles for reading arguments. A module checks counts,
// classes and sizes before it reads an argument, and writes only the result
// slots the caller provided (max(nlhs, 1)).
#ifndef MEXAPI_H
#define MEXAPI_H

#include "mex.h"

#include <cstdint>
#if defined(__linux__)
#include <sys/mman.h>
#endif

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

#if defined(HAVE_OCTAVE)
// builtin(name, a, b) for real scalars a and b (b unused when b_given is
// false) and, when first is not null, that array as the first argument;
// the one result, or null when the call fails or gives nothing.
inline mxArray *mexapi_octave_builtin(const char *name, const mxArray *first, double a, double b,
                                      bool b_given)
{
    mxArray *arg[3] = {mxCreateString(name), nullptr, nullptr};
    int count = 1;
    if (first)
        arg[count++] = const_cast<mxArray *>(first);
    else {
        arg[count++] = mxCreateDoubleScalar(a);
        if (b_given)
            arg[count++] = mxCreateDoubleScalar(b);
    }
    bool made = true;
    for (int i = 0; i < count; ++i)
        made = made && arg[i];
    mxArray *res[1] = {nullptr};
    mxArray *failure = made ? mexCallMATLABWithTrap(1, res, count, arg, "builtin") : nullptr;
    for (int i = 0; i < count; ++i)
        if (arg[i] && arg[i] != first)
            mxDestroyArray(arg[i]);
    if (failure)
        mxDestroyArray(failure);
    if (made && !failure)
        return res[0];
    if (res[0])
        mxDestroyArray(res[0]);
    return nullptr;
}

// True when a is a full double m x n array, complex exactly when cplx.
inline bool mexapi_octave_is_result(const mxArray *a, int m, int n, bool cplx)
{
    return a && mxIsDouble(a) && !mxIsSparse(a) && mxIsComplex(a) == cplx &&
           static_cast<long long>(mxGetM(a)) == m && static_cast<long long>(mxGetN(a)) == n;
}
#endif

// A zero-filled real m x n double result. GNU Octave copies every array a
// module creates with mxCreate* when the module hands it back (its mex
// layer cannot adopt the module's memory), so a large result costs its
// allocation, the module's writes, then a second allocation and a full copy;
// an array that Octave's own builtin zeros made is handed back as it is. So,
// under Octave and from a size where the call is worth it, the result comes
// from builtin("zeros", m, n), which no user function can shadow; the answer
// is checked and, should anything fail, the module's own array is made
// instead. Every other host adopts the module's array: mxCreateDoubleMatrix.
inline mxArray *mexapi_create_zeros(int m, int n)
{
#if defined(HAVE_OCTAVE)
    if (static_cast<long long>(m) * n >= 65536) {
        mxArray *z = mexapi_octave_builtin("zeros", nullptr, m, n, true);
        if (mexapi_octave_is_result(z, m, n, false) && mxGetPr(z))
            return z;
        if (z)
            mxDestroyArray(z);
    }
#endif
    return mxCreateDoubleMatrix_700(m, n, mxREAL);
}

#if defined(HAVE_OCTAVE) && defined(MX_HAS_INTERLEAVED_COMPLEX) && MX_HAS_INTERLEAVED_COMPLEX
// A zero-filled complex m x n result for a module built with interleaved
// complex storage: builtin complex(zeros(m, n)), handed back without a copy.
// mxCreateDoubleMatrix(m, n, mxCOMPLEX) cannot be used there (Octave 7.3
// reserves room for only m * n doubles). Null when it cannot be made.
inline mxArray *mexapi_create_complex_zeros(int m, int n)
{
    mxArray *z = mexapi_octave_builtin("zeros", nullptr, m, n, true);
    if (!mexapi_octave_is_result(z, m, n, false)) {
        if (z)
            mxDestroyArray(z);
        return nullptr;
    }
    mxArray *c = mexapi_octave_builtin("complex", z, 0, 0, false);
    mxDestroyArray(z);
    if (mexapi_octave_is_result(c, m, n, true) && (static_cast<long long>(m) * n == 0 || mxGetComplexDoubles(c)))
        return c;
    if (c)
        mxDestroyArray(c);
    return nullptr;
}
#endif

// Largest element count a module accepts: sizes and indices are 32-bit signed.
#define MEXAPI_MAX_ELEMENTS 2147483647LL

// True when a is a full (not sparse) double array, real or complex.
inline bool mexapi_is_full_double(const mxArray *a)
{
    return mxIsDouble(a) && !mxIsSparse(a);
}

// Element count of a, widened so that no product overflows.
inline long long mexapi_numel(const mxArray *a)
{
    return static_cast<long long>(mxGetM(a)) * static_cast<long long>(mxGetN(a));
}

// A large, freshly zeroed result whose every page the module writes once:
// on Linux, asking for huge pages there saves most of the page faults of that
// first write. Only a hint; nothing depends on it.
inline void mexapi_advise_huge_pages(double *p, long long n)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t huge = 2u * 1024 * 1024;
    if (!p || n <= 0)
        return;
    uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
    uintptr_t end = reinterpret_cast<uintptr_t>(p + n) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

#endif
