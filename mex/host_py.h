// SPDX-License-Identifier: MIT
// The host layer (host.h) over CPython and NumPy's C API, chosen by defining
// HOST_PYTHON: each module becomes the extension midikit._NAME, whose one
// function call(*args, nout=1) runs the gateway. Included by host.h only.
// - Arguments are taken as np.asarray takes them. float64 and complex128
//   arrays are read where they lie when their elements follow one another
//   in column-major order (Fortran order, a contiguous column or row); any
//   other layout (a strided vector too) is copied once into Fortran order,
//   so every view has step 1 (2 for interleaved complex). Integers,
//   booleans and float32 become float64, complex64 complex128; other dtypes
//   are refused with TypeError. A str is a character row. A 0-d array is
//   1 x 1, a 1-d array of n values n x 1. A scipy.sparse matrix or array
//   (when SciPy is loaded) is sparse: its csc form (.tocsc()) is read
//   through its stored values, converted as above.
// - Results are zero-filled Fortran-order float64 (or complex128) arrays;
//   host_new_like and host_new_real_shaped keep the argument's own shape;
//   host_new_like of a sparse argument makes a sparse result of the same
//   class with its own copy of the argument's sparsity pattern. On Linux a
//   result of HOST_PY_OWN_PAGES bytes or more lies on pages of its own,
//   2 MB-aligned and offered huge pages (its base object, a capsule, gives
//   them back when the array goes): NumPy's zeroed arrays come from calloc,
//   whose fresh pages fault in 4 kB at a time as the module first writes
//   them, about 0.3 s for 850 MB.
// - "fft" along the first axis of the work matrix: with HOST_PY_FFTW
//   (the build found FFTW), FFTW's real-to-complex transform as Octave's
//   fft does it for a real matrix, bit for bit its results, on every
//   processor with HOST_PY_FFTW_THREADS (FFTW's threads) as Octave's; else
//   numpy.fft.fft. The modules' TRANSFORM attribute says which.
// - host_fail throws, the exception is caught where the call began (as
//   Octave's error does) and raised as ValueError; MemoryError when the
//   call's last allocation failed, OSError for a file that cannot be opened
//   or read or is not a regular file. host_warn is warnings.warn of
//   "id: NAME: text"; when warnings are errors it ends the call with that
//   Python exception.
// - The GIL is held, except between host_compute_begin and
//   host_compute_end, where other Python threads run. Every operation that
//   touches Python takes the GIL back first (host_py_hold), so a host_fail
//   or a return inside the pair is safe; the arguments and results are
//   referenced by the call throughout, so their data stays where it is.
#ifndef HOST_PY_H
#define HOST_PY_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(HOST_PY_FFTW)
#include <fftw3.h>
#if defined(HOST_PY_FFTW_THREADS)
#include <thread>
#endif
#define HOST_PY_TRANSFORM "fftw"
#else
#define HOST_PY_TRANSFORM "numpy.fft"
#endif

// Results from this size on get pages of their own, where the system has
// huge pages to offer.
#ifndef HOST_PY_OWN_PAGES
#define HOST_PY_OWN_PAGES (4LL << 20)
#endif

// The thread state saved by host_compute_begin on this thread while the
// GIL is released, else null.
inline thread_local PyThreadState *host_py_released = nullptr;

// Takes the GIL back if this thread released it.
inline void host_py_hold()
{
    if (host_py_released) {
        PyThreadState *t = host_py_released;
        host_py_released = nullptr;
        PyEval_RestoreThread(t);
    }
}

// Owns one reference. Dropped or replaced with the GIL held, even when an
// exception unwinds through a computation that released it.
struct host_ref {
    PyObject *o = nullptr;
    host_ref() = default;
    explicit host_ref(PyObject *p) : o(p) {}
    host_ref(const host_ref &r) : o(r.o)
    {
        if (o) {
            host_py_hold();
            Py_INCREF(o);
        }
    }
    host_ref &operator=(const host_ref &r)
    {
        if (o || r.o)
            host_py_hold();
        Py_XINCREF(r.o);
        Py_XDECREF(o);
        o = r.o;
        return *this;
    }
    ~host_ref()
    {
        if (o) {
            host_py_hold();
            Py_DECREF(o);
        }
    }
    PyArrayObject *arr() const { return reinterpret_cast<PyArrayObject *>(o); }
};

