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
// mexErrMsgTxt, which ends the call; mexPrintf. A module checks counts,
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
