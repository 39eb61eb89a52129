# SPDX-License-Identifier: MIT
"""What the functions over the modules share, as the Octave functions'
private helpers: their checks and messages, the signal's samples, the
spectrogram with its frame times, the mask, and arithmetic that gives
Octave's numbers bit for bit.

Octave's elementwise exp, log, log2, cos and power are the C library's;
NumPy's are its own vectorised ones, which differ in the last bit on about
a fifth of the values, so the results that must agree go through the math
module, which is the C library's. Octave's sum and mean add in order, NumPy's
pairwise: the sums here are running sums (cumsum), which add in order too.
"""
import inspect
import math
import os
import warnings

import numpy as np

from . import _instfreq_kernel

_CLASSES = {"f": "double", "c": "double", "b": "logical", "U": "char", "S": "char"}


def octave_shape(a):
    """The size Octave gives the array A: a 0-d one is 1 x 1, a 1-d one of n values n x 1."""
    if a.ndim == 0:
        return (1, 1)
    if a.ndim == 1:
        return (a.shape[0], 1)
    return a.shape


def _class(a):
    if a.dtype == np.float32:
        return "single"
    if a.dtype.kind in "iu":
        return a.dtype.name
    return _CLASSES.get(a.dtype.kind, a.dtype.name)


def _num(v):
    if np.iscomplexobj(v):
        v = complex(v)
        return "%s%s%si" % (_num(v.real), "+" if v.imag >= 0 or math.isnan(v.imag) else "-",
                            _num(abs(v.imag)))
    if isinstance(v, (bool, np.bool_)):
        return "true" if v else "false"
    v = float(v)
    if math.isnan(v):
        return "NaN"
    if math.isinf(v):
        return "Inf" if v > 0 else "-Inf"
    return "%.6g" % v


def shown(v):
    """V as a message quotes it: a few numbers or a text as they are
    (Octave's mat2str with 6 digits; a 1-d array as a row), anything else by
    its size and class."""
    if isinstance(v, str):
        return '"%s"' % v
    if v is None:
        return "None"
    try:
        a = np.asarray(v)
    except Exception:
        return "a %s" % type(v).__name__
    if a.dtype.kind in "biufc" and 0 < a.size <= 4 and a.ndim <= 2:
        if a.ndim == 0:
            return _num(a[()])
        rows = [a] if a.ndim == 1 else list(a)
        if a.size == 1:
            return _num(a.flat[0])
        return "[" + ";".join(" ".join(_num(x) for x in r) for r in rows) + "]"
    if a.dtype.kind in "biufcUS":
        return "a %s %s" % ("x".join(str(n) for n in octave_shape(a)), _class(a))
    return "a %s" % type(v).__name__


def fail(kind, caller, text, *args):
    """Raise KIND (ValueError or TypeError) with CALLER: TEXT % ARGS."""
    raise kind(("%s: " + text) % ((caller,) + args))


def stacklevel():
    """The warnings.warn stack level of the first caller outside this package."""
    level = 1
    frame = inspect.currentframe().f_back
    here = os.path.dirname(os.path.abspath(__file__))
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == here:
        frame = frame.f_back
        level += 1
    return level


def warn(ident, text):
    """The Octave warning IDENT with its message TEXT, as the modules warn:
    warnings.warn of "IDENT: TEXT"."""
    warnings.warn("%s: %s" % (ident, text), UserWarning, stacklevel=stacklevel())


def options(caller, names, given):
    """The keyword options GIVEN that are not among the function's own
    (NAMES): a name that is one of them in another case stands for it, as
    Octave reads option names in any case; any other is refused."""
    out = {}
    for name, value in given.items():
        if name.lower() not in names:
            raise TypeError("%s: unknown option '%s'" % (caller, name))
        out[name.lower()] = value
    return out


def check_start(caller, start):
    if not (isinstance(start, str) and start.upper() in ("A", "C")):
        fail(ValueError, caller, '"start" must be "A" or "C"')
    return start.upper()


def as_array(v):
    """V as an array, or None for a text, None or what NumPy cannot take."""
    if isinstance(v, (str, bytes)) or v is None:
        return None
    try:
        return np.asarray(v)
    except Exception:
        return None


def numeric(v, real=True):
    """V as an array when Octave's isnumeric (and, with REAL, isreal) holds
    for it: integers and floats, not booleans, texts or objects; None
    otherwise."""
    a = as_array(v)
    if a is None or a.dtype.kind not in ("iuf" if real else "iufc"):
        return None
    return a


def scalar(v, real=True):
    """V as a float when it is one number as Octave's isnumeric, isscalar
    (and isreal) take it; None otherwise."""
    a = numeric(v, real)
    if a is None or a.size != 1:
        return None
    return a.reshape(()).item() if not real else float(a.reshape(()))