// One argument or one "fft" result: a float64 or complex128 array (or a
// string), with the views of its data.
struct host_value {
    host_ref a;      // the array of the data: a sparse matrix's stored values
    host_ref sparse; // the csc form of a sparse argument
    bool is_double = false, is_complex = false, is_char = false, is_sparse = false;
    std::string text;
    long long rows = 0, cols = 0, stored = 0;
    int ndims = 2;
    host_view re = {nullptr, 1}, im = {nullptr, 1};
};
typedef host_value *host_arg;

// Thrown by host_fail: the Python exception to raise, or null when one is
// already set (a warning made an error, a failed "fft").
struct host_error {
    PyObject *type;
    std::string text;
};

struct host_call {
    const char *name;
    int nin, nout;
    bool alloc_failed = false;
    std::vector<host_value> in;
    std::vector<host_ref> out;
};

inline int host_nin(const host_call &h) { return h.nin; }
inline int host_nout(const host_call &h) { return h.nout; }
inline host_arg host_in(const host_call &h, int i) { return const_cast<host_value *>(&h.in[i]); }

inline bool host_is_double(host_arg a) { return a->is_double; }
inline bool host_is_sparse(host_arg a) { return a->is_sparse; }
inline long long host_rows(host_arg a) { return a->rows; }
inline long long host_cols(host_arg a) { return a->cols; }
inline int host_ndims(host_arg a) { return a->ndims; }
inline host_view host_real(host_arg a) { return a->re; }
inline host_view host_imag(host_arg a) { return a->im; }
inline long long host_stored(host_arg a) { return a->is_sparse ? a->stored : a->rows * a->cols; }
inline bool host_is_char(host_arg a) { return a->is_char; }
inline bool host_string(host_arg a, char *buf, long long size)
{
    if (!a->is_char || static_cast<long long>(a->text.size()) >= size)
        return false;
    std::memcpy(buf, a->text.c_str(), a->text.size() + 1);
    return true;
}
inline bool host_string_has_nul(host_arg a)
{
    return a->is_char && a->text.find('\0') != std::string::npos;
}
inline double host_scalar(host_arg a)
{
    if (a->is_char)
        return a->text.empty() ? 0.0 : static_cast<unsigned char>(a->text[0]);
    return a->re.p && host_stored(a) > 0 ? a->re.p[0] : 0.0;
}

// The view's step, in doubles (per_element), when the elements follow one
// another in column-major order, dimensions of one element aside; else 0.
// Modules index an argument by that step alone, so only this layout is
// read in place.
inline long long host_column_major_step(PyArrayObject *a, int per_element)
{
    const int nd = PyArray_NDIM(a);
    const npy_intp *dim = PyArray_DIMS(a), *st = PyArray_STRIDES(a);
    npy_intp next = PyArray_ITEMSIZE(a);
    for (int k = 0; k < nd; ++k) {
        if (dim[k] == 0)
            return per_element;
        if (dim[k] == 1)
            continue;
        if (st[k] != next)
            return 0;
        next *= dim[k];
    }
    return per_element;
}

// obj as an array the modules read: float64 or complex128, aligned, in the
// machine's byte order, its elements one after another in column-major
// order (a copy when they are not); null with a Python exception set when
// its dtype is refused.
inline host_ref host_double_array(PyObject *obj)
{
    host_ref a(PyArray_FROM_O(obj));
    if (!a.o)
        return a;
    const int type = PyArray_TYPE(a.arr());
    int want;
    if (type == NPY_DOUBLE || type == NPY_CDOUBLE)
        want = type;
    else if (type == NPY_CFLOAT)
        want = NPY_CDOUBLE;
    else if (PyTypeNum_ISINTEGER(type) || PyTypeNum_ISBOOL(type) || type == NPY_FLOAT)
        want = NPY_DOUBLE;
    else {
        PyErr_Format(PyExc_TypeError, "expected a float64 array (or integer, bool or float32), not dtype %s",
                     PyArray_DESCR(a.arr())->typeobj->tp_name);
        return host_ref();
    }
    const int per = want == NPY_CDOUBLE ? 2 : 1;
    if (type != want || !PyArray_ISALIGNED(a.arr()) || !PyArray_ISNOTSWAPPED(a.arr()) ||
        host_column_major_step(a.arr(), per) == 0)
        a = host_ref(PyArray_FromAny(a.o, PyArray_DescrFromType(want), 0, 0,
                                     NPY_ARRAY_F_CONTIGUOUS | NPY_ARRAY_ALIGNED | NPY_ARRAY_FORCECAST,
                                     nullptr));
    return a;
}

