// SPDX-License-Identifier: MIT
// unitsum_kernel: [X, total] = unitsum_kernel(A) returns a copy of the double
// array A (full or sparse, real or complex) whose stored real values are
// divided by their sum when that sum is positive, and the sum itself.
// Imaginary parts are copied unchanged; a sparse array costs only its stored
// values. For MATLAB callers that need a weight vector or histogram that
// sums to one without losing the storage form.
#include "host.h"

namespace {

enum { IN_A, IN_COUNT };
enum { OUT_X, OUT_TOTAL, OUT_COUNT };

const char *const ErrInputs = "Exactly one input argument expected.";
const char *const ErrOutputs = "At most two output arguments expected.";
const char *const ErrClass = "Input must be a double array.";
const char *const ErrSize = "Input has too many elements.";
const char *const ErrAlloc = "Unable to allocate space for output.";

void gateway(host_call &h)
{
    host_check_counts(h, IN_COUNT, IN_COUNT, ErrInputs, 0, OUT_COUNT, ErrOutputs);
    const host_arg a = host_in(h, IN_A);
    if (!host_is_double(a))
        host_fail(h, ErrClass);
    const long long count = host_stored(a);
    if (count > HOST_MAX_ELEMENTS)
        host_fail(h, ErrSize);

    host_out v;
    if (!host_new_like(h, OUT_X, a, &v))
        host_fail(h, ErrAlloc);

    // The argument's values are the copy's: they are summed where they are,
    // and every value of the copy is then written, scaled or not.
    const host_view x = host_real(a);
    double sum = 0.0;
    host_compute_begin(h);
    for (long long i = 0; i < count; ++i)
        sum += x.p[i * x.step];
    host_advise_huge_pages(v, count);
    // Division per value, not by a reciprocal, so results are exact quotients.
    // Written for the steps in hand, and once more for steps of 1, which the
    // compiler can vectorise.
    auto write = [&](long long vs, long long xs) {
        if (sum > 0)
            for (long long i = 0; i < count; ++i)
                v.p[i * vs] = x.p[i * xs] / sum;
        else
            for (long long i = 0; i < count; ++i)
                v.p[i * vs] = x.p[i * xs];
    };
    if (v.step == 1 && x.step == 1)
        write(1, 1);
    else
        write(v.step, x.step);
    host_compute_end(h);

    // The total exists only when the caller asked for it.
    if (host_nout(h) > OUT_TOTAL) {
        host_out total;
        if (!host_new_real(h, OUT_TOTAL, 1, 1, &total))
            host_fail(h, ErrAlloc);
        total.p[0] = sum;
    }
}

} // namespace

HOST_MODULE(unitsum_kernel, gateway)
