// boxoverlap_kernel: [area, norm] = boxoverlap_kernel(left A, right A,
// upper A, lower A, left B, right B, upper B, lower B, trace) compares every
// axis-aligned rectangle of set A with every one of set B and returns the
// intersection areas (nA x nB) and, when asked for, each area divided by the
// area of the larger of the two rectangles. With trace non-zero it prints one
// line per overlapping pair, in storage order. For MATLAB callers that match
// detected regions (boxes in time and frequency, say) against references.
#include "mexapi.h"

namespace {

enum {
    IN_LEFT_A, IN_RIGHT_A, IN_UPPER_A, IN_LOWER_A,
    IN_LEFT_B, IN_RIGHT_B, IN_UPPER_B, IN_LOWER_B,
    IN_TRACE, IN_COUNT
};
enum { OUT_AREA, OUT_NORM, OUT_MAX };

// Set A's value is always the first operand, so a NaN takes set B's value.
inline double minab(double a, double b) { return a < b ? a : b; }
inline double maxab(double a, double b) { return a > b ? a : b; }

long long larger_dim(const mxArray *a)
{
    long long m = static_cast<long long>(mxGetM(a));
    long long n = static_cast<long long>(mxGetN(a));
    return m > n ? m : n;
}

} // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != IN_COUNT)
        mexErrMsgTxt("Exactly nine input arguments expected.");
    if (nlhs > OUT_MAX)
        mexErrMsgTxt("At most two output arguments expected.");
    for (int i = 0; i < IN_COUNT; ++i)
        if (!mexapi_is_full_double(prhs[i]))
            mexErrMsgTxt("Every input must be a full double array.");
    for (int i = 0; i < IN_COUNT; ++i)
        if (mexapi_numel(prhs[i]) > MEXAPI_MAX_ELEMENTS)
            mexErrMsgTxt("An input has too many elements.");

    long long na = larger_dim(prhs[IN_LEFT_A]);
    long long nb = larger_dim(prhs[IN_LEFT_B]);
    for (int i = IN_LEFT_A; i <= IN_LOWER_A; ++i)
        if (mexapi_numel(prhs[i]) < na)
            mexErrMsgTxt("Every edge list of set A must hold as many values as the larger dimension of its left edges.");
    for (int i = IN_LEFT_B; i <= IN_LOWER_B; ++i)
        if (mexapi_numel(prhs[i]) < nb)
            mexErrMsgTxt("Every edge list of set B must hold as many values as the larger dimension of its left edges.");
    if (na > 0 && nb > 0 && mexapi_numel(prhs[IN_TRACE]) < 1)
        mexErrMsgTxt("The trace switch must not be empty.");
    if (na * nb > MEXAPI_MAX_ELEMENTS)
        mexErrMsgTxt("Result would have too many elements.");

    const int ina = static_cast<int>(na), inb = static_cast<int>(nb);
    plhs[OUT_AREA] = mxCreateDoubleMatrix_700(ina, inb, mxREAL);
    if (!plhs[OUT_AREA])
        mexErrMsgTxt("Unable to allocate space for output.");
    // The second result exists only when the caller asked for it.
    const bool want_norm = nlhs >= 2;
    if (want_norm) {
        plhs[OUT_NORM] = mxCreateDoubleMatrix_700(ina, inb, mxREAL);
        if (!plhs[OUT_NORM])
            mexErrMsgTxt("Unable to allocate space for output.");
    }
    if (na == 0 || nb == 0)
        return;

    const double *la = mxGetPr(prhs[IN_LEFT_A]), *ra = mxGetPr(prhs[IN_RIGHT_A]);
    const double *ua = mxGetPr(prhs[IN_UPPER_A]), *da = mxGetPr(prhs[IN_LOWER_A]);
    const double *lb = mxGetPr(prhs[IN_LEFT_B]), *rb = mxGetPr(prhs[IN_RIGHT_B]);
    const double *ub = mxGetPr(prhs[IN_UPPER_B]), *db = mxGetPr(prhs[IN_LOWER_B]);
    const double *trace = mxGetPr(prhs[IN_TRACE]);
    double *area_out = mxGetPr(plhs[OUT_AREA]);
    double *norm_out = want_norm ? mxGetPr(plhs[OUT_NORM]) : nullptr;
    mexapi_advise_huge_pages(area_out, na * nb);

    for (long long j = 0; j < nb; ++j) {
        const double lbj = lb[j], rbj = rb[j], ubj = ub[j], dbj = db[j];
        double *acol = area_out + j * na;
        // First the areas of the whole column, without branches so that the
        // loop vectorises; overlaps are rare, and only they need the rest.
        double total = 0;   // positive exactly when some pair overlaps
        for (long long i = 0; i < na; ++i) {
            double w = minab(ra[i], rbj) - maxab(la[i], lbj);
            w = w < 0 ? 0 : w;
            double h = minab(ua[i], ubj) - maxab(da[i], dbj);
            h = 0 > h ? 0 : h;
            const double area = w * h;
            const double kept = area > 0 ? area : 0;   // a NaN area is no overlap
            acol[i] = kept;
            total += kept;
        }
        if (!(total > 0))
            continue;
        const double areaB = (rbj - lbj) * (ubj - dbj);
        for (long long i = 0; i < na; ++i) {
            const double area = acol[i];
            if (!(area > 0))
                continue;
            const double ratio_a = area / ((ra[i] - la[i]) * (ua[i] - da[i]));
            const double ratio_b = area / areaB;
            const double norm = ratio_a < ratio_b ? ratio_a : ratio_b;
            if (norm_out)
                norm_out[j * na + i] = norm;
            if (trace[0] != 0)
                mexPrintf("j=%d,i=%d,overlap=%5.3f, norm=%5.3f\n", static_cast<int>(j),
                          static_cast<int>(i), area, norm);
        }
    }
}