// The views of an array made by host_double_array.
inline void host_set_views(host_value &v, const host_ref &a)
{
    PyArrayObject *p = a.arr();
    v.is_double = true;
    v.is_complex = PyArray_TYPE(p) == NPY_CDOUBLE;
    const long long step = host_column_major_step(p, v.is_complex ? 2 : 1);
    const double *d = static_cast<const double *>(PyArray_DATA(p));
    v.re = {d, step};
    v.im = {v.is_complex ? d + 1 : nullptr, step};
    v.a = a;
}

// 1 when obj is a scipy.sparse matrix or array, 0 when not (SciPy not
// loaded: then no such object exists), -1 with a Python exception set.
inline int host_is_scipy_sparse(PyObject *obj)
{
    host_ref name(PyUnicode_FromString("scipy.sparse"));
    if (!name.o)
        return -1;
    // Not loaded, or blocked (None in sys.modules): no sparse object exists.
    host_ref mod(PyImport_GetModule(name.o));
    if (!mod.o || mod.o == Py_None)
        return PyErr_Occurred() ? -1 : 0;
    host_ref test(PyObject_GetAttrString(mod.o, "issparse"));
    if (!test.o)
        return -1;
    host_ref r(PyObject_CallFunctionObjArgs(test.o, obj, nullptr));
    return r.o ? PyObject_IsTrue(r.o) : -1;
}

// A two-dimensional size from a shape tuple; false with an exception set.
inline bool host_shape2(PyObject *shape, long long *m, long long *n)
{
    if (!PyTuple_Check(shape) || PyTuple_GET_SIZE(shape) != 2) {
        PyErr_SetString(PyExc_TypeError, "expected a two-dimensional scipy.sparse csc_matrix");
        return false;
    }
    *m = PyLong_AsLongLong(PyTuple_GET_ITEM(shape, 0));
    *n = PyLong_AsLongLong(PyTuple_GET_ITEM(shape, 1));
    return !PyErr_Occurred();
}

// A sparse argument: its csc form (other formats converted by .tocsc()) and
// its stored values.
inline bool host_load_sparse(host_value &v, PyObject *obj)
{
    host_ref csc(PyObject_CallMethod(obj, "tocsc", nullptr));
    if (!csc.o)
        return false;
    host_ref shape(PyObject_GetAttrString(csc.o, "shape"));
    host_ref nnz(shape.o ? PyObject_GetAttrString(csc.o, "nnz") : nullptr);
    host_ref data(nnz.o ? PyObject_GetAttrString(csc.o, "data") : nullptr);
    if (!data.o || !host_shape2(shape.o, &v.rows, &v.cols))
        return false;
    v.stored = PyLong_AsLongLong(nnz.o);
    if (v.stored == -1 && PyErr_Occurred())
        return false;
    host_ref a = host_double_array(data.o);
    if (!a.o)
        return false;
    if (PyArray_NDIM(a.arr()) != 1 || PyArray_DIMS(a.arr())[0] < v.stored) {
        PyErr_SetString(PyExc_ValueError, "a csc_matrix whose data holds fewer values than nnz");
        return false;
    }
    host_set_views(v, a);
    v.is_sparse = true;
    v.sparse = csc;
    return true;
}

// Fills v from obj; false with a Python exception set when it is refused.
inline bool host_load(host_value &v, PyObject *obj)
{
    if (PyUnicode_Check(obj)) {
        Py_ssize_t n = 0;
        const char *s = PyUnicode_AsUTF8AndSize(obj, &n);
        if (!s)
            return false;
        v.is_char = true;
        v.text.assign(s, static_cast<size_t>(n));
        v.rows = 1;
        v.cols = static_cast<long long>(n);
        return true;
    }
    const int sparse = PyArray_Check(obj) ? 0 : host_is_scipy_sparse(obj);
    if (sparse < 0)
        return false;
    if (sparse)
        return host_load_sparse(v, obj);
    host_ref a = host_double_array(obj);
    if (!a.o)
        return false;
    PyArrayObject *p = a.arr();
    const int nd = PyArray_NDIM(p);
    const npy_intp *dim = PyArray_DIMS(p);
    v.rows = nd > 0 ? dim[0] : 1;
    v.cols = 1;
    for (int k = 1; k < nd; ++k)
        v.cols *= dim[k];
    v.ndims = nd > 2 ? nd : 2;
    host_set_views(v, a);
    return true;
}

