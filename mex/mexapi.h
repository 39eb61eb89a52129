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
        mxArray *arg[3] = {mxCreateString("zeros"), mxCreateDoubleScalar(m), mxCreateDoubleScalar(n)};
        mxArray *res[1] = {nullptr};
        const bool made = arg[0] && arg[1] && arg[2];
        mxArray *failure = made ? mexCallMATLABWithTrap(1, res, 3, arg, "builtin") : nullptr;
        for (mxArray *a : arg)
            if (a)
                mxDestroyArray(a);
        if (made && !failure && res[0] && mxIsDouble(res[0]) && !mxIsComplex(res[0]) && !mxIsSparse(res[0]) &&
            static_cast<long long>(mxGetM(res[0])) == m && static_cast<long long>(mxGetN(res[0])) == n &&
            mxGetPr(res[0]))
            return res[0];
        if (failure)
            mxDestroyArray(failure);
        if (res[0])
            mxDestroyArray(res[0]);
    }
#endif
    return mxCreateDoubleMatrix_700(m, n, mxREAL);
}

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
