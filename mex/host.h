// SPDX-License-Identifier: MIT
// The host layer of the extension modules. Each module writes its argument
// checks and its computation once, against the operations below, as one
// gateway function, and ends with HOST_MODULE(name, gateway); the layer turns
// that into the host's entry point. Two implementations, one per interface:
//   host_mex.h  the MEX interface: MATLAB, GNU Octave's mkoctfile --mex, and
//               the test host under tests/mex/host. Complex data lies in
//               separate real and imaginary blocks.
//   host_oct.h  GNU Octave's own C++ interface (mkoctfile, .oct files), chosen
//               by defining HOST_OCTAVE. Results are made as Octave arrays and
//               returned without a copy; complex data is read and written in
//               Octave's interleaved storage.
//   host_py.h   CPython and NumPy's C API (the midikit Python package),
//               chosen by defining HOST_PYTHON.
// Data is reached through strided views, so one kernel reads both layouts:
// element i of a view lies at p[i * step], step 1 for a separate block and 2
// for the real or imaginary parts of interleaved complex data. Those are the
// only steps, for arguments as for results: every host gives an array's
// elements one after another in column-major order (the Python host copies
// a view of NumPy's with any other strides), so a module may index a real
// view as p[i].
//
// What a module relies on, on both hosts (all sizes and counts long long):
//   host_call h, one call: host_nin(h), host_nout(h) (results asked for),
//     host_in(h, i) -> host_arg, the argument at position i < host_nin(h).
//   On a host_arg: host_is_double (double class: full or sparse, real or
//     complex), host_is_sparse, host_rows, host_cols (the product of every
//     dimension after the first), host_ndims (2 for a matrix, more for an
//     N-dimensional array), host_scalar (the first real element, as
//     mxGetScalar gives it), host_real and host_imag (views of the real and
//     imaginary parts; host_imag's p is null for a real array), host_stored
//     (values a view holds: every element of a full array, the stored ones
//     of a sparse array). Only double arrays have data. host_is_char and
//     host_string(a, buf, size) read a character array as text (false
//     when it is not one or does not fit in size bytes with its 0);
//     host_string_has_nul(a) tells whether it holds a character 0, where
//     host_string's text would end early.
//   Results, placed in slot `slot` < max(host_nout(h), 1): host_new_real and
//     host_new_complex make a zero-filled m x n matrix; host_new_like makes
//     an array like an argument (same class, shape, storage form, sparsity
//     pattern and imaginary parts) and gives a writable view of its stored
//     real values, which the module must write every one of (the MEX layer
//     makes a copy, the native one may leave them zero); host_new_real_shaped
//     makes a zero-filled real array of an argument's shape, every dimension
//     kept. Each gives false when the memory cannot be had. A real result's view has step 1 on both
//     hosts.
//   Work matrices and the "fft" call-back: host_work_new (a zero-filled real
//     m x n matrix of the module's own), host_work_data, host_work_free;
//     host_fft(w, r) calls the host's "fft" on w and gives false when the
//     call failed (MEX hosts that report failure by status) or returned
//     nothing; host_result_value(r) is the transform as a host_arg, and
//     host_result_free(r) releases it. An "fft" that raises an error ends
//     the call with that error. The transform is a full complex m x n
//     matrix, Octave's fft along the columns (the Python host computes it
//     with FFTW as Octave does, or with numpy.fft where built without FFTW).
//   host_fail(h, text): ends the call with text as its error; Octave shows
//     it behind the module's name on both builds. Never returns.
//   host_warn(h, id, text): a warning with identifier id ("midikit:..."),
//     shown like host_fail's text. It returns, except where the caller made
//     warnings of that identifier errors (warning ("error", id)): then it
//     ends the call as host_fail does, so it is called only where host_fail
//     could be, with nothing that owns memory alive.
//   host_print(text): text to the host's output (host_printf formats it).
//   host_compute_begin(h), host_compute_end(h): around a module's pure
//     computation, in which it calls no host_* operation except host_real and
//     host_imag of arguments and writes into result views already made. The
//     Python host lets other threads run meanwhile (it releases the GIL), so
//     the computation may touch no state shared across calls; the MEX and
//     Octave hosts do nothing. A host_fail, or the module's return, inside
//     the pair ends it first. host_compute_scope makes the pair of a block,
//     ended on any exit from it.
// A module checks counts, classes and sizes before it reads an argument's
// data, and fills only result slots the caller provides.
#ifndef HOST_H
#define HOST_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#if defined(__linux__)
#include <sys/mman.h>
#endif