inline host_ref &host_slot_at(host_call &h, int slot)
{
    if (static_cast<size_t>(slot) >= h.out.size())
        h.out.resize(slot + 1);
    return h.out[slot];
}

#if defined(__linux__) && defined(MADV_HUGEPAGE)
#define HOST_PY_PAGES 1
// len bytes (rounded up to whole pages) of fresh zero pages, starting on a
// 2 MB boundary and offered huge pages, or null. Only the pages used stay
// mapped.
inline void *host_py_map(size_t *len)
{
    const size_t huge = 2u << 20, page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (*len > SIZE_MAX - huge - page)
        return nullptr;
    const size_t used = (*len + page - 1) / page * page, span = used + huge;
    void *m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    char *const b = static_cast<char *>(m);
    char *const a = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(b) + huge - 1) & ~uintptr_t(huge - 1));
    if (a > b)
        munmap(b, static_cast<size_t>(a - b));
    if (b + span > a + used)
        munmap(a + used, static_cast<size_t>(b + span - (a + used)));
    madvise(a, used, MADV_HUGEPAGE); // only a hint
    *len = used;
    return a;
}
#endif

// Gives back memory of the host's own: pages_len bytes of host_py_map's
// pages, or (pages_len 0) a block of malloc.
inline void host_py_free(void *p, size_t pages_len)
{
#if defined(HOST_PY_PAGES)
    if (pages_len) {
        munmap(p, pages_len);
        return;
    }
#endif
    std::free(p);
}

// The destructor of the capsule that owns such memory; its context is
// pages_len.
inline void host_py_give_back(PyObject *capsule)
{
    host_py_free(PyCapsule_GetPointer(capsule, "midikit.memory"),
                 static_cast<size_t>(reinterpret_cast<uintptr_t>(PyCapsule_GetContext(capsule))));
}

// A Fortran-order array over memory of the host's own (as host_py_free
// takes it), which its base object, a capsule, gives back when the array
// goes. Null with a Python exception set; the memory is given back then too.
inline PyObject *host_py_array_on(void *p, size_t pages_len, int nd, const npy_intp *dims, int type)
{
    PyObject *cap = PyCapsule_New(p, "midikit.memory", host_py_give_back);
    if (!cap) {
        host_py_free(p, pages_len);
        return nullptr;
    }
    if (PyCapsule_SetContext(cap, reinterpret_cast<void *>(static_cast<uintptr_t>(pages_len))) < 0) {
        PyCapsule_SetDestructor(cap, nullptr);
        Py_DECREF(cap);
        host_py_free(p, pages_len);
        return nullptr;
    }
    PyObject *o = PyArray_NewFromDescr(&PyArray_Type, PyArray_DescrFromType(type), nd,
                                       const_cast<npy_intp *>(dims), nullptr, p,
                                       NPY_ARRAY_F_CONTIGUOUS | NPY_ARRAY_ALIGNED | NPY_ARRAY_WRITEABLE, nullptr);
    if (!o) {
        Py_DECREF(cap);
        return nullptr;
    }
    // Takes the capsule's reference, also when it fails.
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject *>(o), cap) < 0) {
        Py_DECREF(o);
        return nullptr;
    }
    return o;
}

// The bytes of a Fortran-order array of dims, or 0 when it has no
// element or its size overflows (*over set).
inline size_t host_py_bytes(int nd, const npy_intp *dims, int type, bool *over)
{
    size_t n = type == NPY_CDOUBLE ? 16 : 8;
    *over = false;
    for (int k = 0; k < nd; ++k) {
        if (dims[k] == 0)
            return 0;
        if (static_cast<size_t>(dims[k]) > static_cast<size_t>(NPY_MAX_INTP) / n) {
            *over = true;
            return 0;
        }
        n *= static_cast<size_t>(dims[k]);
    }
    return n;
}

// A zero-filled Fortran-order array: from HOST_PY_OWN_PAGES bytes on, on
// pages of its own where the system has them (its first writes then fault
// in 2 MB at a time); else NumPy's. Null with a Python exception set.
inline PyObject *host_py_zeros(int nd, const npy_intp *dims, int type)
{
#if defined(HOST_PY_PAGES)
    bool over;
    size_t len = host_py_bytes(nd, dims, type, &over);
    if (!over && len >= static_cast<size_t>(HOST_PY_OWN_PAGES)) {
        void *p = host_py_map(&len);
        if (!p)
            return PyErr_NoMemory();
        return host_py_array_on(p, len, nd, dims, type);
    }
#endif
    return PyArray_ZEROS(nd, const_cast<npy_intp *>(dims), type, 1);
}

