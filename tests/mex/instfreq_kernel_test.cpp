// SPDX-License-Identifier: MIT
// Tests of instfreq_kernel against the test host: argument checks and their
// messages, frame placement for every window/transform-length case, the
// block-of-frames transforms against a per-frame transcription, the zero
// rule, real and failing transforms, and that nothing is left behind.
#include "mex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#ifndef INSTFREQ_MAX_BLOCK_FRAMES
// 0 means no cap, which leaves the block size to the memory budget alone. A build that sets a
// small number makes short signals span several blocks, and expectedBlock then follows it.
#define INSTFREQ_MAX_BLOCK_FRAMES 0
#endif

namespace {

const double Pi = 3.14159265358979323846;

// The scalars are doubles because that is how they reach the module. The members are in the order
// of the module's six arguments, which make relies on.
struct Args {
    std::vector<double> x;
    double Nf, W, H, SR, K;
};

// The arrays are made outside any call, so they are not counted in leftOver and one set can serve
// several calls until hostReset.
std::vector<const mxArray *> make(const Args &a)
{
    return {hostFull(1, static_cast<mwSize>(a.x.size()), a.x), hostScalar(a.Nf), hostScalar(a.W),
            hostScalar(a.H), hostScalar(a.SR), hostScalar(a.K)};
}

// The per-frame algorithm, written out plainly: two "fft" calls per frame.
void reference(const Args &a, std::vector<double> &I, std::vector<double> &Sre,
               std::vector<double> &Sim)
{
    const int Nf = int(a.Nf), W = int(a.W), H = int(a.H), K = int(a.K);
    const double SR = a.SR;
    const int L = int(a.x.size());
    // Only whole frames count, and the division rounds down: 200 samples with W = 8 and H = 3 give
    // 192 / 3 + 1 = 65. L must be at least W.
    const int F = (L - W) / H + 1;
    std::vector<double> win(W), dwin(W), bf(K);
    double sum = 0;
    for (int k = 0; k < W; ++k) {
        // A periodic Hann window: W = 4 gives 0, 0.5, 1, 0.5, and sample 0 is always 0. Tests
        // compare results with exact equality, so the order of the floating-point operations here
        // and below is part of the expected value.
        win[k] = (1 - std::cos((double(k) * 2 * Pi) / W)) * 0.5;
        // The negated time derivative of the window. W / SR is the window length in seconds, so
        // the slope is per second and fits the angular frequencies in bf.
        dwin[k] = std::sin(((double(k) / W) * 2) * Pi) * (-Pi / (W / SR));
        sum += win[k];
    }
    // For W = 4 the window sums to 2 and c is 1.
    const double c = 2 / sum;
    // The angular frequency of bin j in radians per second.
    for (int j = 0; j < K; ++j)
        bf[j] = ((double(j) * 2 * Pi) * SR) / Nf;
    // d is half the padding, rounded down, and is negative when W exceeds Nf; e is half of Nf,
    // rounded up. Together they rotate the frame so that its middle lands at or next to position
    // 0. For Nf = 8, W = 4 they are 2 and 4, and sample 2 goes to (2 + 4 + 2) % 8 = 0.
    const int d = int(std::floor((Nf - double(W)) * 0.5)), e = int(std::ceil(Nf * 0.5));
    // Both buffers start at zero and are reused for every frame. That works because each frame
    // writes the same positions, so the padding is never touched.
    mxArray *A = mxCreateDoubleMatrix(Nf, 1, mxREAL), *B = mxCreateDoubleMatrix(Nf, 1, mxREAL);
    // The fill of -1 makes an element that the loops fail to write stand out in the comparison.
    I.assign(size_t(K) * F, -1);
    Sre.assign(size_t(K) * F, -1);
    Sim.assign(size_t(K) * F, -1);
    for (int f = 0; f < F; ++f) {
        const double *xf = a.x.data() + f * H;
        if (W <= Nf) {
            for (int k = 0; k < W; ++k) {
                int p = (d + e + k) % Nf;
                mxGetPr(B)[p] = xf[k] * win[k];
                mxGetPr(A)[p] = xf[k] * dwin[k];
            }
        } else {
            for (int s = 0; s < Nf; ++s) {
                // The window is longer than the transform, so only its middle Nf samples are used,
                // starting at -d. For Nf = 5, W = 8, d is -2 and e is 3: sample 2 goes to position
                // 2 and sample 5 wraps to position 0.
                int k = -d + s, p = (Nf - e + s) % Nf;
                mxGetPr(B)[p] = xf[k] * win[k];
                mxGetPr(A)[p] = xf[k] * dwin[k];
            }
        }
        mxArray *FA, *FB;
        // A failed ASSERT leaves only this function, not the test that called it. The arrays still
        // held are then freed by hostReset in TearDown.
        ASSERT_EQ(mexCallMATLAB(1, &FA, 1, &A, "fft"), 0);
        ASSERT_EQ(mexCallMATLAB(1, &FB, 1, &B, "fft"), 0);
        for (int j = 0; j < K; ++j) {
            // mxGetPi is null for a real transform, which happens under FFT_REAL_ONLY, and the
            // imaginary part is then taken as 0.
            double Ar = mxGetPr(FA)[j], Ai = mxGetPi(FA) ? mxGetPi(FA)[j] : 0;
            double Br = mxGetPr(FB)[j], Bi = mxGetPi(FB) ? mxGetPi(FB)[j] : 0;
            size_t o = size_t(f) * K + j;
            // Without this case the division below would be 0 / 0 and give NaN.
            if (Br == 0 && Bi == 0) {
                I[o] = Sre[o] = Sim[o] = 0;
            } else {
                // Expands to the bin's own frequency plus Im(FA / FB) / (2 pi), in hertz. The
                // derivative transform supplies the offset from the bin centre.
                I[o] = (Br * (Br * bf[j] + Ai) - (Ar - Bi * bf[j]) * Bi) / ((Br * Br + Bi * Bi) * 2 * Pi);
                Sre[o] = Br * c;
                // The sign change on the next line makes the spectrum the conjugate of the "fft"
                // result, scaled by c.
                Sim[o] = -Bi * c;
            }
        }
        mxDestroyArray(FA);
        mxDestroyArray(FB);
    }
    mxDestroyArray(A);
    mxDestroyArray(B);
}

std::vector<double> noise(int n, unsigned seed)
{
    // The fixed seed makes a failing case repeatable, and different seeds give the cases different
    // signals.
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> x(n);
    for (double &v : x)
        v = u(g);
    return x;
}

std::vector<double> data(const mxArray *a, bool imag = false)
{
    size_t n = mxGetNumberOfElements(a);
    const double *p = imag ? mxGetPi(a) : mxGetPr(a);
    // A missing block reads as n zeros, so the imaginary part of a real array compares equal to
    // explicit zeros.
    return p ? std::vector<double>(p, p + n) : std::vector<double>(n, 0.0);
}

// Frames per "fft" call this build of the kernel uses (mirrors its budget).
long long expectedBlock(int Nf, int F)
{
    // For Nf = 8 the budget allows 8388608 / 384 = 21845 frames. From Nf = 174763 on the quotient
    // is 0 and is raised to 1, since a block needs at least one frame.
    long long n = 8LL * 1024 * 1024 / (48LL * Nf);
    if (n < 1)
        n = 1;
    if (INSTFREQ_MAX_BLOCK_FRAMES > 0 && n > INSTFREQ_MAX_BLOCK_FRAMES)
        n = INSTFREQ_MAX_BLOCK_FRAMES;
    return n < F ? n : F;
}

class InstfreqTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so arrays, counters and the "fft" mode do not leak into the
    // next test.
    void TearDown() override { hostReset(); }
};

