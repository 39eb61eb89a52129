// SPDX-License-Identifier: MIT
// The host layer (host.h) over GNU Octave's own C++ interface, for .oct
// files built with mkoctfile (without --mex) and HOST_OCTAVE defined.
// Included by host.h only.
// - Arguments are read where Octave keeps them: a real matrix through its
//   own block, a complex one in its interleaved storage (real and imaginary
//   views of step 2), a sparse one through its stored values; nothing is
//   split or copied, except that a range or a scalar is held as a matrix.
// - Results are made as Octave arrays, kept typed until the module returns
//   and then handed to Octave as they are; host_new_like copies only what
//   the module does not write (imaginary parts, sparsity pattern).
//   Allocation failures give false, as in the MEX layer, so the module
//   reports its own message.
// - "fft" is called through Octave's feval on a real work matrix; its
//   result is read in place.
// - host_fail raises the error as Octave raises a MEX module's error: the
//   module's name, a colon, the text; host_warn gives a warning likewise.
// - help NAME reads the help file NAME.m beside the module (host_install).
// A package builds a module with: mkoctfile -DHOST_OCTAVE NAME.cpp
#ifndef HOST_OCT_H
#define HOST_OCT_H

#include <octave/oct.h>
#include <octave/ov-dld-fcn.h>
#include <octave/parse.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

// One argument, or one "fft" result, with the arrays that hold its data
// while the module reads it (loaded when first asked for).
struct host_value {
    octave_value v;
    bool loaded = false;
    NDArray real;
    ComplexNDArray cplx;
    SparseMatrix sreal;
    SparseComplexMatrix scplx;
    host_view re = {nullptr, 1}, im = {nullptr, 1};
};
typedef host_value *host_arg;

// A result under construction: one of the typed arrays, by kind. It becomes
// an octave_value only when the module has returned, because Octave may
// narrow a value as it is made (complex with no imaginary part to real),
// which would leave the module writing into an array no longer returned.
struct host_slot {
    enum { NONE, REAL, COMPLEX, SPARSE, SPARSE_COMPLEX } kind = NONE;
    NDArray real;
    ComplexNDArray cplx;
    SparseMatrix sreal;
    SparseComplexMatrix scplx;
};

struct host_call {
    const char *name;
    int nin, nout;
    std::vector<host_value> in;
    std::vector<host_slot> out;
};

inline int host_nin(const host_call &h) { return h.nin; }
inline int host_nout(const host_call &h) { return h.nout; }
inline host_arg host_in(const host_call &h, int i) { return const_cast<host_value *>(&h.in[i]); }

inline bool host_is_double(host_arg a) { return a->v.is_double_type(); }
inline bool host_is_sparse(host_arg a) { return a->v.issparse(); }
inline long long host_rows(host_arg a) { return a->v.dims()(0); }
inline long long host_cols(host_arg a)
{
    const dim_vector d = a->v.dims();
    long long n = 1;
    for (int i = 1; i < d.ndims(); ++i)
        n *= d(i);
    return n;
}

inline int host_ndims(host_arg a) { return a->v.ndims(); }

inline void host_load(host_value &a)
{
    if (a.loaded)
        return;
    a.loaded = true;
    const octave_value &v = a.v;
    if (!v.is_double_type())
        return;
    if (v.issparse() && v.iscomplex()) {
        a.scplx = v.sparse_complex_matrix_value();
        const double *p = reinterpret_cast<const double *>(static_cast<const SparseComplexMatrix &>(a.scplx).data());
        a.re = {p, 2};
        a.im = {p + 1, 2};
    } else if (v.issparse()) {
        a.sreal = v.sparse_matrix_value();
        a.re = {static_cast<const SparseMatrix &>(a.sreal).data(), 1};
    } else if (v.iscomplex()) {
        a.cplx = v.complex_array_value();
        const double *p = reinterpret_cast<const double *>(a.cplx.data());
        a.re = {p, 2};
        a.im = {p + 1, 2};
    } else {
        a.real = v.array_value();
        a.re = {a.real.data(), 1};
    }
}

inline host_view host_real(host_arg a)
{
    host_load(*a);
    return a->re;
}
inline host_view host_imag(host_arg a)
{
    host_load(*a);
    return a->im;
}