// A zero-filled Fortran-order array in a result slot, or false (and the
// call marked as out of memory).
inline bool host_new_array(host_call &h, int slot, int nd, const npy_intp *dims, int type,
                           double **data)
{
    host_py_hold();
    *data = nullptr;
    PyObject *o = host_py_zeros(nd, dims, type);
    if (!o) {
        PyErr_Clear();
        h.alloc_failed = true;
        return false;
    }
    host_slot_at(h, slot) = host_ref(o);
    *data = static_cast<double *>(PyArray_DATA(reinterpret_cast<PyArrayObject *>(o)));
    return true;
}

inline bool host_new_real(host_call &h, int slot, long long m, long long n, host_out *re)
{
    const npy_intp dims[2] = {static_cast<npy_intp>(m), static_cast<npy_intp>(n)};
    double *p;
    const bool made = host_new_array(h, slot, 2, dims, NPY_DOUBLE, &p);
    *re = {p, 1};
    return made;
}

inline bool host_new_complex(host_call &h, int slot, long long m, long long n, host_out *re,
                             host_out *im)
{
    const npy_intp dims[2] = {static_cast<npy_intp>(m), static_cast<npy_intp>(n)};
    double *p;
    const bool made = host_new_array(h, slot, 2, dims, NPY_CDOUBLE, &p);
    *re = {p, 2};
    *im = {made ? p + 1 : nullptr, 2};
    return made;
}

inline bool host_new_real_shaped(host_call &h, int slot, host_arg like, host_out *re)
{
    PyArrayObject *a = like->a.arr();
    double *p;
    const bool made = host_new_array(h, slot, PyArray_NDIM(a), PyArray_DIMS(a), NPY_DOUBLE, &p);
    *re = {p, 1};
    return made;
}

// A sparse result like a sparse argument: of its class, with copies of its
// indices and column starts, and new stored values (a copy of a complex
// argument's, whose real parts the module then rewrites).
inline bool host_new_like_sparse(host_call &h, int slot, host_arg a, host_out *re)
{
    PyArrayObject *src = a->a.arr();
    host_ref data(a->is_complex ? PyArray_NewCopy(src, NPY_CORDER)
                                : PyArray_ZEROS(1, PyArray_DIMS(src), NPY_DOUBLE, 0));
    host_ref indices(data.o ? PyObject_GetAttrString(a->sparse.o, "indices") : nullptr);
    host_ref indptr(indices.o ? PyObject_GetAttrString(a->sparse.o, "indptr") : nullptr);
    host_ref ci(indptr.o ? PyArray_NewCopy(indices.arr(), NPY_CORDER) : nullptr);
    host_ref cp(ci.o ? PyArray_NewCopy(indptr.arr(), NPY_CORDER) : nullptr);
    host_ref made;
    if (cp.o)
        made = host_ref(PyObject_CallFunction(reinterpret_cast<PyObject *>(Py_TYPE(a->sparse.o)),
                                              "(OOO)(LL)", data.o, ci.o, cp.o, a->rows, a->cols));
    // The class may have taken its own copy of the values: they are
    // written where the result holds them.
    host_ref held(made.o ? PyObject_GetAttrString(made.o, "data") : nullptr);
    if (!held.o) {
        if (PyErr_ExceptionMatches(PyExc_MemoryError)) {
            PyErr_Clear();
            h.alloc_failed = true;
            return false;
        }
        throw host_error{nullptr, ""};
    }
    const int type = a->is_complex ? NPY_CDOUBLE : NPY_DOUBLE;
    if (!PyArray_Check(held.o) || PyArray_TYPE(held.arr()) != type || PyArray_NDIM(held.arr()) != 1 ||
        PyArray_DIMS(held.arr())[0] < a->stored || !PyArray_ISCARRAY(held.arr())) {
        PyErr_SetString(PyExc_TypeError, "the csc_matrix made for the result holds no writable data");
        throw host_error{nullptr, ""};
    }
    host_slot_at(h, slot) = made;
    *re = {static_cast<double *>(PyArray_DATA(held.arr())), a->is_complex ? 2 : 1};
    return true;
}

