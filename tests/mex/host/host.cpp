// SPDX-License-Identifier: MIT
// The test host behind tests/mex/host/mex.h: array storage, the "fft" callee,
// mexErrMsgTxt by exception, warnings recorded, and the call wrapper that the
// module tests use.
// Every array the host makes is recorded, so a test can see what a module
// left behind, and hostReset() frees them all between tests.
#include "mex.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

// Runs one module call at a time over global state with no locking. Arrays enter through adopt,
// which lists them in Live and, while hostCall is running a module, in MadeInCall as well; they
// leave through release or hostReset. hostCall turns a thrown HostError into the returned error
// text, hands over the result slots and frees whatever else the call made. Switches such as
// hostFftMode and hostErrorWarnings are set before hostCall and stay in force until hostReset,
// which also ends the life of the arrays in an earlier HostCall.
HostFftMode hostFftMode = FFT_OK;
int hostFftCalls = 0;
std::vector<mwSize> hostFftCols;
std::vector<double> hostFftFirstArg;
std::string hostPrinted;
std::set<std::string> hostErrorWarnings;

namespace {

// M_PI is POSIX, not C++: the host builds with MinGW-w64 too.
const double Pi = 3.14159265358979323846;

std::set<mxArray *> Live;            // every array not yet freed
// Always a subset of Live: adopt adds to Live first, and release erases from both.
std::set<mxArray *> MadeInCall;      // arrays created during the running call
bool InCall = false;
std::vector<HostWarning> Warnings;   // warnings of the running call

// Carries a module's error text out to hostCall, which catches this type alone. The
// std::logic_error thrown for misuse of the host therefore passes through to the test and is not
// taken for a module's error.
struct HostError {
    std::string text;
};

mxArray *adopt(mxArray *a)
{
    Live.insert(a);
    // Arguments built by the test before the call are not listed here, so they are neither counted
    // as left over nor reclaimed.
    if (InCall)
        MadeInCall.insert(a);
    return a;
}

void release(mxArray *a)
{
    Live.erase(a);
    MadeInCall.erase(a);
    delete a;
}

// False for hostOfClass arrays of another class and, through nodata, for hostSizesOnly and
// hostString arrays.
bool hasData(const mxArray *a)
{
    return a->cls == mxDOUBLE_CLASS && !a->nodata;
}

// Direct DFT of each column, negative exponent: X[j] = sum x[n] e^(-2 pi i j n / N).
mxArray *dft(const mxArray *x)
{
    mxArray *r = adopt(new mxArray_tag);
    r->m = x->m;
    r->n = x->n;
    r->complex = true;
    size_t len = static_cast<size_t>(x->m * x->n);
    r->re.assign(len, 0.0);
    r->im.assign(len, 0.0);
    const mwSize N = x->m;
    for (mwSize c = 0; c < x->n; ++c) {
        // Storage is column-major, so column c starts at element c * N.
        const double *xr = x->re.data() + c * N;
        const double *xi = x->complex ? x->im.data() + c * N : nullptr;
        for (mwSize j = 0; j < N; ++j) {
            double sr = 0, si = 0;
            for (mwSize n = 0; n < N; ++n) {
                // The exponential repeats every N steps, so reducing j * n keeps the angle within
                // one turn and the rounding error small. With N = 4 and j = n = 3, 9 % 4 = 1 gives
                // -pi/2 in place of -9pi/2.
                double ang = -2.0 * Pi * static_cast<double>((j * n) % N) / static_cast<double>(N);
                double cr = std::cos(ang), ci = std::sin(ang);
                double ar = xr[n], ai = xi ? xi[n] : 0.0;
                sr += ar * cr - ai * ci;
                si += ar * ci + ai * cr;
            }
            r->re[c * N + j] = sr;
            r->im[c * N + j] = si;
        }
    }
    return r;
}

} // namespace

// ---- array operations -------------------------------------------------------