TEST_F(InstfreqTest, ArgumentAndResultCounts)
{
    Args a{noise(32, 1), 8, 8, 4, 8000, 5};
    std::vector<const mxArray *> args = make(a);
    std::vector<const mxArray *> five(args.begin(), args.begin() + 5);
    EXPECT_EQ(hostCall(2, five).error, "Exactly six input arguments expected.");
    std::vector<const mxArray *> seven(args);
    seven.push_back(hostScalar(1));
    EXPECT_EQ(hostCall(2, seven).error, "Exactly six input arguments expected.");
    EXPECT_EQ(hostCall(2, {}).error, "Exactly six input arguments expected.");
    EXPECT_EQ(hostCall(1, args).error, "Exactly two output arguments expected.");
    EXPECT_EQ(hostCall(0, args).error, "Exactly two output arguments expected.");
    EXPECT_EQ(hostCall(3, args).error, "Exactly two output arguments expected.");
    EXPECT_EQ(hostFftCalls, 0);
}

TEST_F(InstfreqTest, BadArgumentsAreReportedBeforeAnythingIsRead)
{
    // Several entries sit just past a limit: K = 9 against Nf = 8, or 1LL << 31 elements, one more
    // than a signed 32-bit integer can hold. The latter records a size only, so no memory of that
    // size is needed.
    struct Case {
        int pos;
        const mxArray *arg;
        const char *msg;
    } cases[] = {
        {0, hostOfClass(mxSINGLE_CLASS, 1, 32), "The signal must be a full double array."},
        {0, hostSparse(1, 2, {0, 1, 1}, {0}, {1.0}), "The signal must be a full double array."},
        {0, hostSizesOnly(1, 1LL << 31), "The signal has too many elements."},
        // Channels in columns would be read as one signal, channel after channel.
        {0, hostFull(16, 2, std::vector<double>(32, 1.0)),
         "The signal must be a vector: one channel, for example x(:,1) or mean (x, 2)."},
        {0, hostFullDims({1, 16, 2}, std::vector<double>(32, 1.0)),
         "The signal must be a vector: one channel, for example x(:,1) or mean (x, 2)."},
        {0, hostFull(1, 4, {1, 2, 3, 4}), "The signal must hold at least W samples."},
        {1, hostOfClass(mxCHAR_CLASS, 1, 1), "Nf must be a non-empty double array."},
        {1, hostFull(0, 0, {}), "Nf must be a non-empty double array."},
        {1, hostScalar(NAN), "Nf must be a number within the 32-bit integer range."},
        {1, hostScalar(3e9), "Nf must be a number within the 32-bit integer range."},
        {1, hostScalar(0), "Nf must be at least 1."},
        {2, hostScalar(0.5), "W must be at least 1."},
        {2, hostOfClass(mxINT32_CLASS, 1, 1), "W must be a non-empty double array."},
        {3, hostScalar(0), "H must be at least 1."},
        {3, hostScalar(-1), "H must be at least 1."},
        {3, hostScalar(-INFINITY), "H must be a number within the 32-bit integer range."},
        {4, hostOfClass(mxLOGICAL_CLASS, 1, 1), "SR must be a non-empty double array."},
        {4, hostScalar(0), "SR must be a finite number above 0."},
        {4, hostScalar(-44100), "SR must be a finite number above 0."},
        {4, hostScalar(NAN), "SR must be a finite number above 0."},
        {4, hostScalar(INFINITY), "SR must be a finite number above 0."},
        {5, hostScalar(9), "K must lie between 0 and Nf."},
        {5, hostScalar(-1), "K must lie between 0 and Nf."},
        {5, hostOfClass(mxCELL_CLASS, 1, 1), "K must be a non-empty double array."},
    };
    for (const Case &c : cases) {
        // Starts from a valid argument list and replaces one entry, so the message can come only
        // from that entry. The table's arrays must outlive the loop, hence no hostReset inside it.
        std::vector<const mxArray *> args = make({noise(32, 2), 8, 8, 4, 8000, 5});
        args[c.pos] = c.arg;
        HostCall r = hostCall(2, args);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.msg) << "argument " << c.pos;
    }
    EXPECT_EQ(hostFftCalls, 0);
}

