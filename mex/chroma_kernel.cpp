// SPDX-License-Identifier: MIT
// chroma_kernel: extension module for MATLAB and GNU Octave that folds an
// instantaneous-frequency spectrogram into a chromagram. For every frame it adds
// the weight of each bin that carries a frequency estimate to the row of the
// pitch class the estimate falls into, after estimating one tuning offset for
// the whole call (the most frequent deviation from the chroma grid, to a
// hundredth of a bin) or applying the offset the caller supplies.
//
//   C = chroma_kernel(I, S, B)  or  [C, offset] = chroma_kernel(I, S, B, offset)
//
// The earlier revision of the interface (three inputs, one output, a 100-cell
// deviation histogram) is what the 32-bit Linux build gets. Define
// CHROMA_REVISION_CURRENT or CHROMA_REVISION_EARLIER to choose; the builds take
// each platform's choice from modules.txt.
//
// Entries of I that are 0, negative, infinite or NaN carry no usable estimate:
// they take part neither in the tuning estimate nor in the folding. Whole chroma
// numbers below zero (frequencies near or below 27.5 Hz) fold into rows 0 to
// B - 1 like any other, so a frame's weight always stays in its own column.
#include "host.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#if defined(CHROMA_REVISION_CURRENT) == defined(CHROMA_REVISION_EARLIER)
#error "Define one of CHROMA_REVISION_CURRENT and CHROMA_REVISION_EARLIER (modules.txt gives each platform's)."
#endif