// A real argument gives a zero array of its shape, the module writing every
// value; a complex one a Fortran-order copy, its real parts then rewritten.
inline bool host_new_like(host_call &h, int slot, host_arg a, host_out *re)
{
    host_py_hold();
    if (a->is_sparse)
        return host_new_like_sparse(h, slot, a, re);
    PyArrayObject *src = a->a.arr();
    double *p;
    if (!host_new_array(h, slot, PyArray_NDIM(src), PyArray_DIMS(src),
                        a->is_complex ? NPY_CDOUBLE : NPY_DOUBLE, &p))
        return false;
    if (a->is_complex &&
        PyArray_CopyInto(host_slot_at(h, slot).arr(), src) < 0) {
        PyErr_Clear();
        h.alloc_failed = true;
        return false;
    }
    *re = {p, a->is_complex ? 2 : 1};
    return true;
}

// A Fortran-order array on a block of malloc (calloc when zero), at
// malloc's alignment whatever allocator NumPy has been given: FFTW's
// results depend on its arrays' alignment. Null with a Python exception
// set. The work matrices and transforms, made and freed block after block
// of a call, so the allocator hands the same memory back each time.
inline PyObject *host_py_heap_array(int nd, const npy_intp *dims, int type, bool zero)
{
    bool over;
    const size_t len = host_py_bytes(nd, dims, type, &over);
    if (over)
        return PyErr_NoMemory();
    if (len == 0)
        return PyArray_ZEROS(nd, const_cast<npy_intp *>(dims), type, 1);
    void *p = zero ? std::calloc(1, len) : std::malloc(len);
    if (!p)
        return PyErr_NoMemory();
    return host_py_array_on(p, 0, nd, dims, type);
}

struct host_work {
    host_ref a;
    long long m = 0, n = 0;
};

inline bool host_work_new(host_work &w, long long m, long long n)
{
    host_py_hold();
    const npy_intp dims[2] = {static_cast<npy_intp>(m), static_cast<npy_intp>(n)};
    w.a = host_ref(host_py_heap_array(2, dims, NPY_DOUBLE, true));
    if (!w.a.o) {
        PyErr_Clear();
        return false;
    }
    w.m = m;
    w.n = n;
    return true;
}
inline double *host_work_data(host_work &w) { return static_cast<double *>(PyArray_DATA(w.a.arr())); }
inline void host_work_free(host_work &w) { w = host_work(); }

struct host_result {
    host_value value;
};

#if defined(HOST_PY_FFTW)
// A plan of FFTW's real-to-complex transform of the n columns of an m x n
// matrix into a complex one, as Octave's fft makes it (FFTW_ESTIMATE;
// FFTW_UNALIGNED unless both arrays lie on 16 bytes), good for arrays of
// the alignments it was made for. The last one made is kept for the next
// transform, as Octave keeps its own: the blocks of a call, and the calls,
// share it. FFTW's planner is not thread-safe (fftw_execute is): plans are
// made, counted and destroyed with the GIL held only, and one replaced
// while a transform without the GIL still runs it is destroyed by its last
// user.
struct host_fft_plan {
    fftw_plan p;
    long long m, n;
    int align_in, align_out, users;
};
inline host_fft_plan *host_fft_kept = nullptr;

#if defined(HOST_PY_FFTW_THREADS)
// With FFTW's threads, a transform runs on every processor, as Octave's
// fft runs it (the numbers are the same whatever the count).
inline void host_fft_set_threads()
{
    static int threads = 0;
    if (!threads) {
        const unsigned n = std::thread::hardware_concurrency();
        threads = fftw_init_threads() && n > 1 ? static_cast<int>(n) : 1;
    }
    fftw_plan_with_nthreads(threads);
}
#else
inline void host_fft_set_threads() {}
#endif

inline void host_fft_drop(host_fft_plan *k)
{
    if (--k->users == 0 && k != host_fft_kept) {
        fftw_destroy_plan(k->p);
        delete k;
    }
}

