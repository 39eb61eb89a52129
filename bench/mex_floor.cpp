// mex_floor: [A, B, ...] = mex_floor(m, n, complex) returns nlhs zero m x n
// matrices, complex where the matching element of the optional vector
// complex is non-zero, and computes nothing. The benchmark times it to show what the host's
// extension interface alone costs for results of a given size (creating
// them and handing them back), which bounds every module from below.
#include "mexapi.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs < 2 || nrhs > 3 || !mexapi_is_full_double(prhs[0]) || !mexapi_is_full_double(prhs[1]) ||
        mexapi_numel(prhs[0]) < 1 || mexapi_numel(prhs[1]) < 1 ||
        (nrhs == 3 && !mexapi_is_full_double(prhs[2])))
        mexErrMsgTxt("Usage: mex_floor(m, n, complex).");
    const double *cplx = nrhs == 3 && mexapi_numel(prhs[2]) > 0 ? mxGetPr(prhs[2]) : nullptr;
    const long long ncplx = cplx ? mexapi_numel(prhs[2]) : 0;
    double m = mxGetScalar(prhs[0]), n = mxGetScalar(prhs[1]);
    if (!(m >= 0 && n >= 0 && m * n <= MEXAPI_MAX_ELEMENTS))
        mexErrMsgTxt("m and n must be sizes of at most 2^31 - 1 elements.");
    for (int i = 0; i < (nlhs < 1 ? 1 : nlhs); ++i) {
        const bool c = i < ncplx && cplx[i] != 0;
        plhs[i] = mxCreateDoubleMatrix_700(static_cast<int>(m), static_cast<int>(n), c ? mxCOMPLEX : mxREAL);
        if (!plhs[i])
            mexErrMsgTxt("Unable to allocate space for output.");
    }
}