// Compiler extensions only where the compiler has them: the sources build
// with GCC, clang (Linux, macOS), MinGW-w64 and MSVC alike.
#if defined(__GNUC__) || defined(__clang__)
#define HOST_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define HOST_PRINTF_FORMAT(f, a)
#endif

struct host_view {
    const double *p;
    long long step;
};
struct host_out {
    double *p;
    long long step;
};

// Largest element count a module accepts: sizes and indices are 32-bit signed.
#define HOST_MAX_ELEMENTS 2147483647LL

// A large result whose every page is written once, from its first write on:
// on Linux, asking for huge pages there saves most of the page faults of
// that first write. Only a hint; nothing depends on it. The Octave and
// Python hosts make their large results on such pages already (only the
// 2 MB-aligned stretches of a block can become huge pages, so the Python
// host aligns its own); the call matters for the MEX host.
inline void host_advise_huge_pages(host_out v, long long n)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t huge = 2u * 1024 * 1024;
    if (!v.p || n <= 0)
        return;
    uintptr_t begin = (reinterpret_cast<uintptr_t>(v.p) + huge - 1) & ~(huge - 1);
    uintptr_t end = reinterpret_cast<uintptr_t>(v.p + n * v.step) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)v;
    (void)n;
#endif
}

#if defined(HOST_OCTAVE)
#include "host_oct.h"
#elif defined(HOST_PYTHON)
#include "host_py.h"
#else
#include "host_mex.h"
#endif


// printf-style text to the host's output (host_print), in lines of up to
// 511 characters.
inline void host_printf(const char *format, ...) HOST_PRINTF_FORMAT(1, 2);
inline void host_printf(const char *format, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    host_print(buf);
}

// ---- shared checks ----------------------------------------------------------

inline long long host_numel(host_arg a)
{
    return host_rows(a) * host_cols(a);
}

// The first checks of every gateway: between min_in and max_in arguments,
// else err_in; between min_out and max_out results asked for, else err_out.
inline void host_check_counts(const host_call &h, int min_in, int max_in, const char *err_in,
                              int min_out, int max_out, const char *err_out)
{
    if (host_nin(h) < min_in || host_nin(h) > max_in)
        host_fail(h, err_in);
    if (host_nout(h) < min_out || host_nout(h) > max_out)
        host_fail(h, err_out);
}

// A full (not sparse) double array, real or complex.
inline bool host_is_full_double(host_arg a)
{
    return host_is_double(a) && !host_is_sparse(a);
}

// A full double array with at least one element: a scalar argument.
inline bool host_is_scalar_double(host_arg a)
{
    return host_is_full_double(a) && host_numel(a) >= 1;
}

// Rows, columns and elements all within the 32-bit index range.
inline bool host_fits_index(host_arg a)
{
    return host_numel(a) <= HOST_MAX_ELEMENTS && host_rows(a) <= HOST_MAX_ELEMENTS &&
           host_cols(a) <= HOST_MAX_ELEMENTS;
}

// A full double array of two dimensions (an N-dimensional one is not a matrix).
inline bool host_is_full_matrix(host_arg a)
{
    return host_is_full_double(a) && host_ndims(a) <= 2;
}

inline bool host_same_size(host_arg a, host_arg b)
{
    return host_rows(a) == host_rows(b) && host_cols(a) == host_cols(b);
}

// host_compute_begin for the life of the scope: the block's computation
// runs without the host, and an exception leaving it ends the pair too.
class host_compute_scope {
public:
    explicit host_compute_scope(const host_call &h) : h_(h) { host_compute_begin(h_); }
    ~host_compute_scope() { host_compute_end(h_); }
    host_compute_scope(const host_compute_scope &) = delete;
    host_compute_scope &operator=(const host_compute_scope &) = delete;

private:
    const host_call &h_;
};


#endif