inline bool host_is_char(host_arg a) { return a->v.is_string(); }
inline bool host_string(host_arg a, char *buf, long long size)
{
    if (!a->v.is_string())
        return false;
    const std::string s = a->v.string_value();
    if (static_cast<long long>(s.size()) >= size)
        return false;
    std::memcpy(buf, s.c_str(), s.size() + 1);
    return true;
}
inline bool host_string_has_nul(host_arg a)
{
    if (!a->v.is_string())
        return false;
    const charNDArray c = a->v.char_array_value();
    return c.numel() > 0 && std::memchr(c.data(), 0, c.numel()) != nullptr;
}

inline long long host_stored(host_arg a)
{
    if (a->v.issparse())
        return a->v.nnz();
    return host_rows(a) * host_cols(a);
}

inline double host_scalar(host_arg a)
{
    if (host_stored(a) < 1)
        return 0.0;
    const host_view re = host_real(a);
    if (re.p)
        return re.p[0];
    // As mxGetScalar: the first element of a logical, integer, single or
    // character array too, as a double (its real part when complex).
    const octave_value &v = a->v;
    if (v.iscomplex())
        return v.complex_array_value()(0).real();
    if (v.isnumeric() || v.islogical() || v.is_string())
        return v.array_value(true)(0);
    return 0.0;
}

// The allocator of Octave's arrays of T (std::allocator, or a polymorphic
// one where Octave is built with it).
template <typename T, typename A>
A host_allocator_of(const Array<T, A> *);
template <typename T>
using host_allocator = decltype(host_allocator_of(static_cast<const Array<T> *>(nullptr)));

// A new all-zero array. Octave's own constructors write every element as
// they allocate, page by page; made here, its storage is first offered huge
// pages (host_advise_huge_pages) and then zeroed, with far fewer page faults.
template <typename T>
Array<T> host_zero_array(const dim_vector &dv)
{
    host_allocator<T> alloc;
    const octave_idx_type n = dv.safe_numel();
    T *p = std::allocator_traits<host_allocator<T>>::allocate(alloc, n);
    const long long doubles = static_cast<long long>(n) * (sizeof(T) / sizeof(double));
    host_advise_huge_pages(host_out{reinterpret_cast<double *>(p), 1}, doubles);
    std::memset(static_cast<void *>(p), 0, n * sizeof(T));
    return Array<T>(p, dv, alloc);
}

inline host_slot &host_slot_at(host_call &h, int slot)
{
    if (static_cast<size_t>(slot) >= h.out.size())
        h.out.resize(slot + 1);
    return h.out[slot];
}

inline bool host_new_real(host_call &h, int slot, long long m, long long n, host_out *re)
{
    host_slot &s = host_slot_at(h, slot);
    try {
        s.real = host_zero_array<double>(dim_vector(m, n));
    } catch (const std::bad_alloc &) {
        return false;
    }
    s.kind = host_slot::REAL;
    *re = {s.real.fortran_vec(), 1};
    return true;
}

inline bool host_new_complex(host_call &h, int slot, long long m, long long n, host_out *re,
                             host_out *im)
{
    host_slot &s = host_slot_at(h, slot);
    try {
        s.cplx = host_zero_array<Complex>(dim_vector(m, n));
    } catch (const std::bad_alloc &) {
        return false;
    }
    s.kind = host_slot::COMPLEX;
    double *p = reinterpret_cast<double *>(s.cplx.fortran_vec());
    *re = {p, 2};
    *im = {p + 1, 2};
    return true;
}

inline bool host_new_real_shaped(host_call &h, int slot, host_arg like, host_out *re)
{
    host_slot &s = host_slot_at(h, slot);
    try {
        s.real = host_zero_array<double>(like->v.dims());
    } catch (const std::bad_alloc &) {
        return false;
    }
    s.kind = host_slot::REAL;
    *re = {s.real.fortran_vec(), 1};
    return true;
}