size_t mxGetM(const mxArray *a) { return static_cast<size_t>(a->m); }
size_t mxGetN(const mxArray *a) { return static_cast<size_t>(a->n); }
size_t mxGetNumberOfElements(const mxArray *a) { return static_cast<size_t>(a->m * a->n); }
mwSize mxGetNumberOfDimensions(const mxArray *a) { return a->dims.empty() ? 2 : static_cast<mwSize>(a->dims.size()); }

const mwSize *mxGetDimensions(const mxArray *a)
{
    // A matrix keeps no dimension list; the host makes one when asked.
    mxArray *w = const_cast<mxArray *>(a);
    // Filled on the first request and kept in the array, so the returned pointer outlives this
    // call. The two entries leave mxGetNumberOfDimensions at 2.
    if (w->dims.empty())
        w->dims = {a->m, a->n};
    return w->dims.data();
}

double *mxGetPr(const mxArray *a)
{
    // An empty array gives null too. For a sparse array the pointer leads to the stored elements
    // only, not to m * n values.
    if (!hasData(a) || a->re.empty())
        return nullptr;
    return const_cast<double *>(a->re.data());
}

double *mxGetPi(const mxArray *a)
{
    if (!hasData(a) || !a->complex || a->im.empty())
        return nullptr;
    return const_cast<double *>(a->im.data());
}

double mxGetScalar(const mxArray *a)
{
    const double *p = mxGetPr(a);
    return p ? p[0] : 0.0;
}

mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag)
{
    // Checked before the product is cast to size_t, where a negative value would become a huge
    // length.
    if (m < 0 || n < 0)
        return nullptr;
    mxArray *a = new mxArray_tag;
    a->m = m;
    a->n = n;
    a->complex = flag == mxCOMPLEX;
    a->re.assign(static_cast<size_t>(m * n), 0.0);
    if (a->complex)
        a->im.assign(static_cast<size_t>(m * n), 0.0);
    return adopt(a);
}

mxArray *mxCreateNumericArray(mwSize ndim, const mwSize *dims, mxClassID cls, mxComplexity flag)
{
    if (cls != mxDOUBLE_CLASS || ndim < 2)
        throw std::logic_error("the test host makes only double arrays of two or more dimensions");
    mwSize n = 1;
    // Dimensions after the first fold into n: {2, 3, 4} gives m = 2, n = 12 and 24 elements.
    for (mwSize i = 1; i < ndim; ++i)
        n *= dims[i];
    mxArray *a = mxCreateDoubleMatrix(dims[0], n, flag);
    if (a && ndim > 2)
        a->dims.assign(dims, dims + ndim);
    return a;
}

mxArray *mxDuplicateArray(const mxArray *a) { return adopt(new mxArray_tag(*a)); }
bool mxIsSparse(const mxArray *a) { return a->sparse; }
bool mxIsDouble(const mxArray *a) { return a->cls == mxDOUBLE_CLASS; }
bool mxIsComplex(const mxArray *a) { return a->complex; }
bool mxIsEmpty(const mxArray *a) { return a->m == 0 || a->n == 0; }
mxClassID mxGetClassID(const mxArray *a) { return a->cls; }
bool mxIsChar(const mxArray *a) { return a->cls == mxCHAR_CLASS; }
int mxGetString(const mxArray *a, char *buf, mwSize size)
{
    if (a->cls != mxCHAR_CLASS || size <= 0)
        return 1;
    // Leaves room for the terminator. "hello" with size 5 copies "hell" and returns 1; size 6
    // copies all five characters and returns 0.
    size_t n = a->text.size() < (size_t)size ? a->text.size() : (size_t)size - 1;
    a->text.copy(buf, n);
    buf[n] = '\0';
    return n < a->text.size();
}
mxChar *mxGetChars(const mxArray *a)
{
    return a->cls == mxCHAR_CLASS ? const_cast<mxChar *>(a->text.data()) : nullptr;
}
mwIndex *mxGetJc(const mxArray *a) { return a->sparse ? const_cast<mwIndex *>(a->jc.data()) : nullptr; }
mwIndex *mxGetIr(const mxArray *a) { return a->sparse ? const_cast<mwIndex *>(a->ir.data()) : nullptr; }

