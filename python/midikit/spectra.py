# SPDX-License-Identifier: MIT
"""The spectrogram, the mask and the chromagram of a signal, as the Octave
functions instfreq_spectrogram, chroma_mask and audio_chromagram."""
from __future__ import annotations

import math
from typing import Optional, Tuple, Union

import numpy as np
from numpy.typing import ArrayLike

from . import _chroma_kernel, _instfreq_kernel
from ._shared import (block_frames, check_start, check_whole, cos, fail, flag, frame_times, frames_of,
                      log, log2, mask_rule, nan_frames_warning, nan_hits, numeric, octave_shape, omax,
                      options, oround, osum, samples_of, scalar, shown)

__all__ = ["instfreq_spectrogram", "chroma_mask", "audio_chromagram"]


def _nout(caller, nout, most):
    if isinstance(nout, (bool, np.bool_)) or not isinstance(nout, (int, np.integer)) or not 1 <= nout <= most:
        raise ValueError("%s: nout must be a whole number from 1 to %d (it is %s)" % (caller, most, shown(nout)))
    return int(nout)


def _magnitude(s):
    # hypot is the C library's, as Octave's abs of a complex number;
    # NumPy's abs of complex128 differs from it in the last bit.
    return np.hypot(s.real, s.imag)


def _column_order(a, keep):
    """a[keep] in Octave's order: down the columns."""
    return a.T[keep.T]


def instfreq_spectrogram(x: ArrayLike, W: int, H: int, SR: float, K: Optional[int] = None,
                         channel: Union[int, str, None] = None, *,
                         nout: int = 1) -> Union[np.ndarray, Tuple[np.ndarray, ...]]:
    """Instantaneous-frequency spectrogram of a signal, with frame times and bin frequencies.

    ``x`` is the signal: a vector, or a matrix with one channel per column
    (as ``scipy.io.wavfile.read`` and ``audioread`` return it), of which
    ``channel`` (a column number from 1, or "mix" for the mean of the
    columns) is analysed. A matrix with more than one column and no
    ``channel`` is refused: it is never read as one long signal; nor is a
    matrix with more columns than rows, which is a signal transposed (pass
    ``x.T``). Integer samples are scaled as ``audioread`` scales them:
    int8, int16, int32 and int64 divided by 2**(bits-1) (an int16 sample of
    16384 is 0.5), uint8 as ``(x - 128) / 128`` (the other unsigned types
    likewise about their middle); float32 samples are taken as their values.

    The transform is FFTW's where the package was built with it
    (``midikit.TRANSFORM == "fftw"``), as Octave's: ``I`` and ``S`` are then
    Octave's bit for bit. Built without FFTW it is ``numpy.fft.fft``
    (``TRANSFORM == "numpy.fft"``), and they agree with Octave's to within
    about 1e-12 of ``max(abs(S))``.

    Parameters
    ----------
    x : array_like, shape (n,) or (n, channels)
        The samples, numeric and real.
    W : int
        The window and transform length in samples, at least 1.
    H : int
        The hop in samples, at least 1.
    SR : float
        The sample rate in Hz, finite and above 0.
    K : int, optional
        The number of bins wanted from 0 Hz up, from 0 to ``W`` (default
        ``W // 2 + 1``, every bin up to ``SR / 2``; None also means the
        default).
    channel : int or "mix", optional
        The column of ``x`` to analyse, counted from 1 as in Octave, or
        "mix" for the mean of the columns.
    nout : int, optional
        How many of the results to return (1 to 4, default 1: ``I`` alone),
        as Octave's ``[I, S, t, f] = ...`` asks for them.

    Returns
    -------
    I : ndarray of float64, shape (K, F)
        The instantaneous frequency of each bin in each frame in Hz (0 where
        there is no estimate), from ``instfreq_kernel(x, W, W, H, SR, K)``.
    S : ndarray of complex128, shape (K, F)
        The windowed spectrum.
    t : ndarray of float64, shape (F,)
        The time of each frame's centre in seconds,
        ``(arange(F) * H + W / 2) / SR`` (Octave's 1 x F row).
    f : ndarray of float64, shape (K,)
        The centre frequency of each bin in Hz, ``arange(K) * SR / W``
        (Octave's K x 1 column).

    With nout above 1 the results come as a tuple of the first nout.

    Raises
    ------
    TypeError
        For samples that are not numeric or are complex, a sample rate or
        size that is not a number.
    ValueError
        For a sample rate, window, hop or bin count out of range, a signal
        shorter than one window, one that looks transposed, several
        channels without ``channel``, a ``channel`` out of range.

    Warns
    -----
    UserWarning
        "midikit:nan_samples: ..." when samples are NaN or Inf: ``I`` and
        ``S`` are NaN in every frame that holds one; the message says how
        many frames and at what times (``warnings.filterwarnings("ignore",
        "midikit:nan_samples")`` silences it).

    Notes
    -----
    Memory: ``I`` and ``S`` take 24 bytes per frame and bin (8 for ``I``, 16
    for ``S``). An hour of 44.1 kHz audio with ``W`` = 2048, ``H`` = 256 and
    every bin (``K`` = 1025) has 620149 frames: 15.3 GB (five minutes: 1.27
    GB). For long recordings ask for fewer bins or a larger hop, or cut the
    signal into pieces that start at multiples of ``H`` and overlap by
    ``W - H`` samples, which give exactly the frames of one call;
    ``audio_chromagram`` works so, in blocks.

    See Also
    --------
    instfreq_kernel, audio_chromagram, pitch_track

    Examples
    --------
    >>> SR = 8000
    >>> x = np.sin(2 * np.pi * 1000 * np.arange(8000) / SR)
    >>> I, S, t, f = midikit.instfreq_spectrogram(x, 256, 128, SR, nout=4)
    >>> I.shape, t[:2], f[[0, 1, -1]]
    ((129, 61), array([0.016, 0.032]), array([   0.  ,   31.25, 4000.  ]))
    >>> k = np.argmax(np.abs(S[:, 9]))
    >>> round(I[k, 9])
    1000
    """
    me = "instfreq_spectrogram"
    nout = _nout(me, nout, 4)
    n, pick = samples_of(me, x, SR, channel, "CHANNEL", "instfreq_spectrogram (x, W, H, SR, ...)")
    W = check_whole(me, "W", W, 1, math.inf, "samples")
    SR = float(np.asarray(SR).reshape(()))
    if K is None or (numeric(K) is not None and np.asarray(K).size == 0):
        K = W // 2 + 1
    I, S, t = frames_of(me, pick(slice(0, n)), W, H, SR, K, ("W", "H", "K"), "their I and S are NaN")
    if nout == 1:
        return I
    K = I.shape[0]
    f = np.arange(K, dtype=np.float64) * SR / W
    return (I, S, t, f)[:nout]


