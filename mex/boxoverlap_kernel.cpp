// SPDX-License-Identifier: MIT
// boxoverlap_kernel: [area, norm] = boxoverlap_kernel(left A, right A,
// upper A, lower A, left B, right B, upper B, lower B, trace) compares every
// axis-aligned rectangle of set A with every one of set B and returns the
// intersection areas (nA x nB) and, when asked for, each area divided by the
// area of the larger of the two rectangles. With trace non-zero it prints one
// line per overlapping pair, in storage order. For MATLAB callers that match
// detected regions (boxes in time and frequency, say) against references.
#include "host.h"

namespace {

enum {
    IN_LEFT_A, IN_RIGHT_A, IN_UPPER_A, IN_LOWER_A,
    IN_LEFT_B, IN_RIGHT_B, IN_UPPER_B, IN_LOWER_B,
    IN_TRACE, IN_COUNT
};
enum { OUT_AREA, OUT_NORM, OUT_COUNT };

const char *const ErrInputs = "Exactly nine input arguments expected.";
const char *const ErrOutputs = "At most two output arguments expected.";
const char *const ErrClass = "Every input must be a full double array.";
const char *const ErrInputSize = "An input has too many elements.";
const char *const ErrDims = "Every input must be a vector or a matrix, not an array of more dimensions.";
const char *const ErrShortA = "Every edge list of set A must hold as many values as the larger dimension of its left edges.";
const char *const ErrShortB = "Every edge list of set B must hold as many values as the larger dimension of its left edges.";
const char *const ErrTrace = "The trace switch must not be empty.";
const char *const ErrResultSize = "Result would have too many elements.";
const char *const ErrAlloc = "Unable to allocate space for output.";

// Set A's value is always the first operand, so a NaN takes set B's value.
inline double minab(double a, double b) { return a < b ? a : b; }
inline double maxab(double a, double b) { return a > b ? a : b; }

long long larger_dim(host_arg a)
{
    const long long m = host_rows(a), n = host_cols(a);
    return m > n ? m : n;
}

// One edge list, read with its own step.
struct edges {
    const double *p;
    long long step;
    double operator[](long long i) const { return p[i * step]; }
};

edges edge_list(const host_call &h, int i)
{
    const host_view v = host_real(host_in(h, i));
    return {v.p, v.step};
}

// Fills area (and norm, when not null) for na x nb pairs; both zero on entry.
void overlaps(double *area_out, double *norm_out, long long na, long long nb, edges la, edges ra,
              edges ua, edges da, edges lb, edges rb, edges ub, edges db, double trace)
{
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
            if (trace != 0)
                host_printf("j=%d,i=%d,overlap=%5.3f, norm=%5.3f\n", static_cast<int>(j),
                            static_cast<int>(i), area, norm);
        }
    }
}

void gateway(host_call &h)
{
    host_check_counts(h, IN_COUNT, IN_COUNT, ErrInputs, 0, OUT_COUNT, ErrOutputs);
    for (int i = 0; i < IN_COUNT; ++i)
        if (!host_is_full_double(host_in(h, i)))
            host_fail(h, ErrClass);
    // The count of a set is the larger dimension of its left edges, which
    // an array of more dimensions does not have.
    for (int i = 0; i < IN_COUNT; ++i)
        if (host_ndims(host_in(h, i)) > 2)
            host_fail(h, ErrDims);
    for (int i = 0; i < IN_COUNT; ++i)
        if (host_numel(host_in(h, i)) > HOST_MAX_ELEMENTS)
            host_fail(h, ErrInputSize);

    const long long na = larger_dim(host_in(h, IN_LEFT_A));
    const long long nb = larger_dim(host_in(h, IN_LEFT_B));
    for (int i = IN_LEFT_A; i <= IN_LOWER_A; ++i)
        if (host_numel(host_in(h, i)) < na)
            host_fail(h, ErrShortA);
    for (int i = IN_LEFT_B; i <= IN_LOWER_B; ++i)
        if (host_numel(host_in(h, i)) < nb)
            host_fail(h, ErrShortB);
    if (na > 0 && nb > 0 && host_numel(host_in(h, IN_TRACE)) < 1)
        host_fail(h, ErrTrace);
    if (na * nb > HOST_MAX_ELEMENTS)
        host_fail(h, ErrResultSize);

    host_out area;
    if (!host_new_real(h, OUT_AREA, na, nb, &area))
        host_fail(h, ErrAlloc);
    // The second result exists only when the caller asked for it.
    host_out norm = {nullptr, 1};
    if (host_nout(h) > OUT_NORM && !host_new_real(h, OUT_NORM, na, nb, &norm))
        host_fail(h, ErrAlloc);
    if (na == 0 || nb == 0)
        return;

    host_advise_huge_pages(area, na * nb);
    // The trace switch is read once per overlapping pair; it cannot change
    // within the call, so its first element is read here.
    const double trace = host_real(host_in(h, IN_TRACE)).p[0];
    const edges la = edge_list(h, IN_LEFT_A), ra = edge_list(h, IN_RIGHT_A);
    const edges ua = edge_list(h, IN_UPPER_A), da = edge_list(h, IN_LOWER_A);
    const edges lb = edge_list(h, IN_LEFT_B), rb = edge_list(h, IN_RIGHT_B);
    const edges ub = edge_list(h, IN_UPPER_B), db = edge_list(h, IN_LOWER_B);
    // A trace prints through the host: only a silent call runs without it.
    if (trace == 0) {
        host_compute_scope computing(h);
        overlaps(area.p, norm.p, na, nb, la, ra, ua, da, lb, rb, ub, db, trace);
    } else {
        overlaps(area.p, norm.p, na, nb, la, ra, ua, da, lb, rb, ub, db, trace);
    }
}

} // namespace

HOST_MODULE(boxoverlap_kernel, gateway)
