// SPDX-License-Identifier: MIT
// rowscale_kernel: B = rowscale_kernel(A, v) multiplies row r of the full
// double matrix A by v(r), that is diag(v) * A, for MATLAB callers that
// weight the rows of a spectrogram or feature matrix. An N-dimensional A
// keeps its shape, every page scaled alike. Only real blocks are
// read and the result is real; elements of v past the row count of A are
// ignored.
#include "host.h"

namespace {

enum { IN_A, IN_V, IN_COUNT };
enum { OUT_B, OUT_COUNT };

const char *const ErrInputs = "Exactly two input arguments expected.";
const char *const ErrOutputs = "At most one output argument expected.";
const char *const ErrAClass = "A must be a full double matrix.";
const char *const ErrVClass = "v must be a full double array.";
const char *const ErrASize = "A has too many elements.";
const char *const ErrVShort = "v must have at least as many elements as A has rows.";
const char *const ErrAlloc = "Unable to allocate space for output.";

void gateway(host_call &h)
{
    host_check_counts(h, IN_COUNT, IN_COUNT, ErrInputs, 0, OUT_COUNT, ErrOutputs);
    const host_arg a = host_in(h, IN_A), vec = host_in(h, IN_V);
    if (!host_is_full_double(a))
        host_fail(h, ErrAClass);
    if (!host_is_full_double(vec))
        host_fail(h, ErrVClass);
    const long long m = host_rows(a), n = host_cols(a);
    if (m * n > HOST_MAX_ELEMENTS)
        host_fail(h, ErrASize);
    // v is read only when A has elements.
    if (m * n > 0 && host_numel(vec) < m)
        host_fail(h, ErrVShort);

    // B has A's shape, every dimension of it: row r of each page is scaled by v(r).
    host_out b;
    if (!host_new_real_shaped(h, OUT_B, a, &b))
        host_fail(h, ErrAlloc);
    if (m * n == 0)
        return;
    const host_view ap = host_real(a), vp = host_real(vec);
    host_advise_huge_pages(b, m * n);
    // Written for the steps in hand, and once more for steps of 1, which the
    // compiler can vectorise.
    auto scale = [&](long long as, long long vs) {
        for (long long c = 0; c < n; ++c) {
            const double *acol = ap.p + c * m * as;
            double *bcol = b.p + c * m;
            for (long long r = 0; r < m; ++r)
                bcol[r] = acol[r * as] * vp.p[r * vs];
        }
    };
    host_compute_scope computing(h);
    if (ap.step == 1 && vp.step == 1)
        scale(1, 1);
    else
        scale(ap.step, vp.step);
}

} // namespace

HOST_MODULE(rowscale_kernel, gateway)