def flag(v):
    """V as a bool when it is true or false, 1 or 0 (Octave's logical or
    numeric scalar 0 or 1); None otherwise."""
    a = as_array(v)
    if a is None or a.dtype.kind not in "biuf" or a.size != 1:
        return None
    x = float(a.reshape(()))
    if x not in (0.0, 1.0):
        return None
    return x == 1.0


def check_whole(caller, name, v, lo, hi, unit):
    """V, the argument or option NAME of CALLER, as an int: a whole number
    from LO to HI (HI may be inf), counted in UNIT ("" for a plain count)."""
    x = scalar(v)
    if x is not None and lo <= x <= hi:
        if math.isinf(x):
            return x                       # hi is inf, and so is V
        if x == math.floor(x):
            return int(x)
    unit = " of " + unit if unit else ""
    rng = "at least %d" % lo if math.isinf(hi) else "from %d to %d" % (lo, hi)
    kind = ValueError if numeric(v) is not None else TypeError
    fail(kind, caller, "%s must be a whole number%s, %s (it is %s)", name, unit, rng, shown(v))


def oround(x):
    """Octave's round: halves away from zero (NumPy's round halves to even)."""
    x = np.asarray(x, dtype=np.float64)
    r = np.trunc(x)
    return r + np.where(np.abs(x - r) >= 0.5, np.sign(x), 0.0)


def libm(f, x):
    """The C library's function F (math.exp, math.log, ...) of every element of X."""
    x = np.asarray(x, dtype=np.float64)
    if x.size == 0:
        return np.zeros(x.shape)
    with np.errstate(all="ignore"):           # NaN in, NaN out, without a word
        return np.frompyfunc(f, 1, 1)(x).astype(np.float64)


def _log(v):
    # Octave's log of 0 is -Inf, of a negative number complex; callers pass neither.
    return math.log(v) if v > 0 else (-math.inf if v == 0 else math.nan)


def _log2(v):
    return math.log2(v) if v > 0 else (-math.inf if v == 0 else math.nan)


def log(x):
    return libm(_log, x)


def log2(x):
    return libm(_log2, x)


def exp(x):
    return libm(math.exp, x)


def cos(x):
    return libm(math.cos, x)


def osum(x, axis=None):
    """Octave's sum: the elements added in order (along AXIS of an array;
    all of them, flattened in Octave's column order, without)."""
    x = np.asarray(x, dtype=np.float64)
    if axis is None:
        x = x.reshape(-1, order="F")
        return float(np.cumsum(x)[-1]) if x.size else 0.0
    if x.shape[axis] == 0:
        return np.zeros(np.delete(x.shape, axis))
    return np.take(np.cumsum(x, axis=axis), -1, axis=axis)


def omax(x, axis=0):
    """Octave's max (X, [], AXIS + 1): NaN ignored unless all are NaN; an
    empty dimension gives an empty result."""
    x = np.asarray(x, dtype=np.float64)
    if x.shape[axis] == 0:
        return np.zeros(np.delete(x.shape, axis))
    return np.fmax.reduce(x, axis=axis)


# The signal's samples.

def _scaled(x):
    """Samples as doubles, integers scaled as audioread scales them."""
    k = x.dtype.kind
    if x.dtype == np.float64:
        return x
    if k == "f":
        return x.astype(np.float64)
    if k == "u":
        half = float(np.iinfo(x.dtype).max) / 2 + 0.5    # 128 for uint8
        return (x.astype(np.float64) - half) / half
    return x.astype(np.float64) / -float(np.iinfo(x.dtype).min)    # 2^(bits-1)


def _mean_columns(x):
    """Octave's mean (x, 2): the columns added in order from 0, divided by their count."""
    acc = np.zeros(x.shape[0])
    for j in range(x.shape[1]):
        acc = acc + _scaled(x[:, j])
    return acc / x.shape[1]