// The plan for in and out, taken by the caller (host_fft_drop gives it
// back), or null when FFTW made none.
inline host_fft_plan *host_fft_take(long long m, long long n, double *in, fftw_complex *out)
{
    const int ai = fftw_alignment_of(in), ao = fftw_alignment_of(reinterpret_cast<double *>(out));
    host_fft_plan *k = host_fft_kept;
    if (k && k->m == m && k->n == n && k->align_in == ai && k->align_out == ao) {
        ++k->users;
        return k;
    }
    unsigned flags = FFTW_ESTIMATE;
    if ((reinterpret_cast<uintptr_t>(in) & 15) || (reinterpret_cast<uintptr_t>(out) & 15))
        flags |= FFTW_UNALIGNED;
    host_fft_set_threads();
    fftw_plan p;
    if (m <= INT_MAX && n <= INT_MAX) {
        const int len = static_cast<int>(m);
        p = fftw_plan_many_dft_r2c(1, &len, static_cast<int>(n), in, nullptr, 1, len, out, nullptr, 1, len,
                                   flags);
    } else {
        const ptrdiff_t rows = static_cast<ptrdiff_t>(m), cols = static_cast<ptrdiff_t>(n);
        fftw_iodim64 column = {rows, 1, 1}, columns = {cols, rows, rows};
        p = fftw_plan_guru64_dft_r2c(1, &column, 1, &columns, in, out, flags);
    }
    if (!p)
        return nullptr;
    host_fft_plan *made = new (std::nothrow) host_fft_plan{p, m, n, ai, ao, 1};
    if (!made) {
        fftw_destroy_plan(p);
        return nullptr;
    }
    host_fft_kept = made;
    if (k && k->users == 0) {
        fftw_destroy_plan(k->p);
        delete k;
    }
    return made;
}

// The transform of w's columns: the first m/2 + 1 rows of each from FFTW,
// the others from conjugate symmetry, as Octave's fft fills them. It runs
// without the GIL: w and the result belong to this call alone.
inline bool host_fft(host_work &w, host_result &r)
{
    host_py_hold();
    const long long m = w.m, n = w.n;
    const npy_intp dims[2] = {static_cast<npy_intp>(m), static_cast<npy_intp>(n)};
    host_ref res(host_py_heap_array(2, dims, NPY_CDOUBLE, false));
    if (!res.o)
        throw host_error{nullptr, ""};
    if (m > 0 && n > 0) {
        double *in = host_work_data(w);
        fftw_complex *out = static_cast<fftw_complex *>(PyArray_DATA(res.arr()));
        host_fft_plan *plan = host_fft_take(m, n, in, out);
        if (!plan) {
            PyErr_SetString(PyExc_RuntimeError, "FFTW made no plan for the transform");
            throw host_error{nullptr, ""};
        }
        PyThreadState *t = PyEval_SaveThread();
        fftw_execute_dft_r2c(plan->p, in, out);
        for (long long c = 0; c < n; ++c) {
            fftw_complex *col = out + c * m;
            for (long long j = m / 2 + 1; j < m; ++j) {
                col[j][0] = col[m - j][0];
                col[j][1] = -col[m - j][1];
            }
        }
        PyEval_RestoreThread(t);
        host_fft_drop(plan);
    }
    r.value = host_value();
    r.value.rows = m;
    r.value.cols = n;
    host_set_views(r.value, res);
    return true;
}
#else
// numpy.fft.fft(w, axis=0): a Python error in it ends the call with it.
inline bool host_fft(host_work &w, host_result &r)
{
    host_py_hold();
    host_ref mod(PyImport_ImportModule("numpy.fft"));
    if (!mod.o)
        throw host_error{nullptr, ""};
    host_ref fft(PyObject_GetAttrString(mod.o, "fft"));
    if (!fft.o)
        throw host_error{nullptr, ""};
    host_ref res(PyObject_CallFunction(fft.o, "OOi", w.a.o, Py_None, 0));
    if (!res.o)
        throw host_error{nullptr, ""};
    r.value = host_value();
    if (!host_load(r.value, res.o))
        throw host_error{nullptr, ""};
    return true;
}
#endif
inline host_arg host_result_value(const host_result &r) { return const_cast<host_value *>(&r.value); }
inline void host_result_free(host_result &r) { r.value = host_value(); }

// A file refused for its kind: "NAME: Is a directory" (in the system's
// words) or "NAME: not a regular file (...)".
inline bool host_is_file_refusal(const char *text)
{
    const std::string t(text), folder = std::string(": ") + std::strerror(EISDIR);
    return (t.size() > folder.size() && t.compare(t.size() - folder.size(), folder.size(), folder) == 0) ||
           t.find(": not a regular file") != std::string::npos;
}

[[noreturn]] inline void host_fail(const host_call &h, const char *text)
{
    host_py_hold();
    PyObject *type = PyExc_ValueError;
    if (h.alloc_failed)
        type = PyExc_MemoryError;
    else if (!std::strncmp(text, "Cannot open '", 13) || !std::strncmp(text, "Cannot read '", 13) ||
             host_is_file_refusal(text))
        type = PyExc_OSError;
    throw host_error{type, std::string(h.name) + ": " + text};
}

