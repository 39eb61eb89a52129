// rowscale_kernel: B = rowscale_kernel(A, v) multiplies row r of the full
// double matrix A by v(r), that is diag(v) * A, for MATLAB callers that
// weight the rows of a spectrogram or feature matrix. Only real blocks are
// read and the result is real; elements of v past the row count of A are
// ignored.
#include "mexapi.h"

namespace {

enum { IN_A, IN_V, IN_COUNT };
enum { OUT_B, OUT_MAX };

} // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != IN_COUNT)
        mexErrMsgTxt("Exactly two input arguments expected.");
    if (nlhs > OUT_MAX)
        mexErrMsgTxt("At most one output argument expected.");
    const mxArray *a = prhs[IN_A];
    const mxArray *vec = prhs[IN_V];
    if (!mexapi_is_full_double(a))
        mexErrMsgTxt("A must be a full double matrix.");
    if (!mexapi_is_full_double(vec))
        mexErrMsgTxt("v must be a full double array.");
    long long m = static_cast<long long>(mxGetM(a));
    long long n = static_cast<long long>(mxGetN(a));
    if (m * n > MEXAPI_MAX_ELEMENTS)
        mexErrMsgTxt("A has too many elements.");
    // v is read only when A has elements.
    if (m * n > 0 && mexapi_numel(vec) < m)
        mexErrMsgTxt("v must have at least as many elements as A has rows.");

    plhs[OUT_B] = mxCreateDoubleMatrix_700(static_cast<int>(m), static_cast<int>(n), mxREAL);
    if (!plhs[OUT_B])
        mexErrMsgTxt("Unable to allocate space for output.");
    if (m * n == 0)
        return;
    const double *ap = mxGetPr(a);
    const double *vp = mxGetPr(vec);
    double *bp = mxGetPr(plhs[OUT_B]);
    mexapi_advise_huge_pages(bp, m * n);
    for (long long c = 0; c < n; ++c) {
        const double *acol = ap + c * m;
        double *bcol = bp + c * m;
        for (long long r = 0; r < m; ++r)
            bcol[r] = acol[r] * vp[r];
    }
}
