// unitsum_kernel: [X, total] = unitsum_kernel(A) returns a copy of the double
// array A (full or sparse, real or complex) whose stored real values are
// divided by their sum when that sum is positive, and the sum itself.
// Imaginary parts are copied unchanged; a sparse array costs only its stored
// values. For MATLAB callers that need a weight vector or histogram that
// sums to one without losing the storage form.
#include "mexapi.h"

#include <thread>

namespace {

enum { IN_A, IN_COUNT };
enum { OUT_X, OUT_TOTAL, OUT_MAX };

// A thread that is joined whenever it goes out of scope.
struct SumThread {
    std::thread thread;
    ~SumThread()
    {
        if (thread.joinable())
            thread.join();
    }
};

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

    double sum = 0.0;
    bool fresh = false;
#if defined(HAVE_OCTAVE)
    // Octave copies a duplicate once more when it is handed back; for a full
    // real matrix the quotients go straight into a fresh result instead.
    fresh = !mxIsSparse(a) && !mxIsComplex(a) && mxGetNumberOfDimensions(a) == 2 &&
            static_cast<long long>(mxGetM(a)) <= MEXAPI_MAX_ELEMENTS &&
            static_cast<long long>(mxGetN(a)) <= MEXAPI_MAX_ELEMENTS;
#endif
    if (fresh) {
        const int m = static_cast<int>(mxGetM(a)), n = static_cast<int>(mxGetN(a));
        const double *src = count > 0 ? mxGetPr(a) : nullptr;
        // The sum, in its one order, is taken on a second thread while
        // Octave makes the result (mostly page faults); the thread touches
        // nothing but A, and is joined on every way out.
        const auto add = [src, count, &sum] {
            double s = 0.0;
            for (long long i = 0; i < count; ++i)
                s += src[i];
            sum = s;
        };
        SumThread adder;
        if (count >= (1LL << 20)) {
            try {
                adder.thread = std::thread(add);
            } catch (...) {
            }
        }
        plhs[OUT_X] = mexapi_create_zeros(m, n);
        if (adder.thread.joinable())
            adder.thread.join();
        else
            add();
        if (!plhs[OUT_X])
            mexErrMsgTxt("Unable to allocate space for output.");
        double *v = count > 0 ? mxGetPr(plhs[OUT_X]) : nullptr;
        if (sum > 0)
            for (long long i = 0; i < count; ++i)
                v[i] = src[i] / sum;
        else
            for (long long i = 0; i < count; ++i)
                v[i] = src[i];
    } else {
        plhs[OUT_X] = mxDuplicateArray(a);
        if (!plhs[OUT_X])
            mexErrMsgTxt("Unable to allocate space for output.");
        double *v = count > 0 ? mxGetPr(plhs[OUT_X]) : nullptr;
        for (long long i = 0; i < count; ++i)
            sum += v[i];
        // Division per value, not by a reciprocal, so results are exact quotients.
        if (sum > 0)
            for (long long i = 0; i < count; ++i)
                v[i] = v[i] / sum;
    }

    // The total exists only when the caller asked for it.
    if (nlhs >= 2) {
        plhs[OUT_TOTAL] = mxCreateDoubleMatrix_700(1, 1, mxREAL);
        if (!plhs[OUT_TOTAL])
            mexErrMsgTxt("Unable to allocate space for output.");
        *mxGetPr(plhs[OUT_TOTAL]) = sum;
    }
}