// A full real argument gives a new zero array of its shape, the module
// writing every value; any other gives a copy, made by asking for writable
// data of an array that shares the argument's storage (Octave copies it
// then, once).
inline bool host_new_like(host_call &h, int slot, host_arg a, host_out *re)
{
    host_slot &s = host_slot_at(h, slot);
    const octave_value &v = a->v;
    try {
        if (v.issparse() && v.iscomplex()) {
            s.scplx = v.sparse_complex_matrix_value();
            *re = {reinterpret_cast<double *>(s.scplx.data()), 2};
            s.kind = host_slot::SPARSE_COMPLEX;
        } else if (v.issparse()) {
            s.sreal = v.sparse_matrix_value();
            *re = {s.sreal.data(), 1};
            s.kind = host_slot::SPARSE;
        } else if (v.iscomplex()) {
            s.cplx = v.complex_array_value();
            *re = {reinterpret_cast<double *>(s.cplx.fortran_vec()), 2};
            s.kind = host_slot::COMPLEX;
        } else {
            s.real = host_zero_array<double>(v.dims());
            *re = {s.real.fortran_vec(), 1};
            s.kind = host_slot::REAL;
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

struct host_work {
    NDArray a;
};

inline bool host_work_new(host_work &w, long long m, long long n)
{
    try {
        w.a = NDArray(dim_vector(m, n));
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}
inline double *host_work_data(host_work &w) { return w.a.fortran_vec(); }
inline void host_work_free(host_work &w) { w.a = NDArray(); }

struct host_result {
    host_value value;
};

inline bool host_fft(host_work &w, host_result &r)
{
    octave_value_list res = octave::feval("fft", octave_value_list(octave_value(w.a)), 1);
    if (res.length() < 1 || !res(0).is_defined())
        return false;
    r.value = host_value();
    r.value.v = res(0);
    return true;
}
inline host_arg host_result_value(const host_result &r) { return const_cast<host_value *>(&r.value); }
inline void host_result_free(host_result &r) { r.value = host_value(); }

[[noreturn]] inline void host_fail(const host_call &h, const char *text)
{
    error("%s: %s", h.name, text);
}

// As Octave gives a MEX module's warning: the module's name, a colon, the
// text, under the identifier.
inline void host_warn(const host_call &h, const char *id, const char *text)
{
    warning_with_id(id, "%s: %s", h.name, text);
}

inline void host_print(const char *text)
{
    octave_stdout << text;
}

// Octave runs one call at a time: nothing to release.
inline void host_compute_begin(const host_call &) {}
inline void host_compute_end(const host_call &) {}

// Runs one call: the arguments as host_values, the gateway, then the results
// handed to Octave in their slots (an unfilled slot stays undefined, as a
// MEX result slot left empty does).
inline octave_value_list host_run(const char *name, const octave_value_list &args, int nargout,
                                  void (*gateway)(host_call &))
{
    host_call h;
    h.name = name;
    h.nin = args.length();
    h.nout = nargout;
    h.in.resize(h.nin);
    for (int i = 0; i < h.nin; ++i)
        h.in[i].v = args(i);
    h.out.resize(nargout < 1 ? 1 : nargout);
    gateway(h);
    // As many values as results asked for; with none asked for, the first
    // result if there is one (it becomes ans).
    const int n = nargout > 0 ? nargout : h.out[0].kind != host_slot::NONE;
    octave_value_list out;
    out.resize(n);
    for (int i = 0; i < n; ++i) {
        host_slot &s = h.out[i];
        switch (s.kind) {
        case host_slot::REAL:
            out(i) = s.real;
            break;
        case host_slot::COMPLEX:
            out(i) = s.cplx;
            break;
        case host_slot::SPARSE:
            out(i) = s.sreal;
            break;
        case host_slot::SPARSE_COMPLEX:
            out(i) = s.scplx;
            break;
        case host_slot::NONE:
            break;
        }
    }
    return out;
}

// The module's installer, which Octave calls when it loads NAME.oct: as
// DEFUN_DLD's, but the help text comes from the help file NAME.m beside the
// module, when there is one (help reads that file itself only for MEX files).
inline octave_function *host_install(octave_builtin::fcn entry, const octave::dynamic_library &shl,
                                     const char *name, bool relative)
{
    check_version(OCTAVE_API_VERSION, name);
    std::string doc;
    const std::string file = shl.file_name();
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos) {
        const std::string help = file.substr(0, dot) + ".m";
        std::ifstream probe(help);
        if (probe) {
            bool found = false;
            std::string full;
            doc = octave::get_help_from_file(help, found, full);
        }
    }
    octave_dld_function *fcn = octave_dld_function::create(entry, shl, name, doc);
    if (relative)
        fcn->mark_relative();
    return fcn;
}

#define HOST_MODULE(name, gateway)                                                     \
    static octave_value_list host_entry(const octave_value_list &args, int nargout)    \
    {                                                                                  \
        return host_run(#name, args, nargout, gateway);                                \
    }                                                                                  \
    extern "C" OCTAVE_EXPORT octave_function *G##name(const octave::dynamic_library &shl, \
                                                      bool relative)                   \
    {                                                                                  \
        return host_install(host_entry, shl, #name, relative);                         \
    }

#endif