void mxDestroyArray(mxArray *a)
{
    if (!a)
        return;
    // Looks up the pointer value without reading through it, so an array already released is
    // reported here before any delete.
    if (!Live.count(a))
        throw std::logic_error("mxDestroyArray of an array the host does not hold");
    release(a);
}

// ---- host operations --------------------------------------------------------

int mexCallMATLAB(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[], const char *name)
{
    if (std::strcmp(name, "fft") != 0 || nrhs != 1 || nlhs != 1)
        throw std::logic_error("the test host offers only [X] = fft(x)");
    const mxArray *x = prhs[0];
    if (!hasData(x) || x->sparse)
        throw std::logic_error("fft of an array without full double data");
    // Must precede the increment, since a zero count marks the first call. Only the real part is
    // kept.
    if (hostFftCalls == 0)
        hostFftFirstArg = x->re;
    ++hostFftCalls;
    hostFftCols.push_back(x->n);
    switch (hostFftMode) {
    case FFT_FAIL:
        return 1;
    // Right sizes, but mxGetPr gives null, to exercise a module's check of the result.
    case FFT_NO_REAL: {
        mxArray *r = hostSizesOnly(x->m, x->n);
        plhs[0] = r;
        return 0;
    }
    case FFT_REAL_ONLY: {
        mxArray *r = dft(x);
        r->complex = false;
        r->im.clear();
        plhs[0] = r;
        return 0;
    }
    case FFT_OK:
        break;
    }
    plhs[0] = dft(x);
    return 0;
}

void mexErrMsgTxt(const char *text) { throw HostError{text}; }

