// SPDX-License-Identifier: MIT
// mex_floor: [A, B, ...] = mex_floor(m, n, complex) returns one zero m x n
// matrix per result asked for, complex where the matching element of the
// optional vector complex is non-zero, and computes nothing. The benchmark
// times it to show what a host's extension interface alone costs for results
// of a given size (creating them and handing them back), which bounds every
// module from below. Built like the modules, for either host.
#include "host.h"

namespace {

const char *const ErrUsage = "Usage: mex_floor(m, n, complex).";
const char *const ErrSize = "m and n must be sizes of at most 2^31 - 1 elements.";
const char *const ErrAlloc = "Unable to allocate space for output.";

void gateway(host_call &h)
{
    const int nin = host_nin(h);
    if (nin < 2 || nin > 3 || !host_is_scalar_double(host_in(h, 0)) ||
        !host_is_scalar_double(host_in(h, 1)) || (nin == 3 && !host_is_full_double(host_in(h, 2))))
        host_fail(h, ErrUsage);
    const host_view cplx = nin == 3 ? host_real(host_in(h, 2)) : host_view{nullptr, 1};
    const long long ncplx = nin == 3 ? host_numel(host_in(h, 2)) : 0;
    const double m = host_scalar(host_in(h, 0)), n = host_scalar(host_in(h, 1));
    if (!(m >= 0 && n >= 0 && m * n <= HOST_MAX_ELEMENTS))
        host_fail(h, ErrSize);
    const int slots = host_nout(h) < 1 ? 1 : host_nout(h);
    for (int i = 0; i < slots; ++i) {
        host_out re, im;
        const bool made = i < ncplx && cplx.p[i * cplx.step] != 0
                              ? host_new_complex(h, i, static_cast<long long>(m), static_cast<long long>(n), &re, &im)
                              : host_new_real(h, i, static_cast<long long>(m), static_cast<long long>(n), &re);
        if (!made)
            host_fail(h, ErrAlloc);
    }
}

} // namespace

HOST_MODULE(mex_floor, gateway)
