// The one header of the extension modules: the host operations they use.
// It pulls in the host's own "mex.h" (MATLAB, GNU Octave, or the small test
// host under tests/mex/host) and supplies the 32-bit "_700" names where the
// host has none, so that every module source is the same for every host.
// Module sources include this header and nothing else from the host.
#ifndef MEXAPI_H
#define MEXAPI_H

#include "mex.h"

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

#endif
