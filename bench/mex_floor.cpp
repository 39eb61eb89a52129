// mex_floor: [A, B, ...] = mex_floor(m, n, complex, plain) returns nlhs zero
// m x n matrices, complex where the matching element of the optional vector
// complex is non-zero, and computes nothing. By default the results are made
// the way the modules make theirs (mexapi_create_zeros, and for complex ones
// mexapi_create_complex_zeros in a build with interleaved complex storage);
// with plain non-zero, by mxCreateDoubleMatrix (real results only in an
// interleaved build). The benchmark times it to show what the host's
// extension interface alone costs for results of a given size (creating
// them and handing them back), which bounds every module from below.
#include "mexapi.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs < 2 || nrhs > 4 || !mexapi_is_full_double(prhs[0]) || !mexapi_is_full_double(prhs[1]) ||
        mexapi_numel(prhs[0]) < 1 || mexapi_numel(prhs[1]) < 1 ||
        (nrhs >= 3 && !mexapi_is_full_double(prhs[2])) ||
        (nrhs == 4 && (!mexapi_is_full_double(prhs[3]) || mexapi_numel(prhs[3]) < 1)))
        mexErrMsgTxt("Usage: mex_floor(m, n, complex, plain).");
    const double *cplx = nrhs >= 3 && mexapi_numel(prhs[2]) > 0 ? mxGetPr(prhs[2]) : nullptr;
    const long long ncplx = cplx ? mexapi_numel(prhs[2]) : 0;
    const bool plain = nrhs == 4 && mxGetScalar(prhs[3]) != 0;
    double m = mxGetScalar(prhs[0]), n = mxGetScalar(prhs[1]);
    if (!(m >= 0 && n >= 0 && m * n <= MEXAPI_MAX_ELEMENTS))
        mexErrMsgTxt("m and n must be sizes of at most 2^31 - 1 elements.");
    const int im = static_cast<int>(m), in = static_cast<int>(n);
    for (int i = 0; i < (nlhs < 1 ? 1 : nlhs); ++i) {
        const bool c = i < ncplx && cplx[i] != 0;
#if defined(HAVE_OCTAVE) && defined(MX_HAS_INTERLEAVED_COMPLEX) && MX_HAS_INTERLEAVED_COMPLEX
        if (c && plain)
            mexErrMsgTxt("Complex results of mxCreateDoubleMatrix are unusable in an interleaved Octave build.");
        plhs[i] = c ? mexapi_create_complex_zeros(im, in)
                    : (plain ? mxCreateDoubleMatrix_700(im, in, mxREAL) : mexapi_create_zeros(im, in));
#else
        plhs[i] = c || plain ? mxCreateDoubleMatrix_700(im, in, c ? mxCOMPLEX : mxREAL)
                             : mexapi_create_zeros(im, in);
#endif
        if (!plhs[i])
            mexErrMsgTxt("Unable to allocate space for output.");
    }
}
