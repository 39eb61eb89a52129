// SPDX-License-Identifier: MIT
// pitchtrack_kernel: extension module for MATLAB and GNU Octave that turns the
// instantaneous-frequency matrix I and the complex spectrum S of instfreq_kernel
// into sparse pitch candidates. In every frame (column) it finds runs of
// neighbouring bins whose frequencies agree within a tolerance, replaces each
// run by its magnitude-weighted mean frequency and total magnitude (weighted
// down near the ends of an allowed band) and writes the pair at the run's
// middle bin; every other cell of both results is 0.
//
//   [P, G] = pitchtrack_kernel(I, S, tol, f1, f2, f3, f4)
//
// Two marking rules exist, chosen when the module is compiled: the main rule
// (Linux builds) and the variant rule (macOS x86-64 builds). Define
// PITCHTRACK_RULE_MAIN or PITCHTRACK_RULE_VARIANT to choose; the builds take
// each platform's choice from modules.txt.
#include "host.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(PITCHTRACK_RULE_MAIN) == defined(PITCHTRACK_RULE_VARIANT)
#error "Define one of PITCHTRACK_RULE_MAIN and PITCHTRACK_RULE_VARIANT (modules.txt gives each platform's)."
#endif

namespace {

enum { IN_I, IN_S, IN_TOL, IN_F1, IN_F2, IN_F3, IN_F4, IN_COUNT };
enum { OUT_P, OUT_G, OUT_COUNT };

const char *const ErrInputs = "Wrong number of inputs.";
const char *const ErrOutputs = "Exactly two outputs required.";
const char *const ErrIClass = "I must be a full double matrix.";
const char *const ErrSClass = "S must be a full double matrix.";
const char *const ErrScalars = "tol, f1, f2, f3 and f4 must be non-empty double values.";
const char *const ErrSizes = "Sizes of I and S do not match.";
const char *const ErrTol = "tol must be a number, not NaN, and at least 0.";
const char *const ErrBand =
    "f1, f2, f3 and f4 must be numbers, not NaN, in rising order: f1 <= f2 <= f3 <= f4.";
const char *const ErrTooBig = "I and S must have fewer than 2^31 elements.";
const char *const ErrAlloc = "Unable to allocate space for output matrices.";
const char *const ErrWork = "Unable to allocate work memory.";

// Marks the stable bins of one column of M frequencies. Every comparison is
// strict, so a NaN difference never sets a flag. With fewer than two rows no
// bin has a neighbour to agree with, so nothing is marked. first is room for
// M flags of the main rule's first pass.
void markcolumn(unsigned char *flag, unsigned char *first, const double *In, long long st, int M,
                double tol)
{
    auto I = [In, st](int r) { return In[r * st]; };
    std::memset(flag, 0, static_cast<size_t>(M));
#ifdef PITCHTRACK_RULE_MAIN
    if (M < 2)
        return;
    first[0] = std::fabs(I(1) - I(0)) < tol;
    for (int r = 1; r < M - 1; r++)
        first[r] = std::fabs(I(r + 1) - I(r - 1)) < tol;
    first[M - 1] = std::fabs(I(M - 1) - I(M - 2)) < tol;
    // Second pass: an interior flag survives only with a marked neighbour.
    // Read from the first pass's flags, which gives what the pass in place
    // gives (a cleared neighbour had no marked neighbour, so this flag was
    // clear) in a loop the compiler vectorises.
    flag[0] = first[0];
    for (int r = 1; r < M - 1; r++)
        flag[r] = first[r] & (first[r - 1] | first[r + 1]);
    flag[M - 1] = first[M - 1];
#else
    (void)first;
    for (int r = 1; r < M - 1; r++)
        flag[r] = std::fabs(I(r + 1) - I(r)) < tol && std::fabs(I(r) - I(r - 1)) < tol;
#endif
}

// w weighted by the ramp that rises from 0 at lo to full at hi, at x (lo <= x
// < hi). A ramp with an infinite edge is a step at lo, full weight from lo on
// as when lo == hi: its linear weight would be NaN (Inf / Inf) or 0 at every
// finite x. Finite edges further apart than the largest double give the same
// ramp in halves, which cannot overflow.
inline double ramp(double w, double x, double lo, double hi)
{
    if (std::isfinite(hi - lo))
        return ((x - lo) * w) / (hi - lo);
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return w;
    return ((0.5 * x - 0.5 * lo) * w) / (0.5 * hi - 0.5 * lo);
}

// Fills P and G (M*N each, zero on entry) from I and S. A null Sim.p (a real
// spectrum) counts as imaginary parts of 0.
void ifptrack_columns(double *P, double *G, host_view I, host_view Sre, host_view Sim, int M,
                      int N, double tol, double f1, double f2, double f3, double f4)
{
    // Marking depends only on the column itself, so one column of flags is enough.
    std::vector<unsigned char> flags(M > 0 ? 2 * static_cast<size_t>(M) : 2);
    unsigned char *flag = flags.data(), *first = flag + (M > 0 ? M : 1);
    for (int n = 0; n < N; n++) {
        const long long base = static_cast<long long>(n) * M;
        const double *In = I.p + base * I.step;
        markcolumn(flag, first, In, I.step, M, tol);
        int r = 0;
        while (r < M) {
            if (!flag[r]) {
                r++;
                continue;
            }
            int r0 = r, r1 = r;
            while (r1 < M && flag[r1])
                r1++;
            double w = 0, s = 0;
            for (int k = r0; k < r1; k++) {
                double re = Sre.p[(base + k) * Sre.step];
                double im = Sim.p ? Sim.p[(base + k) * Sim.step] : 0.0;
                double m = std::sqrt(re * re + im * im);
                w = w + m;
                s = s + m * In[k * I.step];
            }
            double fm = (w != 0) ? s / w : s;
            // f2 <= f3, so at most one ramp applies. A NaN mean fails every
            // comparison and is kept as it is.
            if (fm < f1 || fm > f4) {
                fm = 0;
                w = 0;
            } else if (fm < f2) {
                w = ramp(w, fm, f1, f2);
            } else if (fm > f3) {
                w = ramp(w, -fm, -f4, -f3); // mirrored: (f4 - fm) / (f4 - f3), step at f4
            }
            int q = static_cast<int>((static_cast<long long>(r0) + r1) / 2); // the upper middle bin of an even run
            P[base + q] = fm;
            G[base + q] = w;
            r = r1;
        }
    }
}

// As ifptrack_columns. Returns null, or the message of the failure (the flag
// memory cannot be had; nothing is written then).
const char *ifptrack(double *P, double *G, host_view I, host_view Sre, host_view Sim, int M,
                     int N, double tol, double f1, double f2, double f3, double f4)
{
    try {
        ifptrack_columns(P, G, I, Sre, Sim, M, N, tol, f1, f2, f3, f4);
        return nullptr;
    } catch (const std::bad_alloc &) {
        return ErrWork;
    }
}

void gateway(host_call &h)
{
    host_check_counts(h, IN_COUNT, IN_COUNT, ErrInputs, OUT_COUNT, OUT_COUNT, ErrOutputs);
    const host_arg Ia = host_in(h, IN_I), Sa = host_in(h, IN_S);
    if (!host_is_full_matrix(Ia))
        host_fail(h, ErrIClass);
    if (!host_is_full_matrix(Sa))
        host_fail(h, ErrSClass);
    for (int a = IN_TOL; a <= IN_F4; a++)
        if (!host_is_scalar_double(host_in(h, a)))
            host_fail(h, ErrScalars);
    if (!host_same_size(Ia, Sa))
        host_fail(h, ErrSizes);
    if (!host_fits_index(Ia))
        host_fail(h, ErrTooBig);

    const int M = static_cast<int>(host_rows(Ia));
    const int N = static_cast<int>(host_cols(Ia));
    const double tol = host_scalar(host_in(h, IN_TOL));
    const double f1 = host_scalar(host_in(h, IN_F1));
    const double f2 = host_scalar(host_in(h, IN_F2));
    const double f3 = host_scalar(host_in(h, IN_F3));
    const double f4 = host_scalar(host_in(h, IN_F4));
    // A NaN or negative tolerance marks nothing; a NaN or falling band drops
    // every candidate or weights it by a negative ramp. Equal and infinite
    // edges are fine: the ramp between them is a step (see ramp).
    if (!(tol >= 0))
        host_fail(h, ErrTol);
    const double band[] = {f1, f2, f3, f4};
    for (int i = 0; i < 4; i++)
        if (std::isnan(band[i]) || (i > 0 && !(band[i - 1] <= band[i])))
            host_fail(h, ErrBand);

    host_out P, G;
    const bool made_p = host_new_real(h, OUT_P, M, N, &P);
    const bool made_g = host_new_real(h, OUT_G, M, N, &G);
    if (!made_p || !made_g)
        host_fail(h, ErrAlloc);
    if (static_cast<long long>(M) * N == 0)
        return;
    const host_view iv = host_real(Ia), sre = host_real(Sa), sim = host_imag(Sa);
    const char *err;
    {
        host_compute_scope computing(h);
        err = ifptrack(P.p, G.p, iv, sre, sim, M, N, tol, f1, f2, f3, f4);
    }
    if (err)
        host_fail(h, err);
}

} // namespace

HOST_MODULE(pitchtrack_kernel, gateway)