TEST_F(InstfreqTest, FrameCountAndShapes)
{
    // L = 1000, W = 256, H = 128: six frames, the last one starting at 640.
    HostCall r = hostCall(2, make({noise(1000, 3), 256, 256, 128, 8000, 129}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(mxGetM(r.out[0]), 129u);
    EXPECT_EQ(mxGetN(r.out[0]), 6u);
    EXPECT_EQ(mxGetN(r.out[1]), 6u);
    EXPECT_FALSE(mxIsComplex(r.out[0]));
    EXPECT_TRUE(mxIsComplex(r.out[1]));
    EXPECT_EQ(r.leftOver, 0);
}

// Frame placement, checked on the buffers handed to "fft": each pair is
// (window sample, expected position) for frame 0.
TEST_F(InstfreqTest, PlacementOfWindowSamples)
{
    // For Nf = 8, W = 4, sample 1 lands at (2 + 4 + 1) % 8 = 7. Window sample 0 is left out of the
    // lists where it would be used, because its weight is 0 and its position cannot be seen.
    struct Case {
        int Nf, W;
        std::vector<std::pair<int, int>> at;
    } cases[] = {
        {8, 8, {{4, 0}, {5, 1}, {6, 2}, {7, 3}, {1, 5}, {2, 6}, {3, 7}}},
        {8, 4, {{1, 7}, {2, 0}, {3, 1}}},
        {5, 3, {{1, 0}, {2, 1}}},
        {4, 7, {{2, 2}, {3, 3}, {4, 0}, {5, 1}}},
        {5, 8, {{2, 2}, {3, 3}, {4, 4}, {5, 0}, {6, 1}}},
    };
    for (const Case &c : cases) {
        // Sets the call count back to 0, without which hostFftFirstArg would keep the buffer of
        // the first case.
        hostReset();
        std::vector<double> x(64);
        // Every sample is different and nonzero, so a sample put in the wrong place changes the
        // product found there.
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 1.0 + double(i);
        // The hop of 64 equals the signal length, which leaves one frame. K = 1 is enough, as only
        // the input of the transform is examined.
        ASSERT_TRUE(hostCall(2, make({x, double(c.Nf), double(c.W), 64, 1000, 1})).ok);
        ASSERT_GE(hostFftFirstArg.size(), size_t(2 * c.Nf));
        // Frame 0 fills the first two columns: the derivative-windowed samples, then the windowed
        // ones Nf elements later.
        const double *A = hostFftFirstArg.data(), *B = A + c.Nf;
        std::vector<bool> used(c.Nf, false);
        for (auto [k, p] : c.at) {
            double win = (1 - std::cos((double(k) * 2 * Pi) / c.W)) * 0.5;
            EXPECT_EQ(B[p], x[k] * win) << "Nf=" << c.Nf << " W=" << c.W << " k=" << k;
            // Holds even at the middle of the window, where the sine is zero in exact arithmetic:
            // sin of the rounded Pi is about 1.2e-16.
            EXPECT_NE(A[p], 0.0);
            used[p] = true;
        }
        // The rest hold window sample 0 (value 0) or are reached by no sample.
        for (int p = 0; p < c.Nf; ++p) {
            if (!used[p]) {
                EXPECT_EQ(B[p], 0.0) << "Nf=" << c.Nf << " W=" << c.W << " p=" << p;
            }
        }
    }
}

// Blocks of frames give exactly what per-frame transforms give, in every
// placement case, and the host sees one "fft" per block.
TEST_F(InstfreqTest, BlocksEqualPerFrameTransforms)
{
    // The cases cover W equal to, below and above Nf with even and odd lengths, K from 0 to Nf,
    // and a hop longer than the signal, which gives a single frame.
    const Args cases[] = {
        {noise(200, 4), 8, 8, 3, 8000, 5},    {noise(200, 5), 8, 4, 5, 22050, 8},
        {noise(150, 6), 5, 3, 2, 1000, 3},    {noise(150, 7), 4, 7, 3, 16000, 4},
        {noise(150, 8), 5, 8, 4, 44100, 5},   {noise(300, 9), 9, 6, 1, 8000, 9},
        {noise(300, 10), 16, 16, 7, 11025, 0}, {noise(64, 11), 7, 7, 100, 8000, 4},
    };
    for (const Args &a : cases) {
        hostReset();
        std::vector<double> I, Sre, Sim;
        reference(a, I, Sre, Sim);
        // reference makes two "fft" calls per frame through the same host, so its traces are
        // removed before the kernel's calls are counted.
        hostFftCalls = 0;
        hostFftCols.clear();
        HostCall r = hostCall(2, make(a));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(data(r.out[0]), I) << "Nf=" << a.Nf << " W=" << a.W;
        EXPECT_EQ(data(r.out[1]), Sre);
        EXPECT_EQ(data(r.out[1], true), Sim);
        EXPECT_EQ(r.leftOver, 0);
        const int F = (int(a.x.size()) - int(a.W)) / int(a.H) + 1;
        // With no bins to compute, the kernel is expected to make no transform at all.
        if (a.K == 0) {
            EXPECT_EQ(hostFftCalls, 0);
            continue;
        }
        long long n = expectedBlock(int(a.Nf), F), frames = 0;
        for (mwSize cols : hostFftCols) {
            // Each frame contributes two columns, one per window, so an odd count would mean that
            // a frame was split between calls.
            EXPECT_EQ(cols % 2, 0);
            EXPECT_LE(cols, 2 * n);
            frames += cols / 2;
        }
        EXPECT_EQ(frames, F);
        // The number of blocks, rounded up: 65 frames in blocks of 4 would take (65 + 3) / 4 = 17
        // calls.
        EXPECT_EQ(hostFftCalls, (F + n - 1) / n);
    }
}

TEST_F(InstfreqTest, HandComputedFrame)
{
    // Constant signal, Nf = W = 4, SR = 4: B = [1 .5 0 .5], FB = [2 1 0 1],
    // c = 1; the derivative correction moves bin 1 to 0 Hz.
    HostCall r = hostCall(2, make({{1, 1, 1, 1}, 4, 4, 1, 4, 2}));
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<double> I = data(r.out[0]), Sre = data(r.out[1]), Sim = data(r.out[1], true);
    EXPECT_NEAR(Sre[0], 2, 1e-12);
    EXPECT_NEAR(Sre[1], 1, 1e-12);
    EXPECT_NEAR(Sim[0], 0, 1e-12);
    EXPECT_NEAR(Sim[1], 0, 1e-12);
    EXPECT_NEAR(I[0], 0, 1e-12);
    // Bin 1 lies at 1 Hz, so bf is 2 pi. The derivative buffer is [0 pi 0 -pi] and its transform
    // at bin 1 is -2 pi i; with Br = 1 and Bi = 0 the numerator is 2 pi - 2 pi = 0.
    EXPECT_NEAR(I[1], 0, 1e-12);
}

TEST_F(InstfreqTest, ZeroRule)
{
    // W = 1: the window is 0, so every bin of every frame is 0.
    HostCall r = hostCall(2, make({noise(40, 12), 8, 1, 3, 8000, 8}));
    ASSERT_TRUE(r.ok) << r.error;
    for (double v : data(r.out[0]))
        EXPECT_EQ(v, 0.0);
    for (double v : data(r.out[1]))
        EXPECT_EQ(v, 0.0);
    hostReset();
    // An all-zero frame (the second) gives a zero column.
    std::vector<double> x = noise(24, 13);
    // With W = H = 8 the frames do not overlap, so samples 8 to 15 are exactly the second of three
    // frames.
    for (int i = 8; i < 16; ++i)
        x[i] = 0;
    r = hostCall(2, make({x, 8, 8, 8, 8000, 5}));
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<double> I = data(r.out[0]), Sre = data(r.out[1]), Sim = data(r.out[1], true);
    // Each column has K = 5 rows, so 5 + j addresses the second frame. The check on Sre[j] shows
    // that the first frame was not zeroed along with it.
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(I[5 + j], 0.0);
        EXPECT_EQ(Sre[5 + j], 0.0);
        EXPECT_EQ(Sim[5 + j], 0.0);
        EXPECT_NE(Sre[j], 0.0);
    }
}

TEST_F(InstfreqTest, RealTransformCountsAsZeroImaginary)
{
    Args a{noise(100, 14), 8, 6, 4, 8000, 8};
    // Set before reference runs, so that both sides work from the same real-only transforms.
    hostFftMode = FFT_REAL_ONLY;
    std::vector<double> I, Sre, Sim;
    reference(a, I, Sre, Sim);
    HostCall r = hostCall(2, make(a));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(data(r.out[0]), I);
    EXPECT_EQ(data(r.out[1]), Sre);
    EXPECT_EQ(data(r.out[1], true), Sim);
}

TEST_F(InstfreqTest, FailingTransform)
{
    for (HostFftMode mode : {FFT_FAIL, FFT_NO_REAL}) {
        hostReset();
        // Has to follow hostReset, which puts the mode back to FFT_OK.
        hostFftMode = mode;
        HostCall r = hostCall(2, make({noise(100, 15), 8, 8, 4, 8000, 5}));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "Error calling fft command.");
        // The kernel must stop at the first bad transform. FFT_NO_REAL returns status 0, so
        // getting the same message there needs a check of the data pointer as well.
        EXPECT_EQ(hostFftCalls, 1);
    }
}