void mexWarnMsgIdAndTxt(const char *id, const char *format, ...)
{
    // Whole, however long: a module's warning may name a long file.
    va_list ap, again;
    va_start(ap, format);
    // The measuring pass uses up ap, so the writing pass needs its own copy.
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    std::vector<char> buf(static_cast<size_t>(n < 0 ? 0 : n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, again);
    va_end(again);
    va_end(ap);
    // Recorded before the possible throw, so a warning turned into an error still reaches
    // HostCall::warnings.
    Warnings.push_back(HostWarning{id, buf.data()});
    if (hostErrorWarnings.count(id))
        throw HostError{buf.data()};
}

int mexPrintf(const char *format, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    hostPrinted += buf;
    return n;
}

// ---- test side --------------------------------------------------------------

mxArray *hostFull(mwSize m, mwSize n, const std::vector<double> &re, const std::vector<double> &im)
{
    // An empty im means a real array; otherwise both parts need m * n values.
    if (re.size() != static_cast<size_t>(m * n) || (!im.empty() && im.size() != re.size()))
        throw std::logic_error("hostFull: data length does not match the sizes");
    mxArray *a = new mxArray_tag;
    a->m = m;
    a->n = n;
    a->re = re;
    a->complex = !im.empty();
    a->im = im;
    return adopt(a);
}

mxArray *hostScalar(double v) { return hostFull(1, 1, {v}); }

mxArray *hostFullDims(const std::vector<mwSize> &dims, const std::vector<double> &re)
{
    mwSize n = 1;
    for (size_t i = 1; i < dims.size(); ++i)
        n *= dims[i];
    mxArray *a = hostFull(dims.at(0), n, re);
    a->dims = dims;
    return a;
}

mxArray *hostSparse(mwSize m, mwSize n, const std::vector<mwIndex> &jc, const std::vector<mwIndex> &ir,
                    const std::vector<double> &re, const std::vector<double> &im)
{
    // jc holds n + 1 column starts, the last being the number of stored elements. For n = 3, {0,
    // 2, 2, 3} puts two in the first column, none in the second and one in the third, so ir and re
    // need three entries. Row order and range are left to the caller.
    if (jc.size() != static_cast<size_t>(n + 1) || ir.size() != re.size() ||
        static_cast<size_t>(jc.back()) != re.size() || (!im.empty() && im.size() != re.size()))
        throw std::logic_error("hostSparse: inconsistent storage");
    mxArray *a = new mxArray_tag;
    a->m = m;
    a->n = n;
    a->sparse = true;
    a->jc = jc;
    a->ir = ir;
    a->re = re;
    a->complex = !im.empty();
    a->im = im;
    return adopt(a);
}

mxArray *hostOfClass(mxClassID cls, mwSize m, mwSize n)
{
    mxArray *a = new mxArray_tag;
    a->m = m;
    a->n = n;
    a->cls = cls;
    return adopt(a);
}

mxArray *hostString(const std::string &text)
{
    mxArray *a = new mxArray_tag;
    a->m = 1;
    // Taken from the string's own size, so an embedded NUL counts as a character.
    a->n = (mwSize)text.size();
    a->cls = mxCHAR_CLASS;
    a->nodata = true;
    a->text = text;
    return adopt(a);
}

mxArray *hostSizesOnly(mwSize m, mwSize n)
{
    mxArray *a = new mxArray_tag;
    a->m = m;
    a->n = n;
    a->nodata = true;
    return adopt(a);
}

HostCall hostCall(int nlhs, const std::vector<const mxArray *> &args)
{
    HostCall r;
    // Exactly max(nlhs, 1) slots on the heap, so a write past them is caught
    // by the address sanitizer.
    size_t slots = static_cast<size_t>(nlhs < 1 ? 1 : nlhs);
    mxArray **plhs = new mxArray *[slots];
    for (size_t i = 0; i < slots; ++i)
        plhs[i] = nullptr;
    // A copy, so a module that overwrites its argument slots does not alter the caller's list.
    std::vector<const mxArray *> prhs(args);
    MadeInCall.clear();
    Warnings.clear();
    InCall = true;
    try {
        mexFunction(nlhs, plhs, static_cast<int>(prhs.size()), prhs.data());
        r.ok = true;
    } catch (const HostError &e) {
        r.error = e.text;
    }
    InCall = false;
    // Done on success and failure alike.
    r.warnings.swap(Warnings);
    // After an error the slots are not read: results already made stay in MadeInCall, are counted
    // in leftOver and freed, and out stays empty.
    if (r.ok) {
        for (size_t i = 0; i < slots; ++i) {
            r.out.push_back(plhs[i]);
            // Keeps a result from being reclaimed below; it stays in Live. Erasing the null of an
            // unset slot does nothing.
            MadeInCall.erase(plhs[i]);
        }
    }
    // Like MATLAB: whatever else the call made is reclaimed at its end.
    r.leftOver = static_cast<int>(MadeInCall.size());
    // Walks a copy because release erases from MadeInCall, which would invalidate the loop's
    // iterator.
    for (mxArray *a : std::set<mxArray *>(MadeInCall))
        release(a);
    MadeInCall.clear();
    delete[] plhs;
    return r;
}

void hostReset()
{
    for (mxArray *a : std::set<mxArray *>(Live))
        delete a;
    Live.clear();
    MadeInCall.clear();
    hostFftMode = FFT_OK;
    // Zero also lets the next "fft" call record its argument in hostFftFirstArg again.
    hostFftCalls = 0;
    hostFftCols.clear();
    hostFftFirstArg.clear();
    hostPrinted.clear();
    hostErrorWarnings.clear();
}

// Counts arguments and results together: after a reset, a call with one argument and two distinct
// new results leaves 3.
int hostLiveArrays() { return static_cast<int>(Live.size()); }