def chroma_mask(I: ArrayLike, A: ArrayLike) -> np.ndarray:
    """Mask of the spectrogram bins that carry the partials of notes, for a chromagram.

    ``I`` (K x F, Hz) and ``A`` (K x F, magnitudes ``abs(S)``) are an
    instantaneous-frequency spectrogram, in this order: ``I`` the
    frequencies as ``instfreq_kernel`` gives them (0 for no estimate;
    estimates far from any partial may be negative or above ``SR / 2``),
    ``A`` real magnitudes, never negative, of the same size. ``keep`` is
    True for a bin whose magnitude is at least 1/100 (-40 dB) of the
    strongest bin of its own frame and above an absolute floor for silence
    (1e-4, -80 dB below a full-scale sinusoid), and whose frequency lies
    between 50 Hz and 5 kHz. ``I * keep`` is what ``audio_chromagram`` gives
    ``chroma_kernel``: without the mask, the leakage and noise bins that
    nearly every bin of real audio is pull the tuning estimate away.

    Arguments swapped, ``chroma_mask(A, I)``, would keep nothing; such a
    call is refused when it shows: when ``A`` holds a negative value (the
    frequency estimates of real audio nearly always include some), or when
    no value of ``I`` reaches 50 Hz while ``A`` holds values of 50 and more:
    frequencies, not magnitudes, which stay below 2 for samples within -1 to
    1. A call in the right order is never refused for its values: magnitudes
    are never negative, and an ``I`` wholly below 50 Hz keeps nothing
    anyway. A complex ``A`` (the spectrum itself) is refused too: pass
    ``abs(S)``.

    Parameters
    ----------
    I : array_like, shape (K, F)
        Frequencies in Hz, real; bins in rows, frames in columns (a 1-d
        array is one frame).
    A : array_like, shape (K, F)
        Magnitudes, real, never negative, of the same shape.

    Returns
    -------
    keep : ndarray of bool, shape of ``I``

    Raises
    ------
    TypeError
        For arguments that are not numeric arrays of at most two
        dimensions, a complex ``A`` or ``I``.
    ValueError
        For shapes that differ, and for arguments that look swapped.

    See Also
    --------
    audio_chromagram, chroma_kernel

    Examples
    --------
    >>> I = [[100, 40], [200, 300], [6000, 400]]
    >>> A = [[1, 1], [0.005, 0.02], [1, 0.00005]]
    >>> midikit.chroma_mask(I, A)
    array([[ True, False],
           [False,  True],
           [False, False]])
    """
    me = "chroma_mask"
    i = numeric(I, real=False)
    a = numeric(A, real=False)
    if i is None or a is None or i.ndim > 2 or a.ndim > 2:
        fail(TypeError, me, "I and A must be numeric matrices, bins in rows and frames in columns")
    si, sa = octave_shape(i), octave_shape(a)
    if si != sa:
        fail(ValueError, me, "I and A must have the same size: I is %dx%d, A is %dx%d", *(si + sa))
    if a.dtype.kind == "c":
        fail(TypeError, me, "A must be real magnitudes: pass abs (S)")
    if i.dtype.kind == "c":
        fail(TypeError, me, "I must be real frequencies in Hz")
    i = i.astype(np.float64, copy=False)
    a = a.astype(np.float64, copy=False)
    if a.size:
        if np.nanmin(a) < 0 if not np.all(np.isnan(a)) else False:
            fail(ValueError, me, "A holds negative values, which magnitudes never are: are I and A swapped? "
                 "The call is chroma_mask (I, A), frequencies first")
        if _omax_all(i) < 50 and _omax_all(a) >= 50:
            fail(ValueError, me, "I holds no frequency of 50 Hz or more and A values of 50 and more: are I "
                 "and A swapped? The call is chroma_mask (I, A), frequencies first")
    return mask_rule(i, a)


