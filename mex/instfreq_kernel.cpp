// SPDX-License-Identifier: MIT
// instfreq_kernel: [I, S] = instfreq_kernel(x, Nf, W, H, SR, K) is the numeric
// core of an instantaneous-frequency spectrogram for MATLAB callers. It cuts
// the signal x into frames of W samples every H samples, windows each frame
// with a periodic Hann window (B) and with its scaled time derivative (A),
// transforms both with the host's "fft" in Nf points, and returns for the
// first K bins of every frame the instantaneous frequency in Hz (I, K x F
// real) and the scaled, conjugated windowed spectrum (S, K x F complex).
// Frames go to "fft" in blocks: one call per block of n frames on an
// Nf x 2n real matrix holding the A and B column of each frame, n chosen so
// that the block and its transform stay within INSTFREQ_BLOCK_BYTES.
#include "host.h"

#include <cmath>
#include <new>
#include <vector>

#ifndef INSTFREQ_BLOCK_BYTES
#define INSTFREQ_BLOCK_BYTES (8LL * 1024 * 1024)
#endif
// Upper limit on the frames per block; 0 means the byte budget alone decides.
#ifndef INSTFREQ_MAX_BLOCK_FRAMES
#define INSTFREQ_MAX_BLOCK_FRAMES 0
#endif

