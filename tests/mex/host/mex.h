// SPDX-License-Identifier: MIT
// A small stand-in for the MATLAB extension host, for tests only. It offers
// the array and host operations the extension modules use over plain
// column-major buffers (real, complex with a separate imaginary block, sparse
// with column starts and row indices), an "fft" reachable by name through
// mexCallMATLAB (a direct DFT of each column), mexErrMsgTxt ending the
// call by an exception that the test-side wrapper hostCall catches, and
// mexWarnMsgIdAndTxt recorded for the test to read.
// Like GNU Octave it has no _700 names; the MEX layer (host_mex.h) supplies them.
#ifndef MEXHOST_H
#define MEXHOST_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

typedef int64_t mwSize;
typedef int64_t mwIndex;
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;
typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT32_CLASS
} mxClassID;

typedef char mxChar; // one byte, as in GNU Octave
typedef struct mxArray_tag mxArray;

extern "C" {
void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

size_t mxGetM(const mxArray *a);
size_t mxGetN(const mxArray *a);
size_t mxGetNumberOfElements(const mxArray *a);
mwSize mxGetNumberOfDimensions(const mxArray *a);
const mwSize *mxGetDimensions(const mxArray *a);
double *mxGetPr(const mxArray *a);
double *mxGetPi(const mxArray *a);
double mxGetScalar(const mxArray *a);
mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag);
mxArray *mxCreateNumericArray(mwSize ndim, const mwSize *dims, mxClassID cls, mxComplexity flag);
mxArray *mxDuplicateArray(const mxArray *a);
bool mxIsSparse(const mxArray *a);
bool mxIsDouble(const mxArray *a);
bool mxIsComplex(const mxArray *a);
bool mxIsEmpty(const mxArray *a);
bool mxIsChar(const mxArray *a);
int mxGetString(const mxArray *a, char *buf, mwSize size);
mxChar *mxGetChars(const mxArray *a);
mxClassID mxGetClassID(const mxArray *a);
mwIndex *mxGetJc(const mxArray *a);
mwIndex *mxGetIr(const mxArray *a);
void mxDestroyArray(mxArray *a);
int mexCallMATLAB(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[], const char *name);
[[noreturn]] void mexErrMsgTxt(const char *text);
#if defined(__GNUC__) || defined(__clang__)
int mexPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void mexWarnMsgIdAndTxt(const char *id, const char *format, ...) __attribute__((format(printf, 2, 3)));
#else
int mexPrintf(const char *format, ...);
void mexWarnMsgIdAndTxt(const char *id, const char *format, ...);
#endif
}

// ---- test side -------------------------------------------------------------

struct mxArray_tag {
    mwSize m = 0, n = 0;          // n: the product of every dimension after the first
    std::vector<mwSize> dims;     // every dimension; empty for an m x n matrix
    mxClassID cls = mxDOUBLE_CLASS;
    bool complex = false;
    bool sparse = false;
    bool nodata = false;      // sizes only: mxGetPr/mxGetPi give null
    std::vector<double> re, im;
    std::vector<mwIndex> ir, jc;
    std::string text;         // a character array's characters
};

// Array makers; every array lives until hostReset() (or mxDestroyArray).
mxArray *hostFull(mwSize m, mwSize n, const std::vector<double> &re,
                  const std::vector<double> &im = {});
mxArray *hostScalar(double v);
mxArray *hostFullDims(const std::vector<mwSize> &dims, const std::vector<double> &re); // N-dimensional
mxArray *hostSparse(mwSize m, mwSize n, const std::vector<mwIndex> &jc,
                    const std::vector<mwIndex> &ir, const std::vector<double> &re,
                    const std::vector<double> &im = {});
mxArray *hostOfClass(mxClassID cls, mwSize m, mwSize n);   // no readable data
mxArray *hostSizesOnly(mwSize m, mwSize n);                // double, no data
mxArray *hostString(const std::string &text);              // a 1 x N character array

// How the host's "fft" answers.
enum HostFftMode { FFT_OK, FFT_FAIL, FFT_REAL_ONLY, FFT_NO_REAL };
extern HostFftMode hostFftMode;
extern int hostFftCalls;                 // "fft" calls since hostReset()
extern std::vector<mwSize> hostFftCols;  // column count of each "fft" argument
extern std::vector<double> hostFftFirstArg; // data of the first "fft" argument

extern std::string hostPrinted;          // everything mexPrintf wrote

// One mexWarnMsgIdAndTxt: its identifier and its text.
struct HostWarning {
    std::string id, text;
};
// Identifiers whose warnings end the call as errors with their text, as
// after warning ("error", ID); empty after hostReset().
extern std::set<std::string> hostErrorWarnings;

// Outcome of one call of the module's mexFunction.
struct HostCall {
    bool ok = false;
    std::string error;                   // the mexErrMsgTxt text when !ok
    std::vector<HostWarning> warnings;   // the call's warnings, in order (also
                                         // one that ended it as an error)
    std::vector<mxArray *> out;          // max(nlhs, 1) result slots
    int leftOver = 0;                    // arrays made during the call, neither
                                         // results nor destroyed (host reclaims)
};
HostCall hostCall(int nlhs, const std::vector<const mxArray *> &args);

// Frees every array and clears the counters.
void hostReset();
int hostLiveArrays();

#endif