def _omax_all(a):
    # Octave's max (a(:)): NaN only when every value is.
    return float(np.fmax.reduce(a.reshape(-1)))


# audio_chromagram.

_CHROMA_OPTIONS = ("window", "hop", "mask", "start", "normalize", "offset", "channel", "partials")
_current = []


def _current_kernel():
    """True when chroma_kernel has the current interface (an offset in and out)."""
    if not _current:
        try:
            _chroma_kernel.call(440.0, 1.0, 12.0, nout=2)
            _current.append(True)
        except ValueError:
            _current.append(False)
    return _current[0]


def _check_flag(caller, name, v):
    b = flag(v)
    if b is None:
        fail(ValueError, caller, '"%s" must be true or false (it is %s)', name, shown(v))
    return b


def deviation_cells(f):
    """The histogram of tuning deviations that the current chroma_kernel
    builds from the frequency estimates F for 12 bins: 101 cells, cell k
    counting the deviations d of the chroma positions from the nearest whole
    class with (k - 50.5) / 100 <= d < (k - 49.5) / 100. Histograms of the
    blocks of a signal, added, give the offset of the whole signal. The
    same operations as the kernel's; an estimate within rounding of a cell
    edge, where another library's logarithm might tip it, is given to the
    kernel alone, which tells its cell through its offset."""
    x = 12 * (log(f * 0.03636363636363636) / 0.6931471805599453)
    ok = np.isfinite(x)                # the kernel counts no other position
    if not ok.all():
        x, f = x[ok], f[ok]
    # x + 0.5 is exact from x = 0.5 up, so d lies in [-0.5, 0.5]: the
    # kernel's clamp to the cells never acts.
    d = x - np.floor(0.5 + x)
    v = d * 100 + 50.5
    cell = np.floor(v)
    r = v - cell
    near = (r < 1e-6) | (r > 1 - 1e-6) | (np.abs(d) > 0.5 - 1e-8)
    for j in np.flatnonzero(near):
        _, o = _chroma_kernel.call(float(f[j]), 1.0, 12.0, nout=2)
        cell[j] = oround((float(o[0, 0]) + 0.5) * 100)
    return np.bincount(cell.astype(np.int64), minlength=101).astype(np.float64)