namespace {

enum { IN_X, IN_NF, IN_W, IN_H, IN_SR, IN_K, IN_COUNT };
enum { OUT_I, OUT_S, OUT_COUNT };

const char *const ErrInputs = "Exactly six input arguments expected.";
const char *const ErrOutputs = "Exactly two output arguments expected.";
const char *const ErrAlloc = "Unable to allocate space for output.";
const char *const ErrFft = "Error calling fft command.";
const char *const ErrWork = "Unable to allocate work memory.";
const char *const ErrSignalClass = "The signal must be a full double array.";
const char *const ErrSignalSize = "The signal has too many elements.";
const char *const ErrSignalShape =
    "The signal must be a vector: one channel, for example x(:,1) or mean (x, 2).";
const char *const ErrSR = "SR must be a finite number above 0.";
const char *const ErrNf = "Nf must be at least 1.";
const char *const ErrW = "W must be at least 1.";
const char *const ErrH = "H must be at least 1.";
const char *const ErrK = "K must lie between 0 and Nf.";
const char *const ErrShort = "The signal must hold at least W samples.";
const char *const ErrResultSize = "The results would have too many elements.";

// Messages per scalar argument, by position.
const char *const ScalarClassMsg[IN_COUNT] = {
    nullptr,
    "Nf must be a non-empty double array.",
    "W must be a non-empty double array.",
    "H must be a non-empty double array.",
    "SR must be a non-empty double array.",
    "K must be a non-empty double array.",
};
const char *const ScalarRangeMsg[IN_COUNT] = {
    nullptr,
    "Nf must be a number within the 32-bit integer range.",
    "W must be a number within the 32-bit integer range.",
    "H must be a number within the 32-bit integer range.",
    nullptr,
    "K must be a number within the 32-bit integer range.",
};

const double Pi = 3.14159265358979323846;

// Frames per "fft" call: the Nf x 2n block (8 bytes a value) and its complex
// transform (16 bytes a value) together stay within the budget.
long long block_frames(int Nf, int F)
{
    long long n = INSTFREQ_BLOCK_BYTES / (48LL * Nf);
    if (n < 1)
        n = 1;
    if (INSTFREQ_MAX_BLOCK_FRAMES > 0 && n > INSTFREQ_MAX_BLOCK_FRAMES)
        n = INSTFREQ_MAX_BLOCK_FRAMES;
    if (n > F)
        n = F;
    return n;
}

// True when the transform of a block of n frames is usable: a full double
// Nf x 2n matrix with a real block.
bool usable_transform(host_arg t, int Nf, long long n)
{
    return host_is_full_double(t) && host_rows(t) == Nf && host_cols(t) == 2 * n &&
           host_real(t).p;
}

// The work of ifgram; its tables are std::vectors, released on every exit.
// Only the transforms need the host: the frames are filled and the results
// written without it (host_compute_scope), so other threads may run.
const char *ifgram_frames(const host_call &h, host_view x, int Nf, int W, int H, double SR, int K, int F,
                          host_out Iout, host_out Sre, host_out Sim)
{
    std::vector<double> win(W), dwin(W), bf(K);
    for (int k = 0; k < W; ++k)
        win[k] = (1 - std::cos((static_cast<double>(k) * 2 * Pi) / W)) * 0.5;
    for (int k = 0; k < W; ++k)
        dwin[k] = std::sin(((static_cast<double>(k) / W) * 2) * Pi) * (-Pi / (W / SR));
    double sum = 0;
    for (int k = 0; k < W; ++k)
        sum += win[k];
    const double c = 2 / sum;
    for (int j = 0; j < K; ++j)
        bf[j] = ((static_cast<double>(j) * 2 * Pi) * SR) / Nf;
    const int d = static_cast<int>(std::floor((Nf - static_cast<double>(W)) * 0.5));
    const int e = static_cast<int>(std::ceil(Nf * 0.5));

    // Where each used window sample goes in the frame buffer; positions that
    // no sample reaches stay 0 in every frame.
    const int used = W <= Nf ? W : Nf;
    const int first = W <= Nf ? 0 : -d;
    std::vector<int> pos(used);
    for (int s = 0; s < used; ++s)
        pos[s] = static_cast<int>(W <= Nf ? (static_cast<long long>(d) + e + s) % Nf
                                          : (static_cast<long long>(Nf) - e + s) % Nf);

    const long long nmax = block_frames(Nf, F);
    host_work block;
    long long block_n = 0;
    const char *err = nullptr;
    const size_t nf = static_cast<size_t>(Nf);
    const long long xs = x.step;
    for (long long f0 = 0; f0 < F && !err; f0 += nmax) {
        const long long n = F - f0 < nmax ? F - f0 : nmax;
        if (n != block_n) {
            // Only the last block may be shorter; its buffer is made anew.
            host_work_free(block);
            block_n = n;
            if (!host_work_new(block, Nf, 2 * n)) {
                err = ErrAlloc;
                break;
            }
        }
        double *bp = host_work_data(block);
        {
            host_compute_scope computing(h);
            for (long long b = 0; b < n; ++b) {
                const double *xf = x.p + ((f0 + b) * static_cast<long long>(H) + first) * xs;
                const double *wf = win.data() + first;
                const double *dwf = dwin.data() + first;
                double *A = bp + 2 * b * nf;
                double *B = A + nf;
                for (int s = 0; s < used; ++s) {
                    B[pos[s]] = xf[s * xs] * wf[s];
                    A[pos[s]] = xf[s * xs] * dwf[s];
                }
            }
        }
        host_result res;
        if (!host_fft(block, res) || !usable_transform(host_result_value(res), Nf, n)) {
            err = ErrFft;
        } else {
            const host_view tr = host_real(host_result_value(res));
            const host_view ti = host_imag(host_result_value(res));   // null: a real transform
            host_compute_scope computing(h);
            for (long long b = 0; b < n; ++b) {
                const long long ca = 2 * b * Nf, cb = ca + Nf;
                const long long out = (f0 + b) * K;
                for (int j = 0; j < K; ++j) {
                    const double Ar = tr.p[(ca + j) * tr.step];
                    const double Ai = ti.p ? ti.p[(ca + j) * ti.step] : 0.0;
                    const double Br = tr.p[(cb + j) * tr.step];
                    const double Bi = ti.p ? ti.p[(cb + j) * ti.step] : 0.0;
                    double *Ij = Iout.p + (out + j) * Iout.step;
                    double *Srj = Sre.p + (out + j) * Sre.step;
                    double *Sij = Sim.p + (out + j) * Sim.step;
                    if (Br == 0 && Bi == 0) {
                        *Ij = 0;
                        *Srj = 0;
                        *Sij = 0;
                    } else {
                        *Ij = (Br * (Br * bf[j] + Ai) - (Ar - Bi * bf[j]) * Bi) /
                              ((Br * Br + Bi * Bi) * (2 * Pi));
                        *Srj = Br * c;
                        *Sij = -Bi * c;
                    }
                }
            }
        }
        host_result_free(res);
    }
    host_work_free(block);
    return err;
}

// Computes I (Iout) and S (Sre, Sim) for F frames of x. Returns null, or the
// message of the failure; the caller reports it, so that every table of this
// call has been released by then.
const char *ifgram(const host_call &h, host_view x, int Nf, int W, int H, double SR, int K, int F,
                   host_out Iout, host_out Sre, host_out Sim)
{
    try {
        return ifgram_frames(h, x, Nf, W, H, SR, K, F, Iout, Sre, Sim);
    } catch (const std::bad_alloc &) {
        return ErrWork;
    }
}

// host_scalar truncated toward zero; false when that leaves the 32-bit range
// (NaN included).
bool scalar_int(host_arg a, int *out)
{
    double v = std::trunc(host_scalar(a));
    if (!(v >= -2147483648.0 && v <= 2147483647.0))
        return false;
    *out = static_cast<int>(v);
    return true;
}

void gateway(host_call &h)
{
    host_check_counts(h, IN_COUNT, IN_COUNT, ErrInputs, OUT_COUNT, OUT_COUNT, ErrOutputs);

    const host_arg xa = host_in(h, IN_X);
    if (!host_is_full_double(xa))
        host_fail(h, ErrSignalClass);
    // Samples are read in storage order: a matrix of channels would be read
    // as one signal, channel after channel.
    if (host_ndims(xa) > 2 || (host_rows(xa) > 1 && host_cols(xa) > 1))
        host_fail(h, ErrSignalShape);
    for (int i = IN_NF; i < IN_COUNT; ++i)
        if (!host_is_scalar_double(host_in(h, i)))
            host_fail(h, ScalarClassMsg[i]);

    const long long L = host_numel(xa);
    if (L > HOST_MAX_ELEMENTS)
        host_fail(h, ErrSignalSize);
    int Nf = 0, W = 0, H = 0, K = 0;
    if (!scalar_int(host_in(h, IN_NF), &Nf))
        host_fail(h, ScalarRangeMsg[IN_NF]);
    if (!scalar_int(host_in(h, IN_W), &W))
        host_fail(h, ScalarRangeMsg[IN_W]);
    if (!scalar_int(host_in(h, IN_H), &H))
        host_fail(h, ScalarRangeMsg[IN_H]);
    if (!scalar_int(host_in(h, IN_K), &K))
        host_fail(h, ScalarRangeMsg[IN_K]);
    const double SR = host_scalar(host_in(h, IN_SR));
    if (Nf < 1)
        host_fail(h, ErrNf);
    if (W < 1)
        host_fail(h, ErrW);
    if (H < 1)
        host_fail(h, ErrH);
    if (K < 0 || K > Nf)
        host_fail(h, ErrK);
    if (!(SR > 0) || !std::isfinite(SR))
        host_fail(h, ErrSR);
    if (L < W)
        host_fail(h, ErrShort);
    const int F = static_cast<int>((L - W) / H + 1);
    const long long cells = static_cast<long long>(K) * F;
    if (cells > HOST_MAX_ELEMENTS)
        host_fail(h, ErrResultSize);

    host_out I, Sre, Sim;
    const bool made_i = host_new_real(h, OUT_I, K, F, &I);
    const bool made_s = host_new_complex(h, OUT_S, K, F, &Sre, &Sim);
    if (!made_i || !made_s)
        host_fail(h, ErrAlloc);
    if (cells == 0)
        return;

    host_advise_huge_pages(I, cells);
    host_advise_huge_pages(Sre, cells);
    host_advise_huge_pages(Sim, cells);
    const char *err = ifgram(h, host_real(xa), Nf, W, H, SR, K, F, I, Sre, Sim);
    if (err)
        host_fail(h, err);
}

} // namespace

HOST_MODULE(instfreq_kernel, gateway)