namespace {

enum { IN_I, IN_S, IN_B, IN_OFFSET, IN_COUNT };
enum { OUT_C, OUT_OFFSET, OUT_COUNT };

const char *const ErrInputs = "Wrong number of inputs.";
const char *const ErrIClass = "I must be a full double matrix.";
const char *const ErrSClass = "S must be a full double matrix.";
const char *const ErrBClass = "B must be a non-empty double value.";
const char *const ErrOffsetClass = "offset must be a full double matrix.";
const char *const ErrSizes = "Sizes of argument one and two do not match.";
const char *const ErrTooBig = "I and S must have fewer than 2^31 elements.";
const char *const ErrBWhole = "B must be a whole number of at least 1.";
const char *const ErrIComplex = "I must be real frequencies in Hz.";
const char *const ErrSComplex = "S must be real weights: pass abs (S).";
const char *const ErrOffsetValue = "offset must be a finite number.";
const char *const ErrCTooBig = "The chromagram must have fewer than 2^31 elements.";
const char *const ErrAlloc = "Unable to allocate space for output matrix.";

// Exact floors for the loops over every entry. Below 2^30 in magnitude a
// truncating conversion to int and one comparison do it in a few
// instructions without a branch, where std::floor is a library call or a
// long branching sequence on processors without a rounding instruction. A zero
// result may have the other sign than std::floor's; nothing here depends
// on the sign of a zero.
const double SmallLimit = 1073741824.0;
inline double floor_small(double y) // |y| < SmallLimit
{
    const double t = static_cast<double>(static_cast<int>(y));
    return t - static_cast<double>(t > y);
}
inline double floor_any(double y)
{
    return std::fabs(y) < SmallLimit ? floor_small(y) : std::floor(y);
}

// What the two revisions of the interface differ in, and nothing else: the
// argument and result counts, the deviation histogram's cells, the offset a
// cell stands for, and the rounding after the correction. deviation_cell
// takes the floor to use: floor_small where |x| < SmallLimit - 1.
#ifdef CHROMA_REVISION_CURRENT
const int MaxInputs = IN_COUNT, MaxOutputs = OUT_COUNT;
const char *const ErrOutputs = "One or two outputs required.";
const int Cells = 101;
// Cell k holds deviations d in [(k - 50.5)/100, (k - 49.5)/100).
template <double Floor(double)>
inline int deviation_cell(double x)
{
    return static_cast<int>(Floor((x - Floor(0.5 + x)) * 100 + 50.5));
}
inline double cell_offset(int best) { return best / 100.0 - 0.5; }
inline double corrected(double v, double off) { return floor_any((v - off) + 0.5); }
#else
const int MaxInputs = IN_OFFSET, MaxOutputs = OUT_OFFSET;
const char *const ErrOutputs = "Exactly one output required.";
const int Cells = 100;
// Cell k holds deviations in [k/100 - 0.5, (k + 1)/100 - 0.5); the offset is
// the centre of the fullest cell, and it is always estimated.
template <double Floor(double)>
inline int deviation_cell(double x)
{
    const double t = x + 0.5;
    return static_cast<int>(Floor(100 * (t - Floor(t))));
}
inline double cell_offset(int best) { return (best + 0.5) / 100 - 0.5; }
inline double corrected(double v, double off) { return floor_any(v + (0.5 - off)); }
#endif

// The number of octaves above 27.5 Hz of a non-zero frequency f.
inline double hz2octs(double f)
{
    return std::log(f * 0.03636363636363636) / 0.6931471805599453;
}

// Row of the whole chroma number r (finite) in 0 .. B - 1: the remainder of
// r on division by B, made non-negative, so negative chroma numbers fold like
// positive ones. An integer remainder where r fits an int, else the
// floating-point one (exact for whole numbers too).
inline int chroma_row(double r, int B)
{
    if (r > -2147483648.0 && r < 2147483648.0) {
        const int m = static_cast<int>(r) % B;
        return m < 0 ? m + B : m;
    }
    double m = std::fmod(r, static_cast<double>(B));
    if (m < 0)
        m += B;
    return static_cast<int>(m);
}

// The chroma position of an entry f of I: B times its octaves, NaN for no
// estimate (f = 0); a position that is not finite has no cell and no row.
inline double position(double f, double Bd)
{
    return f == 0 ? std::nan("") : Bd * hz2octs(f);
}

// ---- Positions kept, or worked out twice ------------------------------------
//
// The tuning estimate and the folding are two passes over I. A small call
// keeps the positions of the first pass for the second (8 bytes an entry, at
// most keep_most entries); a larger one works them out in each pass rather
// than keep an M x N work array, and tables spare most of their
// logarithms.
//
// Write the logarithm's argument y = f / 27.5 as m * 2^e, m in [1, 2): the
// position is the whole number B * e plus z = B * log2 (m), in [0, B]. A
// deviation cell depends only on the position less a whole number, a row
// only on the whole chroma number less a multiple of B, so both depend on z
// alone, that is on the significand. A table has an entry for each of the
// 2^Bits ranges of the leading bits of the significand: the cell (or row)
// when no boundary of cells (or rows) lies within Margin of the range's
// stretch of z, else Unknown. A computed position lies within a few units in
// its last place of B * e + z, far closer than Margin, so an entry the table
// answers gets the very cell or row its logarithm would give it. The other
// entries take the logarithm, as do those whose y is not a normal number or
// lies next to 1 (position 0, never corrected); entries without a finite
// position need neither.
const double Margin = 1e-6;
const int Unknown = -1, NoRow = -2;
const int CellBits = 16, RowBits = 12;

// Building the table of cells costs about as much as 1000 * B logarithms:
// calls of up to this many entries keep their positions instead (1 MiB at
// most).
inline long long keep_most(int B)
{
    return B < 124 ? 1024LL * (B + 4) : 1LL << 17;
}

inline std::uint64_t bits_of(double v)
{
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// Whether an entry f of I has no position that is finite: 0, negative (its
// sign bit set, -0 too), infinite or NaN. Told by its bits, as it is, not
// by anything computed from it.
inline bool unusable(double f)
{
    return bits_of(f) - 1 >= 0x7FEFFFFFFFFFFFFF; // 0, or at least the bits of infinity
}

// Where a table holds the answer for f: its significand range of y; Logarithm
// where y is not normal or lies within 4096 units in the last place of 1 (1
// itself has position 0, and its neighbours go by the logarithm too, lest a
// product rounded otherwise than the logarithm's argument, in wider
// registers, land on 1); Nothing where f is unusable. No branches: masked
// spectrograms mix the three at random.
template <int Bits>
inline int entry_of(double f)
{
    const int Logarithm = 1 << Bits, Nothing = Logarithm + 1;
    const std::uint64_t u = bits_of(f * 0.03636363636363636), one = 0x3FF0000000000000;
    const bool by_log = (u >> 52) == 0 || u - (one - 4096) < 8192;
    const int range = static_cast<int>((u >> (52 - Bits)) & (Logarithm - 1));
    return unusable(f) ? Nothing : by_log ? Logarithm : range;
}

// Fills the table t (2^Bits + 2 entries) for the function what of z: each
// range gets what's value over it, or Unknown where one of what's boundaries
// lies within Margin of it; the last two entries get Unknown and nothing.
// Every boundary of what lies next to one of the candidates first + q * step
// (q = 0 .. count - 1, from below 0 to above B), and is found there as a
// change of value across it; the ranges between two boundaries take the
// value between them. The ranges of a boundary's neighbourhood are found
// from significands 2^(z / B) a further Margin out each way, which the
// rounding of exp2 cannot undo. False, and no table, when even the
// narrowest range is half a stretch of one value long (piece, the shortest
// such stretch): most ranges would be Unknown.
template <int Bits, class T, class What>
bool make_table(T *t, int B, double piece, What what, double first, double step, int count, int nothing)
{
    constexpr int R = 1 << Bits;
    if (B * std::log2(1 + 1.0 / R) >= piece / 2) // the first range is the widest
        return false;
    // The range holding the significand of z: -1 below all, R above.
    const auto range = [B](double z) {
        const double i = std::floor((std::exp2(z / B) - 1) * R);
        return i < 0 ? -1 : i >= R ? R : static_cast<int>(i);
    };
    const double d = step / 4;
    int filled = 0, value = what(first - d);
    for (int q = 0; q < count; q++) {
        const double z = first + q * step;
        const int after = what(z + d);
        if (what(z - d) != value)
            return false; // a boundary away from the candidates: no table
        if (after == value)
            continue;
        const int lo = range(z - 2 * Margin), hi = range(z + 2 * Margin);
        for (; filled < lo; filled++)
            t[filled] = static_cast<T>(value);
        for (; filled <= hi && filled < R; filled++)
            t[filled] = static_cast<T>(Unknown);
        value = after;
    }
    for (; filled < R; filled++)
        t[filled] = static_cast<T>(value);
    t[R] = static_cast<T>(Unknown);
    t[R + 1] = static_cast<T>(nothing);
    return true;
}

// The deviation cell of a finite position x, in 0 .. Cells - 1. The deviation
// lies in [-0.5, 0.5); the clamp only guards against rounding at the ends.
// Cells change only at multiples of 1/200 of a class.
inline int cell_of(double x)
{
    const int cell = std::fabs(x) < SmallLimit - 1 ? deviation_cell<floor_small>(x)
                                                  : deviation_cell<floor_any>(x);
    return cell < 0 ? 0 : cell > Cells - 1 ? Cells - 1 : cell;
}

// Entries taken at a time: besides the kept positions or the tables, the work
// data is a few kB of blocks and histograms, whatever the size of I.
const int Block = 1024;

// The tuning offset estimated from the histogram of deviations of the n
// entries of I. Stores every position in kept when kept is not null.
//
// The work goes in blocks, each in loops: the table look-ups, the
// logarithms of the rest (library calls), their cells, the counting. Apart,
// each loop keeps the processor busy; one loop doing it all ran three times
// slower.
double estimate(host_view I, long long n, int B, double *kept)
{
    const int NoCell = Cells; // counted apart, and never read
    std::unique_ptr<signed char[]> table;
    if (!kept) {
        // Without the memory the logarithms do it all.
        table.reset(new (std::nothrow) signed char[(1 << CellBits) + 2]);
        if (table && !make_table<CellBits>(table.get(), B, 0.005, cell_of, -1.0, 0.005, 200 * (B + 2) + 1,
                                           NoCell))
            table.reset();
    }
    double vb[Block];
    int cells[Block], rest[Block];
    // Four histograms taken in turn, added at the end: a run of entries in
    // one cell then does not wait on its own increments.
    int hist[4][Cells + 1] = {};
    const double Bd = B;
    for (long long k0 = 0; k0 < n; k0 += Block) {
        const int e = n - k0 < Block ? static_cast<int>(n - k0) : Block;
        const double *Ib = I.p + k0 * I.step;
        double *v = kept ? kept + k0 : vb;
        if (table) {
            int unknown = 0; // the entries the table leaves, listed
            for (int j = 0; j < e; j++) {
                cells[j] = table[entry_of<CellBits>(Ib[j * I.step])];
                rest[unknown] = j;
                unknown += cells[j] == Unknown;
            }
            for (int i = 0; i < unknown; i++)
                v[rest[i]] = position(Ib[rest[i] * I.step], Bd);
            for (int i = 0; i < unknown; i++) {
                const int j = rest[i];
                cells[j] = std::isfinite(v[j]) ? cell_of(v[j]) : NoCell;
            }
        } else {
            for (int j = 0; j < e; j++)
                v[j] = position(Ib[j * I.step], Bd);
            for (int j = 0; j < e; j++)
                cells[j] = std::isfinite(v[j]) ? cell_of(v[j]) : NoCell;
        }
        for (int j = 0; j < e; j++)
            hist[j & 3][cells[j]]++;
    }
    int best = 0, most = -1;
    for (int c = 0; c < Cells; c++) {
        const int count = hist[0][c] + hist[1][c] + hist[2][c] + hist[3][c];
        if (count > most) {
            best = c;
            most = count;
        }
    }
    return cell_offset(best);
}

// Rounds the chroma position of every entry of I to its whole chroma number
// after the correction by off (a position of exactly 0 is left as it is) and
// adds S to that number's row of the entry's column, in ascending rows of I.
// Entries whose position or whole number is not finite add nothing. The
// positions are those in kept when it is not null. Neighbouring bins mostly
// share a row: the row's sum is kept in a register while they do, and the
// row of a whole number is worked out again only when the whole number
// changes. Each column goes in blocks.
void fold(double *C, host_view I, host_view S, int M, int N, int B, double off, const double *kept)
{
    std::unique_ptr<std::int16_t[]> table;
    // Building the table costs about as much as 3 * B logarithms and a pass
    // over it; a far offset would round away the fraction of the corrected
    // position.
    if (!kept && static_cast<long long>(M) * N >= 64LL * (B + 16) && std::fabs(off) <= 1024) {
        table.reset(new (std::nothrow) std::int16_t[(1 << RowBits) + 2]);
        // Rows change where the corrected position is whole: first below -1.
        const double s = off - 0.5, first = s - std::floor(s) - 2;
        const auto row_of = [off, B](double x) { return chroma_row(corrected(x, off), B); };
        if (table && !make_table<RowBits>(table.get(), B, 1.0, row_of, first, 1.0, B + 4, NoRow))
            table.reset();
    }
    double vb[Block];
    int rows[Block], rest[Block], adding[Block];
    const double Bd = B;
    for (int c = 0; c < N; c++) {
        double *Cc = C + static_cast<long long>(c) * B;
        const long long first = static_cast<long long>(c) * M;
        int row = 0;
        double sum = Cc[0];
        double last = std::nan(""); // unequal to every whole number
        for (int r0 = 0; r0 < M; r0 += Block) {
            const int e = M - r0 < Block ? M - r0 : Block;
            const double *Ib = I.p + (first + r0) * I.step;
            const double *Sb = S.p + (first + r0) * S.step;
            if (!table) {
                // A loop of logarithms (unless the positions are kept), then
                // one of folding.
                const double *v = kept ? kept + first + r0 : vb;
                if (!kept)
                    for (int r = 0; r < e; r++)
                        vb[r] = position(Ib[r * I.step], Bd);
                for (int r = 0; r < e; r++) {
                    const double x = v[r];
                    if (!std::isfinite(x))
                        continue;
                    const double whole = x != 0 ? corrected(x, off) : x;
                    if (!std::isfinite(whole))
                        continue;
                    if (whole != last) {
                        last = whole;
                        const int to = chroma_row(whole, B);
                        if (to != row) {
                            Cc[row] = sum;
                            row = to;
                            sum = Cc[row];
                        }
                    }
                    sum += Sb[r * S.step];
                }
                continue;
            }
            // Loops as in estimate, for the row of every entry; then the
            // entries that add are listed without branches (a mask leaves
            // them scattered) and folded.
            int unknown = 0; // the entries the table leaves, listed
            for (int r = 0; r < e; r++) {
                rows[r] = table[entry_of<RowBits>(Ib[r * I.step])];
                rest[unknown] = r;
                unknown += rows[r] == Unknown;
            }
            for (int i = 0; i < unknown; i++)
                vb[rest[i]] = position(Ib[rest[i] * I.step], Bd);
            for (int i = 0; i < unknown; i++) {
                const int r = rest[i];
                const double x = vb[r];
                const double whole = std::isfinite(x) && x != 0 ? corrected(x, off) : x;
                rows[r] = std::isfinite(whole) ? chroma_row(whole, B) : NoRow;
            }
            int used = 0;
            for (int r = 0; r < e; r++) {
                adding[used] = r;
                used += rows[r] >= 0;
            }
            for (int i = 0; i < used; i++) {
                const int r = adding[i], to = rows[r];
                if (to != row) {
                    Cc[row] = sum;
                    row = to;
                    sum = Cc[row];
                }
                sum += Sb[r * S.step];
            }
        }
        Cc[row] = sum;
    }
}

void gateway(host_call &h)
{
    host_check_counts(h, IN_OFFSET, MaxInputs, ErrInputs, 1, MaxOutputs, ErrOutputs);
    const int nin = host_nin(h), nout = host_nout(h);
    const host_arg Ia = host_in(h, IN_I), Sa = host_in(h, IN_S), Ba = host_in(h, IN_B);
    if (!host_is_full_matrix(Ia))
        host_fail(h, ErrIClass);
    if (!host_is_full_matrix(Sa))
        host_fail(h, ErrSClass);
    // Only real parts are read: a complex I (the spectrum passed for I, say)
    // would fold by its real part, and a complex S would weigh by its real
    // part, which is negative half the time.
    if (host_imag(Ia).p)
        host_fail(h, ErrIComplex);
    if (host_imag(Sa).p)
        host_fail(h, ErrSComplex);
    if (!host_is_scalar_double(Ba))
        host_fail(h, ErrBClass);
    if (nin > IN_OFFSET && !host_is_full_double(host_in(h, IN_OFFSET)))
        host_fail(h, ErrOffsetClass);
    if (!host_same_size(Ia, Sa))
        host_fail(h, ErrSizes);
    if (!host_fits_index(Ia))
        host_fail(h, ErrTooBig);
    const int M = static_cast<int>(host_rows(Ia));
    const int N = static_cast<int>(host_cols(Ia));

    const int offset_given = nin > IN_OFFSET && host_numel(host_in(h, IN_OFFSET)) > 0;
    const double offset = offset_given ? host_real(host_in(h, IN_OFFSET)).p[0] : 0.0;
    // A NaN or infinite offset leaves no estimate a class: C would be all 0.
    if (offset_given && !std::isfinite(offset))
        host_fail(h, ErrOffsetValue);

    // B classes per octave: a fraction would fold every octave off the grid.
    const double Bval = host_scalar(Ba);
    if (!(Bval >= 1) || Bval != std::floor(Bval))
        host_fail(h, ErrBWhole);
    if (Bval > static_cast<double>(HOST_MAX_ELEMENTS) || Bval * N > static_cast<double>(HOST_MAX_ELEMENTS))
        host_fail(h, ErrCTooBig);
    const int B = static_cast<int>(Bval);

    host_out C;
    if (!host_new_real(h, OUT_C, B, N, &C))
        host_fail(h, ErrAlloc);
    // With no entries the offset is what it is when no entry has an estimate.
    host_out used = {nullptr, 1};
    if (nout > OUT_OFFSET && !host_new_real(h, OUT_OFFSET, 1, 1, &used))
        host_fail(h, ErrAlloc);
    const long long n = static_cast<long long>(M) * N;
    const host_view iv = host_real(Ia), sv = host_real(Sa);
    host_compute_scope computing(h);
    std::unique_ptr<double[]> kept; // without the memory, the positions are worked out twice
    if (!offset_given && n <= keep_most(B))
        kept.reset(new (std::nothrow) double[n > 0 ? n : 1]);
    const double off = offset_given ? offset : estimate(iv, n, B, kept.get());
    if (used.p)
        *used.p = off;
    fold(C.p, iv, sv, M, N, B, off, kept.get());
}

} // namespace

HOST_MODULE(chroma_kernel, gateway)