def partial_weights(I, A, strength):
    """The weights A of the bins that carry an estimate in I (20 Hz or
    more, finite) down-weighted where they lie on the 3rd, 5th, 6th or 7th
    partial of a lower peak of their own frame (the 2nd and 4th fold into
    the peak's own class; higher ones changed the chroma little in
    measurement): for the share r of the lower peak in the two (its cell's
    weight over the sum of both cells'), a bin keeps 1 - STRENGTH * r of its
    weight, at least 0. Cells of a quarter semitone, the lower one read with
    its two neighbours, so that rounding and slightly stretched partials
    still meet. Frame by frame: a block of frames gets the weights of a
    whole spectrogram, bit for bit."""
    K, F = I.shape
    i = I.reshape(-1, order="F")
    a = A.reshape(-1, order="F").copy()
    idx = np.flatnonzero((i >= 20) & np.isfinite(i))     # down the columns, as Octave's find
    c = idx // K
    q = oround(48 * log2(i[idx] / 20)).astype(np.int64)   # cells from 0
    Q = int(q.max()) + 1 if q.size else 1
    # bincount adds in order, as Octave's accumarray does.
    P = np.bincount(q + c * Q, weights=a[idx], minlength=Q * F).reshape((Q, F), order="F")
    z = np.zeros((1, F))
    Pm = np.fmax(P, np.fmax(np.concatenate([z, P[:-1]]), np.concatenate([P[1:], z])))
    own = P[q, c]
    r = np.zeros(q.size)
    for k in (3, 5, 6, 7):
        d = int(oround(48 * math.log2(k)))
        ok = np.flatnonzero(q >= d)
        low = Pm[q[ok] - d, c[ok]]
        with np.errstate(invalid="ignore", divide="ignore"):
            r[ok] = np.fmax(r[ok], low / (low + own[ok]))
    a[idx] = a[idx] * np.fmax(0, 1 - strength * r)
    return a.reshape((K, F), order="F")


def _fullest(h):
    """The offset chroma_kernel reads from histogram H: the first fullest cell."""
    return int(np.argmax(h)) / 100 - 0.5


def _ratio(s, n):
    return 0.0 if n == 0 else s / n


def _cos_sum(prev, p, c):
    """Octave's sum ([prev; cos(2 * pi * (p - c))]): PREV None for none."""
    terms = cos(2 * math.pi * (p - c))
    if prev is not None:
        terms = np.concatenate(([prev], terms))
    return osum(terms)


def _estimates(i, masked, keep):
    """The entries of I that carry an estimate (KEEP when masked), down the columns."""
    if masked:
        return _column_order(i, keep)        # all inside the band: positive and finite
    f = i.T[i.T != 0]
    return f[(f > 0) & np.isfinite(f)]


def _agreement(f, offset, positions=False):
    """The confidence: the mean of cos (2 pi (d - offset)) over the
    estimates F (their positions 12 log2 (f / 27.5) with POSITIONS)."""
    if math.isnan(offset):
        return math.nan
    if f.size == 0:
        return 0.0
    p = f if positions else 12 * log2(f / 27.5)
    return osum(cos(2 * math.pi * (p - offset))) / p.size


