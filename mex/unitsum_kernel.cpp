// unitsum_kernel: [X, total] = unitsum_kernel(A) returns a copy of the double
// array A (full or sparse, real or complex) whose stored real values are
// divided by their sum when that sum is positive, and the sum itself.
// Imaginary parts are copied unchanged; a sparse array costs only its stored
// values. For MATLAB callers that need a weight vector or histogram that
// sums to one without losing the storage form.
#include "mexapi.h"

namespace {

enum { IN_A, IN_COUNT };
enum { OUT_X, OUT_TOTAL, OUT_MAX };

} // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != IN_COUNT)
        mexErrMsgTxt("Exactly one input argument expected.");
    if (nlhs > OUT_MAX)
        mexErrMsgTxt("At most two output arguments expected.");
    const mxArray *a = prhs[IN_A];
    if (!mxIsDouble(a))
        mexErrMsgTxt("Input must be a double array.");
    long long count;
    if (mxIsSparse(a))
        count = static_cast<long long>(mxGetJc_700(a)[mxGetN(a)]);
    else
        count = mexapi_numel(a);
    if (count > MEXAPI_MAX_ELEMENTS)
        mexErrMsgTxt("Input has too many elements.");

    plhs[OUT_X] = mxDuplicateArray(a);
    if (!plhs[OUT_X])
        mexErrMsgTxt("Unable to allocate space for output.");
    double *v = count > 0 ? mxGetPr(plhs[OUT_X]) : nullptr;

    double sum = 0.0;
    for (long long i = 0; i < count; ++i)
        sum += v[i];
    // Division per value, not by a reciprocal, so results are exact quotients.
    if (sum > 0)
        for (long long i = 0; i < count; ++i)
            v[i] = v[i] / sum;

    // The total exists only when the caller asked for it.
    if (nlhs >= 2) {
        plhs[OUT_TOTAL] = mxCreateDoubleMatrix_700(1, 1, mxREAL);
        if (!plhs[OUT_TOTAL])
            mexErrMsgTxt("Unable to allocate space for output.");
        *mxGetPr(plhs[OUT_TOTAL]) = sum;
    }
}