inline void host_warn(const host_call &h, const char *id, const char *text)
{
    host_py_hold();
    const std::string s = std::string(id) + ": " + h.name + ": " + text;
    if (PyErr_WarnEx(PyExc_UserWarning, s.c_str(), 1) < 0)
        throw host_error{nullptr, ""};
}

inline void host_print(const char *text)
{
    host_py_hold();
    PySys_WriteStdout("%.1000s", text);
}

// Other Python threads run from here to host_compute_end; a second begin
// before the end changes nothing.
inline void host_compute_begin(const host_call &)
{
    if (!host_py_released)
        host_py_released = PyEval_SaveThread();
}
inline void host_compute_end(const host_call &) { host_py_hold(); }

// Runs one call: call(*args, nout=1). With nout 0 or 1 the first result
// (None if there is none), with more a tuple of nout results (None for a
// slot left unfilled).
inline PyObject *host_run(const char *name, PyObject *args, PyObject *kw, void (*gateway)(host_call &))
{
    long nout = 1;
    if (kw) {
        PyObject *key, *value;
        Py_ssize_t pos = 0;
        while (PyDict_Next(kw, &pos, &key, &value)) {
            if (PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, "nout") == 0) {
                nout = PyLong_AsLong(value);
                if (nout == -1 && PyErr_Occurred())
                    return nullptr;
                if (nout < 0 || nout > 64) {
                    PyErr_SetString(PyExc_ValueError, "nout must lie between 0 and 64");
                    return nullptr;
                }
            } else {
                PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument %R", name, key);
                return nullptr;
            }
        }
    }
    host_call h;
    h.name = name;
    h.nin = static_cast<int>(PyTuple_GET_SIZE(args));
    h.nout = static_cast<int>(nout);
    h.in.resize(h.nin);
    for (int i = 0; i < h.nin; ++i)
        if (!host_load(h.in[i], PyTuple_GET_ITEM(args, i)))
            return nullptr;
    h.out.resize(nout < 1 ? 1 : nout);
    try {
        gateway(h);
        host_py_hold(); // a module that returned inside host_compute_begin's pair
    } catch (const host_error &e) {
        host_py_hold();
        if (e.type)
            PyErr_SetString(e.type, e.text.c_str());
        return nullptr;
    } catch (const std::bad_alloc &) {
        host_py_hold();
        PyErr_NoMemory();
        return nullptr;
    } catch (const std::exception &e) {
        host_py_hold();
        PyErr_Format(PyExc_RuntimeError, "%s: %s", name, e.what());
        return nullptr;
    }
    auto take = [&](int i) {
        PyObject *o = h.out[i].o ? h.out[i].o : Py_None;
        Py_INCREF(o);
        return o;
    };
    if (nout <= 1)
        return take(0);
    PyObject *t = PyTuple_New(nout);
    if (!t)
        return nullptr;
    for (int i = 0; i < nout; ++i)
        PyTuple_SET_ITEM(t, i, take(i));
    return t;
}

#define HOST_PY_CAT2(a, b) a##b
#define HOST_PY_CAT(a, b) HOST_PY_CAT2(a, b)
#define HOST_PY_STR2(a) #a
#define HOST_PY_STR(a) HOST_PY_STR2(a)

#define HOST_MODULE(name, gateway)                                                       \
    static PyObject *host_entry(PyObject *, PyObject *args, PyObject *kw)                \
    {                                                                                    \
        return host_run(#name, args, kw, gateway);                                       \
    }                                                                                    \
    static PyMethodDef host_methods[] = {                                                \
        {"call", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(host_entry)), \
         METH_VARARGS | METH_KEYWORDS, "call(*args, nout=1): runs " #name "."},         \
        {nullptr, nullptr, 0, nullptr}};                                                 \
    static PyModuleDef host_module = {PyModuleDef_HEAD_INIT, "midikit._" #name,          \
                                      nullptr, -1, host_methods, nullptr, nullptr,       \
                                      nullptr, nullptr};                                 \
    PyMODINIT_FUNC HOST_PY_CAT(PyInit__, name)(void)                                     \
    {                                                                                    \
        import_array();                                                                  \
        PyObject *m = PyModule_Create(&host_module);                                     \
        if (m && PyModule_AddStringConstant(m, "TRANSFORM", HOST_PY_TRANSFORM) < 0) {    \
            Py_DECREF(m);                                                                \
            return nullptr;                                                              \
        }                                                                                \
        return m;                                                                        \
    }

#endif