def _whole(me, x, W, hop, masked, given, SR, want, partials):
    """The whole signal in one spectrogram: for the earlier interface of
    chroma_kernel, which estimates its own offset in every call and takes
    none, so that blocks could not share one."""
    I, S, t = frames_of(me, x, W, hop, SR, W // 2 + 1, ('"window"', '"hop"', "K"), "they are left empty")
    A = _magnitude(S)
    del S
    keep = None
    if masked:
        keep = mask_rule(I, A)
        I[~keep] = 0                      # the kernel ignores zeros
    if partials > 0:
        A = partial_weights(I, A, partials)
    offset = math.nan
    try:
        if given is None:
            C, o = _chroma_kernel.call(I, A, 12.0, nout=2)
        else:
            C, o = _chroma_kernel.call(I, A, 12.0, given, nout=2)
        offset = float(o.reshape(-1)[0])
    except ValueError as err:
        if not ("Exactly one output required" in str(err) or "Wrong number of inputs" in str(err)):
            raise
        if given is not None:
            raise ValueError('audio_chromagram: the chroma_kernel of this build (the earlier interface) takes '
                             'no "offset"') from None
        C = _chroma_kernel.call(I, A, 12.0)
    confidence = _agreement(_estimates(I, masked, keep), offset) if want else None
    return C, offset, t, confidence


def _block(pick, b, per, F, W, H, SR, K, masked, partials, hit=None):
    """The masked spectrogram of block B (from 0): I with the dropped bins
    at 0, the weights A and the estimates f; frames holding NaN or Inf
    samples marked in HIT."""
    f0 = b * per
    f1 = min((b + 1) * per, F)
    s0 = f0 * H
    xb = pick(slice(s0, (f1 - 1) * H + W))
    I, S = _instfreq_kernel.call(xb, W, W, H, SR, K, nout=2)
    if hit is not None and not np.all(np.isfinite(S[0])):
        nan_hits(np.flatnonzero(~np.isfinite(xb)) + s0, W, H, f0, f1, hit)
    A = _magnitude(S)
    del S
    keep = None
    if masked:
        keep = mask_rule(I, A)
        I[~keep] = 0
    if partials > 0:
        A = partial_weights(I, A, partials)
    return I, A, _estimates(I, masked, keep)


def _blockwise(me, pick, L, W, hop, masked, given, SR, want, partials):
    """The signal in blocks of frames, so that memory does not grow with its
    length. Block b's samples start at a multiple of the hop and overlap the
    next block's by W - H: instfreq_kernel gives exactly the frames of one
    call, and blocks of whole fft groups hand fft the very matrices of the
    whole call.

    The offset is that of the whole signal: the deviation histograms of the
    blocks are added. Each block is folded at once with the offset of the
    histogram so far; a second pass refolds the blocks whose offset was not
    the final one. The confidence is a sum over the estimates in their
    order: their positions are kept up to KEPT of them; beyond, the sums
    for the four fullest cells then are carried on, and only if the offset
    ends elsewhere does the second pass go over every block."""
    H = check_whole(me, '"hop"', hop, 1, math.inf, "samples")
    K = W // 2 + 1
    if L < W:
        fail(ValueError, me, "X has %d samples, fewer than one window (%d)", L, W)
    F = (L - W) // H + 1
    t = frame_times(F, H, W, SR)
    per = block_frames(W, K)
    nb = -(-F // per)
    C = np.zeros((12, F), order="F")
    hit = np.zeros(F, dtype=bool)
    alone = nb == 1 and given is None      # the kernel estimates from the whole signal itself
    hist = np.zeros(101)
    used = np.zeros(nb)                    # the offset each block was folded with
    KEPT = 2 ** 20
    kept = []
    nkept = 0
    cand = None                            # offsets whose confidence sums are carried
    sums = None
    n = 0                                  # the estimates the confidence averages
    offset = math.nan
    for b in range(nb):
        I, A, f = _block(pick, b, per, F, W, H, SR, K, masked, partials, hit)
        cols = slice(b * per, min((b + 1) * per, F))
        if alone:
            C[:, :F], o = _chroma_kernel.call(I, A, 12.0, nout=2)
            offset = float(o.reshape(-1)[0])
            used[b] = offset
        else:
            if given is not None:
                used[b] = given
            else:
                hist += deviation_cells(f)
                used[b] = _fullest(hist)
            C[:, cols] = _chroma_kernel.call(I, A, 12.0, float(used[b]))
        del I, A
        if want:
            p = 12 * log2(f / 27.5)
            n += p.size
            if given is not None:
                sums = _cos_sum(sums, p, given)
            elif cand is None:
                kept.append(p)
                nkept += p.size
                if nkept > KEPT and b < nb - 1:
                    order = np.argsort(-hist, kind="stable")
                    cand = np.sort(order[:4]) / 100 - 0.5
                    P = np.concatenate(kept)
                    kept = []
                    sums = np.array([_cos_sum(None, P, c) for c in cand])
                    del P
            else:
                for j in range(cand.size):
                    sums[j] = _cos_sum(sums[j], p, cand[j])
    if given is not None:
        offset = given
    elif not alone:
        offset = _fullest(hist)
    redo = [b for b in range(nb) if used[b] != offset]
    confidence = None
    if want:
        if given is not None:
            confidence = _ratio(0.0 if sums is None else sums, n)
        elif cand is None:
            confidence = _agreement(np.concatenate(kept) if kept else np.zeros(0), offset, True)
        elif np.any(cand == offset):
            confidence = _ratio(float(sums[cand == offset][0]), n)
        else:
            redo = list(range(nb))
    sums = None
    for b in redo:
        I, A, f = _block(pick, b, per, F, W, H, SR, K, masked, partials)
        if used[b] != offset:
            C[:, b * per:min((b + 1) * per, F)] = _chroma_kernel.call(I, A, 12.0, float(offset))
        del I, A
        if want and confidence is None:
            sums = _cos_sum(sums, 12 * log2(f / 27.5), offset)
            if b == nb - 1:
                confidence = _ratio(sums, n)
    nan_frames_warning(me, hit, t, "they are left empty")
    return C, offset, t, confidence


def audio_chromagram(x: ArrayLike, SR: float, *, window: int = 2048, hop: int = 256, mask: bool = True,
                     start: str = "A", normalize: bool = False, offset: Optional[float] = None,
                     channel: Union[int, str, None] = None, partials: float = 0, nout: int = 1,
                     **unknown) -> Union[np.ndarray, Tuple[np.ndarray, float, np.ndarray, float]]:
    """Chromagram of an audio signal: twelve pitch classes per frame, the tuning offset and frame times.

    ``x`` is the signal (a vector, or one channel per column with the
    ``channel`` option), ``SR`` its sample rate in Hz. Integer samples are
    scaled as ``audioread`` scales them (int8 to int64 divided by
    2**(bits-1), uint8 as ``(x - 128) / 128``) and float32 ones taken as
    their values, so that the mask's floor for silence means the same for
    every type. The signal's instantaneous-frequency spectrogram
    (``instfreq_spectrogram``) is masked with ``chroma_mask``, which keeps
    the bins within 40 dB of the strongest of their frame, above silence
    and between 50 Hz and 5 kHz, and folded into pitch classes by
    ``chroma_kernel``, whose tuning estimate then reads the partials of the
    notes rather than leakage and noise.

    Parameters
    ----------
    x : array_like, shape (n,) or (n, channels)
        The samples, numeric and real.
    SR : float
        The sample rate in Hz, finite and above 0.
    window : int, optional
        Window and transform length in samples (default 2048).
    hop : int, optional
        Hop in samples (default 256).
    mask : bool, optional
        True (default) to mask as above, False to give the kernel every bin.
    start : {"A", "C"}, optional
        "A" (default): row 0 is A, as ``chroma_kernel`` orders them (A, A#,
        B, C, ..., G#); "C": row 0 is C (C, C#, ..., B).
    normalize : bool, optional
        False (default): plain sums of magnitudes; True: each frame (column)
        divided by its largest value, frames without weight left at 0.
    offset : float, optional
        A tuning offset in semitones to use instead of the estimate (None,
        the default, for the estimate).
    channel : int or "mix", optional
        The column of ``x`` to analyse, counted from 1 as in Octave, or
        "mix" for the mean of the columns.
    partials : float, optional
        How strongly the bins that are partials of a lower note are
        down-weighted (a number from 0; default 0, off; 1.5 recommended, see
        Notes).
    nout : int, optional
        How many of the results to return (1 to 4, default 1: ``C`` alone),
        as Octave's ``[C, offset, t, confidence] = ...`` asks for them.
        Asking for ``confidence`` (nout=4) takes a few percent more time.

    Option names are read in any case, as in Octave.

    Returns
    -------
    C : ndarray of float64, shape (12, F)
        The chromagram: rows are pitch classes, columns frames.
    offset : float
        The tuning offset in semitones (0 is in tune with A = 440 Hz; with
        the earlier interface of ``chroma_kernel``, which has none, NaN, and
        the "offset" option is refused).
    t : ndarray of float64, shape (F,)
        The time of each frame's centre in seconds (Octave's 1 x F row).
    confidence : float
        How far ``offset`` can be trusted, see Notes.

    With nout above 1 the results come as a tuple of the first nout.

    Raises
    ------
    TypeError
        For an unknown option, samples that are not numeric or are complex,
        a sample rate that is not a number.
    ValueError
        For a value out of its range (the messages are the Octave
        function's): the sample rate, "window", "hop", "offset", "mask",
        "normalize", "start", "channel", a signal shorter than one window,
        one that looks transposed, several channels without "channel".

    Warns
    -----
    UserWarning
        "midikit:nan_samples: ..." when samples are NaN or Inf: every frame
        that holds one is left empty; the message says how many frames and
        at what times.

    Notes
    -----
    A note's 3rd, 5th, 6th and 7th partials fold into other classes than
    its own (a fifth, a major third, a fifth and a minor seventh above it),
    so that a lone note reads as a chord. With ``partials`` p above 0, a bin
    that lies on one of those partials of a peak of its frame (within about
    a third of a semitone) keeps ``max(0, 1 - p*r)`` of its weight, r being
    the lower peak's share of the two: the faint partials of a strong note
    go, a note as strong as the peak below it keeps a quarter of its weight
    at 1.5, one ten times stronger 86 %. The offset and ``confidence`` do
    not change, nor does any frame without such pairs. Measured on
    timidity/freepats renderings (22050 Hz) of 8 corpus melodies, each on
    piano, violin, clarinet and distorted guitar, and the first minute of 4
    corpus pieces without channel 10 (46.5 minutes), against the pitch
    classes of the notes sounding at each frame's centre, each of weight 1,
    over the frames where a note sounds: the mean cosine, and top-1 (the
    strongest class is one of them)::

        "partials"          0      0.5    1      1.5    2      3
        all: cosine         0.788  0.830  0.864  0.881  0.887  0.891
             top-1 (%)      87.3   89.1   89.4   89.4   89.4   89.5
        pieces: cosine      0.683  0.714  0.739  0.746  0.743  0.737
                top-1 (%)   83.6   84.6   84.7   84.6   84.4   83.8

    essentia.js's HPCP with 8 harmonics on the same frames: 0.726 and
    78.8 %. Above 1.5 the melodies still gain and the pieces lose, where one
    note really sounds a twelfth or a seventeenth above another. The
    weighting takes about a third more time (in Octave 0.33 to 0.45 s per
    minute of audio). The default stays 0, so that results computed before
    do not change. The command that prints the figures (with a build in
    build/NAME; the sweep with "sweep" as a second argument)::

        octave-cli --eval "addpath('bench'); chroma_accuracy_bench('build/NAME')"

    ``confidence`` says how far ``offset`` can be trusted. The offset is
    the most frequent deviation of the frequency estimates that the kernel
    is given (the bins the mask keeps) from the grid of pitch classes;
    ``confidence`` is the mean over those estimates of
    ``cos(2*pi*(d - offset))``, d each one's deviation in semitones. It is 1
    when every estimate lies on the offset and near 0 when the deviations
    are spread evenly, as in noise or a drum-heavy mix: the histogram is
    then nearly flat, its fullest cell is chance, and the offset may be
    right or wrong, there is no telling. For deviations spread normally
    about the offset with a standard deviation of s semitones it is
    ``exp(-2*pi**2*s**2)``: 0.9 for 7 cents, 0.5 for 19 cents, 0.2 for 29
    cents. Measured: 1.00 on a steady tone, 0.74 on synthetic chords of
    decaying harmonics, 0.09 on the same chords under louder drums, 0.01 on
    white noise; on in-tune timidity renderings of MIDI files (one minute
    each, so the offset should read 0), 0.41 on a piano piece whose offset
    reads +0.01, and 0.07 to 0.21 on three pieces with drums and one for
    harpsichord, whose offsets read 0, +0.06, +0.07 and -0.07. Below about
    0.3 take the offset as a guess, and pass one you trust with ``offset``.
    With a given offset, ``confidence`` is measured about that one
    (negative when most estimates lie nearer half a semitone from it); it
    is 0 when no bin carries an estimate (silence), and NaN with the earlier
    interface of ``chroma_kernel``.

    Memory: the signal goes through ``instfreq_spectrogram``'s computation
    in blocks of frames (about 680 with the default window: 16 MB of
    spectrogram each), not whole, so that besides ``C`` and ``t`` (104 bytes
    per frame) a call needs some 30 MB whatever the signal's length, where
    the whole spectrogram takes 24 bytes per frame and bin (the Octave
    function, in the same blocks, measures 31 to 38 MB above what it held
    before the call on five minutes of 44.1 kHz audio, 53 MB on twenty
    minutes and 88 to 94 MB on an hour, 0.7 to 1.03 times as long as in one
    spectrogram: ``bench/audio_chromagram_memory.m``). The results are
    those of one spectrogram of the whole signal, bit for bit, the offset
    estimated over the whole signal: each block is folded with the offset of
    the blocks read so far, and a block read with another offset than the
    final one is computed again; so is every block for the confidence when
    the offset settles late (noise), which takes up to twice the time. An
    integer, float32 or multi-channel ``x`` is made doubles of one channel
    block by block too. With the earlier interface of ``chroma_kernel``,
    which takes no offset, the spectrogram is computed whole.

    The numbers are those of the Octave function, bit for bit, given the
    same spectrogram: with FFTW (``midikit.TRANSFORM == "fftw"``) always;
    with ``numpy.fft`` the spectrogram differs in the last bits, so ``C``
    agrees with Octave's to within rounding, and a bin within rounding of
    the mask's edges, or a deviation on a histogram cell's edge, may fall
    the other way.

    See Also
    --------
    chroma_mask, chroma_kernel, instfreq_spectrogram, chroma_picture

    Examples
    --------
    The pitch class that dominates each frame, counted from C, and the
    offset only where it can be told from chance:

    >>> SR = 22050
    >>> n = np.arange(2 * SR)
    >>> x = sum(np.sin(2 * np.pi * f * n / SR) for f in (261.63, 329.63, 392.00))
    >>> C, offset, t, confidence = midikit.audio_chromagram(x, SR, start="C", nout=4)
    >>> pc = np.argmax(C, axis=0)               # 0 = C, 1 = C#, ...
    >>> sorted(set(pc))
    [0, 4, 7]
    >>> if confidence < 0.3:
    ...     offset = math.nan                   # a guess: do not report it
    """
    me = "audio_chromagram"
    opts = options(me, _CHROMA_OPTIONS, unknown)
    window = opts.get("window", window)
    hop = opts.get("hop", hop)
    mask = opts.get("mask", mask)
    start = check_start(me, opts.get("start", start))
    normalize = opts.get("normalize", normalize)
    offset = opts.get("offset", offset)
    channel = opts.get("channel", channel)
    partials = opts.get("partials", partials)
    nout = _nout(me, nout, 4)
    # The chosen channel or mix of X as doubles block by block.
    L, pick = samples_of(me, x, SR, channel, '"channel"', "audio_chromagram (x, SR, ...)")
    masked = _check_flag(me, "mask", mask)
    norm = _check_flag(me, "normalize", normalize)
    given = None
    if offset is not None and not (numeric(offset) is not None and np.asarray(offset).size == 0):
        given = scalar(offset)
        if given is None or not math.isfinite(given):
            fail(ValueError, me, '"offset" must be one finite number of semitones, or [] for the estimate (it is %s)',
                 shown(offset))
    strength = scalar(partials)
    if strength is None or not (math.isfinite(strength) and strength >= 0):
        fail(ValueError, me, '"partials" must be one finite number, at least 0 (it is %s)', shown(partials))
    W = check_whole(me, '"window"', window, 1, math.inf, "samples")
    SR = float(np.asarray(SR).reshape(()))
    want = nout >= 4
    if _current_kernel():
        C, est, t, confidence = _blockwise(me, pick, L, W, hop, masked, given, SR, want, strength)
    else:
        C, est, t, confidence = _whole(me, pick(slice(0, L)), W, hop, masked, given, SR, want, strength)
    if start == "C":
        C = C[list(range(3, 12)) + [0, 1, 2], :]
    if norm:
        m = omax(C, 0)
        m[m == 0] = 1
        C = C / m
    return (C, float(est), t, confidence)[:nout] if nout > 1 else C