def samples_of(caller, x, sr, channel, how, call):
    """(n, pick): the number of samples of the signal X at rate SR, and a
    function that gives the samples of a slice of rows of the chosen channel
    (CHANNEL: None, a column number from 1, or "mix" for the mean of the
    columns) as one float64 vector, integers scaled as audioread scales
    them. CALLER names CHANNEL HOW in its messages; its call form is CALL.
    SR is checked first: f (SR, x) is a common slip."""
    s = scalar(sr)
    if s is None or not (math.isfinite(s) and s > 0):
        kind = ValueError if numeric(sr) is not None else TypeError
        fail(kind, caller, "SR must be the sample rate in Hz, one finite number above 0 (it is %s; the call is %s)",
             shown(sr), call)
    a = numeric(x, real=False)
    if a is None or a.ndim > 2:
        fail(TypeError, caller, "X must be numeric samples: a vector, or a matrix with one channel per column")
    if a.dtype.kind == "c":
        fail(TypeError, caller, "X must be real samples, not complex ones")
    n, c = octave_shape(a)
    if n > 1 and c > n:
        fail(ValueError, caller,
             "X looks transposed: %d rows of %d samples; channels are columns, as audioread gives them: pass x.'",
             n, c)
    if a.ndim < 2 or (a.size >= 1 and (n == 1 or c == 1)):
        a = a.reshape((-1, 1), order="F")
        n, c = a.shape
    elif c == 0:
        a = a.reshape((n, 1))                 # no samples
    if channel is None:
        if c > 1:
            fail(ValueError, caller, 'X has %d channels (columns): choose one, or "mix" for their mean, with %s',
                 c, how)
        return n, lambda r: _scaled(a[r, 0])
    if isinstance(channel, str) and channel.lower() == "mix":
        if c > 1:
            return n, lambda r: _mean_columns(a[r, :])
        return n, lambda r: _scaled(a[r, 0])
    ch = scalar(channel)
    if ch is None or ch != math.floor(ch) or not 1 <= ch <= c:
        fail(ValueError, caller, '%s must be a column number from 1 to %d, or "mix"', how, c)
    ch = int(ch) - 1
    return n, lambda r: _scaled(a[r, ch])


# The spectrogram.

def fft_group(w):
    """instfreq_kernel's frames per fft call for window W: blocks of whole
    groups of them give the very frames of one call over the whole signal."""
    return max(1, (2 ** 23) // (48 * w))


def block_frames(w, k):
    """Frames per block for window W and K bins: I and S of a block take 16 MB."""
    group = fft_group(w)
    return group * max(1, (2 ** 24) // (24 * k * group))


def frame_times(f, h, w, sr):
    return (np.arange(f, dtype=np.float64) * h + w / 2) / sr


def nan_hits(bad, w, h, f0, f1, hit):
    """Mark in HIT the frames F0 to F1 - 1 (from 0) that hold the samples BAD
    (from 0): frame f covers samples f * H to f * H + W - 1."""
    first = np.maximum(np.ceil((bad + 1 - w) / h), f0).astype(np.int64)
    last = np.minimum(bad // h, f1 - 1).astype(np.int64)
    for a, b in zip(first, last):
        if a <= b:
            hit[a:b + 1] = True


def frames_of(caller, x, w, h, sr, k, names, lost):
    """(I, S, t): the spectrogram of the float64 vector X by
    instfreq_kernel and each frame's centre time; W, H and K, which CALLER
    calls NAMES, are checked first. Frames holding NaN or Inf samples are
    told by the warning midikit:nan_samples, LOST what becomes of them."""
    w = check_whole(caller, names[0], w, 1, math.inf, "samples")
    h = check_whole(caller, names[1], h, 1, math.inf, "samples")
    k = check_whole(caller, names[2], k, 0, w, "bins")
    if x.shape[0] < w:
        fail(ValueError, caller, "X has %d samples, fewer than one window (%d)", x.shape[0], w)
    i, s = _instfreq_kernel.call(x, w, w, h, sr, k, nout=2)
    f = i.shape[1]
    t = frame_times(f, h, w, sr)
    # A frame holding a NaN or Inf sample has a NaN transform in every bin:
    # one row of S tells whether to look for the samples.
    suspect = not np.all(np.isfinite(s[0])) if k > 0 else not np.all(np.isfinite(x))
    if suspect:
        hit = np.zeros(f, dtype=bool)
        nan_hits(np.flatnonzero(~np.isfinite(x)), w, h, 0, f, hit)
        nan_frames_warning(caller, hit, t, lost)
    return i, s, t


def nan_frames_warning(caller, hit, t, lost):
    """The warning midikit:nan_samples for the frames marked in HIT (frame times T)."""
    if not hit.any():
        return
    n = int(np.count_nonzero(hit))
    d = np.diff(np.concatenate(([0], hit.astype(np.int8), [0])))
    on = np.flatnonzero(d == 1)
    off = np.flatnonzero(d == -1) - 1
    parts = ["%.2f s" % t[a] if a == b else "%.2f to %.2f s" % (t[a], t[b])
             for a, b in zip(on[:5], off[:5])]
    where = "at " + ", ".join(parts)
    if len(on) > 5:
        where = "%s and %d more stretches" % (where, len(on) - 5)
    warn("midikit:nan_samples", "%s: %d %s (%s) hold NaN or Inf samples: %s"
         % (caller, n, "frame" if n == 1 else "frames", where, lost))


def mask_rule(i, a):
    """chroma_mask's rule without its checks."""
    relative = 0.01        # of the strongest bin of the frame
    floor = 1e-4           # silence
    band = (50, 5000)      # Hz
    return (a >= relative * omax(a, 0)) & (a > floor) & (i > band[0]) & (i < band[1])