TEST_F(InstfreqTest, ComplexSignalUsesItsRealPart)
{
    std::vector<double> re = noise(64, 16), im = noise(64, 17);
    Args a{re, 8, 8, 4, 8000, 5};
    std::vector<const mxArray *> args = make(a);
    HostCall real = hostCall(2, args);
    // Only the signal is replaced. The results of the first call stay valid during the second,
    // because hostCall reclaims only what the running call made.
    args[0] = hostFull(1, 64, re, im);
    HostCall cplx = hostCall(2, args);
    ASSERT_TRUE(real.ok && cplx.ok);
    EXPECT_EQ(data(real.out[0]), data(cplx.out[0]));
    EXPECT_EQ(data(real.out[1], true), data(cplx.out[1], true));
}

TEST_F(InstfreqTest, ScaleOfTheSpectrum)
{
    // W = 4: c = 1, so S(0) = sum of the windowed samples; W = 256: c = 1/64.
    for (int W : {4, 256}) {
        hostReset();
        std::vector<double> x(W, 1.0);
        HostCall r = hostCall(2, make({x, double(W), double(W), 1, 8000, 1}));
        ASSERT_TRUE(r.ok) << r.error;
        // At bin 0 a constant signal of 1 gives the window sum times c, that is 2 * 1 for W = 4
        // and 128 / 64 for W = 256, so the scale does not depend on the window length.
        EXPECT_NEAR(data(r.out[1])[0], 2.0, 1e-12) << "W=" << W;
    }
}

} // namespace
