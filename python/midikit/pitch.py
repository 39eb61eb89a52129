# SPDX-License-Identifier: MIT
"""The pitch track of a monophonic signal, as the Octave function pitch_track."""
from __future__ import annotations

import math
from typing import Optional, Sequence, Tuple, Union

import numpy as np
from numpy.typing import ArrayLike

from . import _instfreq_kernel, _pitchtrack_kernel
from ._shared import (block_frames, check_whole, fail, flag, frame_times, nan_frames_warning, nan_hits, numeric,
                      omax, options, oround, osum, samples_of, scalar, shown)
from ._shared import log2 as _log2

__all__ = ["pitch_track"]

_OPTIONS = ("window", "hop", "range", "harmonics", "tolerance", "bins", "band", "even", "onset", "guard",
            "voicing", "centre", "decay", "short", "settle", "smooth", "channel")


def _g(v):
    """Octave's %g: Inf and NaN as Octave writes them."""
    if math.isnan(v):
        return "NaN"
    if math.isinf(v):
        return "Inf" if v > 0 else "-Inf"
    return "%g" % v


def _share(caller, name, v, lo, hi, with_lo, what):
    """Option NAME of CALLER, WHAT it is: a number from LO to HI (LO itself only when WITH_LO)."""
    x = scalar(v)
    if x is not None and x <= hi and (x > lo or (with_lo and x == lo)):
        return x
    rng = ("from %s to %s" if with_lo else "above %s and at most %s") % (_g(lo), _g(hi))
    fail(ValueError if numeric(v) is not None else TypeError, caller, '"%s" must be %s, %s (it is %s)',
         name, what, rng, shown(v))


def _pair(v):
    """V as two floats when it is a real numeric array of two elements; None otherwise."""
    a = numeric(v)
    if a is None or a.size != 2:
        return None
    return [float(e) for e in a.reshape(-1, order="F")]


def _best_of(v, ok, fr, F):
    """Per frame the index of the largest V among the entries where OK
    (frames in rising order in FR), the first of equals; -1 where a frame
    has none."""
    m = np.full(F, -1, dtype=np.int64)
    k = np.flatnonzero(ok)
    if k.size == 0:
        return m
    k = k[np.lexsort((-v[k], fr[k]))]        # stable, as Octave's sortrows
    firsts = np.concatenate(([True], np.diff(fr[k]) != 0))
    m[fr[k[firsts]]] = k[firsts]
    return m


def _picks(P, G, tail, prev, j0, energy, d, span, lo, hi, o):
    """The picks and sums of the frames J0 to J0 + columns (P) - 1 (from 0)
    from their candidates P, G; TAIL is G of the D frames before J0 (0
    before the first), PREV the pitch of the frame before J0."""
    F = P.shape[1]
    f0 = np.full(F, math.nan)
    score = np.zeros(F)
    # What each candidate gained over the frame one window earlier (the
    # nearest bins there: partials drift); a new note is what rose.
    before = np.concatenate([tail, G[:, :max(F - d, 0)]], axis=1)[:, :F]
    zero = np.zeros((1, F))
    before = np.fmax(before, np.fmax(np.concatenate([before[1:], zero]), np.concatenate([zero, before[:-1]])))
    rise = np.fmax(G - before, 0)
    del before
    # Every frame's candidates at once, frame by frame (down the columns).
    # Partials below a hundredth of the frame's strongest change no sum
    # much and cost time.
    live = (G > 0) & (G >= 0.01 * omax(G, 0))
    allp = P.T[live.T]
    allg = G.T[live.T]
    allr = rise.T[live.T]
    del rise
    count = live.sum(axis=0)
    first = np.concatenate(([0], np.cumsum(count)))
    del live
    fr = np.repeat(np.arange(F), count)
    top = np.zeros(F)
    has_any = count > 0
    if has_any.any():
        top[has_any] = np.maximum.reduceat(allg, first[:-1][has_any])
    inside = (allp >= lo) & (allp <= hi)
    ok = inside & (allg >= 0.1 * top[fr])
    # The possible fundamentals: every candidate inside the range (the
    # guard may keep a weak one).
    cf = fr[inside]
    cv = allp[inside]
    cok = ok[inside]
    M = cv.size
    all_h, odd, rall, rodd = np.zeros(M), np.zeros(M), np.zeros(M), np.zeros(M)
    # Pairs (candidate, possible fundamental) of one frame, a few hundred
    # frames at a time to bound memory.
    cfirst = np.concatenate(([0], np.cumsum(np.bincount(cf, minlength=F))))
    step = 256
    for a in np.arange(0, F, step):
        b = min(a + step, F)
        cols = np.arange(cfirst[a], cfirst[b])
        if cols.size == 0:
            continue
        n = count[cf[cols]]
        col = np.repeat(cols, n)
        row = np.repeat(first[cf[cols]], n) + np.arange(n.sum()) - np.repeat(np.cumsum(n) - n, n)
        ratio = allp[row] / cv[col]
        h = oround(ratio)
        with np.errstate(divide="ignore", invalid="ignore"):
            q = ratio / h                      # inf where h is 0
        near = (q > 1 / span) & (q < span) & (h <= o["harmonics"])
        isodd = near & (np.mod(h, 2) == 1)
        c = col - cols[0]
        m = cols.size
        # bincount adds in order, as Octave's accumarray does.
        all_h[cols] = np.bincount(c, weights=allg[row] * near, minlength=m)
        odd[cols] = np.bincount(c, weights=allg[row] * isodd, minlength=m)
        rall[cols] = np.bincount(c, weights=allr[row] * near, minlength=m)
        rodd[cols] = np.bincount(c, weights=allr[row] * isodd, minlength=m)
    # A note an octave up over one still ringing fills the lower one's even
    # harmonics only: capping them by its odd ones keeps it from winning.
    with np.errstate(invalid="ignore"):
        sums = odd + np.fmin(all_h - odd, o["even"] * odd)
        rsum = rodd + np.fmin(rall - rodd, o["even"] * rodd)
    # The best possible one of each frame (the first of equals), and the
    # one that rose most.
    m = _best_of(sums, cok, cf, F)
    up = _best_of(rsum, cok, cf, F)
    has = m >= 0
    J = j0 + np.arange(F)                     # the frames' indices in the whole signal
    onset = np.zeros(F, dtype=bool)
    k = J >= d
    onset[k] = energy[J[k]] > o["onset"] * energy[J[k] - d]
    # Over a note still ringing, the new one is what rose: when that is the
    # octave above the pick, it is the pick.
    k = np.flatnonzero(has & onset)
    k = k[(rsum[up[k]] > 0) & (np.abs(_log2(cv[up[k]] / cv[m[k]]) - 1) < 100 / 1200)]
    m[k] = up[k]
    for j in range(F):
        if not has[j]:
            prev = math.nan
            continue
        mj = m[j]
        if (o["guard"] > 0 and not math.isnan(prev) and not onset[j]
                and abs(abs(math.log2(cv[mj] / prev)) - 1) < 100 / 1200):
            # Within a note the fundamental may fade for a while, its odd
            # harmonics with it: here the whole sum, uncapped, decides.
            r = np.arange(cfirst[j], cfirst[j + 1])
            stay = r[(np.abs(_log2(cv[r] / prev)) < 100 / 1200) & (all_h[r] >= o["guard"] * all_h[mj])]
            if stay.size:
                mj = stay[int(np.argmax(all_h[stay]))]
        f0[j] = cv[mj]
        score[j] = sums[mj]
        prev = f0[j]
    return f0, score, prev


def pitch_track(x: ArrayLike, SR: float, *, window: int = 2048, hop: int = 256,
                range: Sequence[float] = (60, 2000), harmonics: int = 16, tolerance: float = 50, bins: float = 2,
                band: Optional[Sequence[float]] = None, even: float = 1.3, onset: float = 2, guard: float = 0.8,
                voicing: float = 0.02, centre: float = 0.3, decay: float = 0.32, short: Optional[int] = None,
                settle: int = 1, smooth: bool = True, channel: Union[int, str, None] = None, nout: int = 1,
                **unknown) -> Union[np.ndarray, Tuple[np.ndarray, ...]]:
    """Pitch track of a monophonic signal: one frequency per frame, NaN where nothing is voiced.

    ``x`` is the signal (a vector, or one channel per column with the
    ``channel`` option), ``SR`` its sample rate in Hz. Integer samples are
    scaled as ``audioread`` scales them (int8 to int64 divided by
    2**(bits-1), uint8 as ``(x - 128) / 128``) and float32 ones taken as
    their values. The signal's instantaneous-frequency spectrogram
    (``instfreq_spectrogram``) goes to ``pitchtrack_kernel``, which gives
    the frequency and magnitude of every partial it finds in each frame
    (neighbouring bins whose frequencies agree within ``bins`` bin widths,
    SR / window, make one partial): the candidates. The strongest candidate
    alone is often not the fundamental (on violin and harpsichord sounds it
    is the second harmonic in about a fifth of the frames), so each frame is
    picked by this rule:

    1. Every candidate inside the ``range`` whose magnitude is at least a
       tenth of the frame's strongest is a possible fundamental p.
    2. Its harmonic sum adds the magnitudes of the frame's candidates (those
       of at least a hundredth of its strongest) that lie within
       ``tolerance`` cents of a whole multiple h p, h = 1 to ``harmonics``,
       the even multiples' share counting at most ``even`` times the odd
       ones': the fundamental collects all its partials, its second
       harmonic only the even ones, and a subharmonic (the octave below a
       note, or a note still ringing an octave below a new one) little more
       than the even ones.
    3. The pick is the possible fundamental with the largest sum. Where a
       new note begins (the frame's total candidate magnitude is at least
       ``onset`` times that of the frame one window earlier), the
       candidates' gains over that frame are summed the same way, and when
       the best of these lies an octave above the pick it becomes the pick.
    4. Elsewhere the pick may not jump an octave (up or down, within 100
       cents) from the previous frame's pitch without cause: when a
       candidate inside the range, however weak, lies within 100 cents of
       the previous pitch and its whole sum (even multiples not capped) is
       at least ``guard`` times the pick's, it is kept instead.
    5. A frame is voiced when its pick's sum is at least ``voicing`` times
       the largest sum of the whole signal, and the samples within an
       eighth of a window of its centre have at least ``centre`` times the
       mean power of the whole window (a window that holds a note's end or
       the next one's start around a rest), and its sum is at least
       ``decay`` times the largest of the half second up to it (a note's
       release dies faster than the note sustains); other frames get NaN.
    6. The same rules pick a second track from a window of ``short``
       samples centred on each frame's centre. Where a voiced frame's two
       picks lie more than 50 cents apart, its long window spans a note
       change or an attack: a run of at most ``settle`` such frames takes
       the pitch of the voiced frame right after it, where the new note has
       settled, and a longer run is left unvoiced.
    7. Where the pitch changes by more than 50 cents, the voiced frames
       from the first rise of energy (the long window's sum of G above 1.05
       times that of a window earlier) among the six frames before the
       change take the new pitch: a bowed or blown note reaches its pitch a
       few frames after it begins.
    8. With ``smooth``, a frame more than 50 cents off both its neighbours,
       which lie within 50 cents of each other, takes the median of the
       three.

    Parameters
    ----------
    x : array_like, shape (n,) or (n, channels)
        The samples, numeric and real.
    SR : float
        The sample rate in Hz, finite and above 0.
    window, hop : int, optional
        Window and hop in samples (default 2048 and 256).
    range : pair of float, optional
        Lowest and highest fundamental in Hz, ``(LOW, HIGH)`` with
        0 < LOW < HIGH (HIGH may be inf) and LOW below ``SR / 2`` (default
        ``(60, 2000)``).
    band : pair of float, optional
        The partials handed to the harmonic sum, ``(LOW, HIGH)`` in Hz with
        0 < LOW, LOW at most the range's low end and LOW < HIGH < inf; the
        kernel ramps them in from 0.9 LOW to LOW and out from HIGH to
        HIGH + 1000 (default ``(LOW, max(3000, 1.5 HIGH))`` of the
        ``range``; None for the default).
    bins : float, optional
        The kernel's tolerance in bin widths, above 0 and at most 16
        (default 2).
    harmonics : int, optional
        Harmonics summed, a whole number of at least 1 (default 16).
    tolerance : float, optional
        Cents between a candidate and a multiple, above 0 and at most 600
        (default 50).
    even : float, optional
        Cap of the even multiples' share, as a ratio to the odd ones', 0 or
        more (inf: no cap) (default 1.3).
    onset : float, optional
        Rise of the frame's magnitude over one window that marks a new note,
        above 1 (inf: never) (default 2).
    guard : float, optional
        Octave-jump guard, from 0 (switched off) to 1 (default 0.8).
    voicing : float, optional
        Share of the largest sum that a voiced frame needs, from 0 (every
        frame with a candidate) to 1 (only the frame of the largest sum)
        (default 0.02).
    centre : float, optional
        Share of the window's mean power that the samples around the centre
        of a voiced frame need, from 0 (no such test) to 1 (default 0.3).
    decay : float, optional
        Share of the largest sum of the last half second that a voiced frame
        needs, from 0 (no such test) to 1 (default 0.32).
    short : int, optional
        The second, shorter window in samples, a whole number from 0 (no
        second track) to the window (default ``round(53 W / 64)``, 1696;
        None for the default).
    settle : int, optional
        The longest run of frames whose two picks disagree that takes the
        next frame's pitch, a whole number of at least 0 (default 1).
    smooth : bool, optional
        True or False: a voiced frame more than 50 cents off both its voiced
        neighbours, which agree within 50 cents, takes the median of the
        three (default True).
    channel : int or "mix", optional
        The column of ``x`` to analyse, counted from 1 as in Octave, or
        "mix" for the mean of the columns.
    nout : int, optional
        How many of the results to return (1 to 3, default 1: ``f0``
        alone), as Octave's ``[f0, t, score] = ...`` asks for them.

    Option names are read in any case, as in Octave. A value outside these
    ranges is refused (a ``voicing`` above 1 or no ``harmonics`` would leave
    every frame unvoiced).

    Returns
    -------
    f0 : ndarray of float64, shape (F,)
        The pitch in Hz (the frequency ``pitchtrack_kernel`` gives the
        picked candidate), NaN where unvoiced (Octave's 1 x F row).
    t : ndarray of float64, shape (F,)
        The time of each frame's centre in seconds.
    score : ndarray of float64, shape (F,)
        The pick's harmonic sum (0 where a frame has no candidate).

    With nout above 1 the results come as a tuple of the first nout.

    Raises
    ------
    TypeError
        For an unknown option, samples that are not numeric or are complex,
        a sample rate or option that is not a number.
    ValueError
        For a value out of its range (the messages are the Octave
        function's), a signal shorter than one window, one that looks
        transposed, several channels without ``channel``.

    Warns
    -----
    UserWarning
        "midikit:nan_samples: ..." when samples are NaN or Inf: every frame
        that holds one is left unvoiced; the message says how many frames
        and at what times.

    Notes
    -----
    The defaults come from single-channel melodies of the MIDI corpus
    rendered by timidity with freepats as piano, violin, clarinet and
    distorted guitar (``bench/pitch_track_bench.m``, which prints per melody
    and sound, and pooled, the figures below and those of essentia.js's
    pitch trackers on the same frames). Frame j (from 0) is centred at
    (j H + W / 2) / SR with the default window W = 2048 and hop H = 256; it
    counts as a note frame when its centre lies in a note (of several, the
    latest-starting one is the truth), and scores within 50 cents of it or
    a whole number of octaves off; a voiced frame whose centre lies in no
    note is a false alarm. Pooled over eight melodies and the four sounds,
    93.4 % of the voiced note frames are within 50 cents and 0.6 % octaves
    off, 90.2 % of the note frames are voiced and 14.9 % of the others; per
    melody and sound from 81.9 % (fast arpeggios on clarinet) to 99.7 %
    within 50 cents, in about 0.65 s per minute of 22050 Hz audio. essentia.js's PredominantPitchMelodia on the
    same frames: 90.3 %, 1.2 %, 80.8 % and 27.6 %. The benchmark also prints
    the time the track takes per minute of audio. From the repository, with
    the modules and programs built in build/NAME::

        octave-cli --eval "addpath('bench'); pitch_track_bench('build/NAME')"

    The signal is analysed in blocks of frames, so that the memory the call
    needs beyond its results and the signal does not grow with the signal's
    length (about 30 MB with the defaults).

    The numbers are those of the Octave function, bit for bit, given the
    same spectrogram: with FFTW (``midikit.TRANSFORM == "fftw"``) always;
    with ``numpy.fft`` the spectrogram differs in the last bits, and a frame
    whose pick or voicing stands within rounding of a decision may fall the
    other way.

    See Also
    --------
    pitchtrack_kernel, instfreq_spectrogram, chroma_picture

    Examples
    --------
    The track as MIDI keys:

    >>> SR = 22050
    >>> n = np.arange(SR)
    >>> x = sum(a * np.sin(2 * np.pi * h * 220 * n / SR) for h, a in ((1, 0.3), (2, 1), (3, 0.5)))
    >>> f0, t = midikit.pitch_track(x, SR, nout=2)
    >>> key = 69 + 12 * np.log2(f0 / 440)
    >>> round(float(np.nanmedian(key)))
    57
    """
    me = "pitch_track"
    opts = options(me, _OPTIONS, unknown)
    given = dict(window=window, hop=hop, range=range, harmonics=harmonics, tolerance=tolerance, bins=bins,
                 band=band, even=even, onset=onset, guard=guard, voicing=voicing, centre=centre, decay=decay,
                 short=short, settle=settle, smooth=smooth, channel=channel)
    given.update(opts)
    if isinstance(nout, (bool, np.bool_)) or not isinstance(nout, (int, np.integer)) or not 1 <= nout <= 3:
        raise ValueError("%s: nout must be a whole number from 1 to 3 (it is %s)" % (me, shown(nout)))
    # The chosen channel or mix as doubles block by block.
    N, pick = samples_of(me, x, SR, given["channel"], '"channel"', "pitch_track (x, SR, ...)")
    SR = float(np.asarray(SR).reshape(()))
    r = _pair(given["range"])
    if r is None or not (math.isfinite(r[0]) and r[0] > 0 and r[1] > r[0]):
        fail(ValueError if numeric(given["range"]) is not None else TypeError, me,
             '"range" must be [LOW HIGH] in Hz with 0 < LOW < HIGH (it is %s)', shown(given["range"]))
    lo, hi = r
    if lo >= SR / 2:
        fail(ValueError, me, 'the "range" starts at %s Hz, at or above SR / 2 (%s Hz): nothing can be found there',
             _g(lo), _g(SR / 2))
    o = {}
    o["harmonics"] = check_whole(me, '"harmonics"', given["harmonics"], 1, math.inf, "")
    o["tolerance"] = _share(me, "tolerance", given["tolerance"], 0, 600, False, "a number of cents")
    o["bins"] = _share(me, "bins", given["bins"], 0, 16, False, "a number of bins")
    o["even"] = _share(me, "even", given["even"], 0, math.inf, True, "a ratio to the odd harmonics' sum")
    o["onset"] = _share(me, "onset", given["onset"], 1, math.inf, False, "a ratio of magnitudes (Inf: never)")
    o["guard"] = _share(me, "guard", given["guard"], 0, 1, True, "a share of the best harmonic sum (0: no guard)")
    o["voicing"] = _share(me, "voicing", given["voicing"], 0, 1, True, "a share of the largest harmonic sum")
    o["centre"] = _share(me, "centre", given["centre"], 0, 1, True, "a share of the frame's mean power")
    o["decay"] = _share(me, "decay", given["decay"], 0, 1, True, "a share of the recent largest harmonic sum")
    bnd = given["band"]
    if bnd is None or (numeric(bnd) is not None and np.asarray(bnd).size == 0):
        bnd = [lo, max(3000, 1.5 * hi)]   # higher partials add more noise than pitch
    b = _pair(bnd)
    if b is None or not (b[0] > 0 and b[1] > b[0] and math.isfinite(b[1]) and b[0] <= lo):
        fail(ValueError if numeric(bnd) is not None else TypeError, me,
             '"band" must be [LOW HIGH] in Hz with 0 < LOW <= the range\'s low end and LOW < HIGH < Inf (it is %s)',
             shown(bnd))
    W = check_whole(me, '"window"', given["window"], 1, math.inf, "samples")
    short = given["short"]
    if short is None or (numeric(short) is not None and np.asarray(short).size == 0):
        short = int(oround(53 * W / 64))
    W2 = check_whole(me, '"short"', short, 0, W, "samples")
    settle = check_whole(me, '"settle"', given["settle"], 0, math.inf, "frames")
    smooth = flag(given["smooth"])
    if smooth is None:
        fail(ValueError, me, '"smooth" must be true or false (it is %s)', shown(given["smooth"]))
    H = check_whole(me, '"hop"', given["hop"], 1, math.inf, "samples")
    top = b[1]
    K = min(W // 2 + 1, math.ceil((top + 1000) * W / SR) + 1)
    K = check_whole(me, "K", K, 0, W, "bins")
    if N < W:
        fail(ValueError, me, "X has %d samples, fewer than one window (%d)", N, W)
    F = (N - W) // H + 1
    t = frame_times(F, H, W, SR)
    # The signal in blocks of frames, so that memory does not grow with its
    # length. Block samples start at a multiple of the hop and overlap by
    # W - H; blocks of a whole number of instfreq_kernel's fft groups give
    # the very frames of one whole call (as in audio_chromagram).
    per = block_frames(W, K)
    f0 = np.full(F, math.nan)
    score = np.zeros(F)
    energy = np.zeros(F)
    quiet = np.zeros(F, dtype=bool)
    hit = np.zeros(F, dtype=bool)
    span = math.pow(2, o["tolerance"] / 1200)
    d = max(1, int(oround(W / H)))
    L = max(1, int(oround(W / 8)))
    half = W // 2
    # What the rules read across a block's start: the previous frame's
    # pitch, the last D frames' G (for the rise over one window earlier;
    # the energies are kept whole) and the running sum of squares.
    prev = math.nan
    tail = None
    f0s = np.full(F, math.nan)               # the short window's picks
    energy2 = np.zeros(F)
    prev2 = math.nan
    tail2 = None
    ebase = 0.0
    for f1 in np.arange(0, F, per):
        f1 = int(f1)
        f2 = min(f1 + per, F)                # frames f1 to f2 - 1
        s0 = f1 * H
        k0 = max(s0 - 1, 0)                  # the centre rule may read one sample back
        last = min(N, max((f2 - 1) * H + W, f2 * H))   # the next block's k0 too
        xe = pick(slice(k0, last))
        xb = xe[s0 - k0:(f2 - 1) * H + W - k0]
        I, S = _instfreq_kernel.call(xb, W, W, H, SR, K, nout=2)
        if not np.all(np.isfinite(S[0])):
            nan_hits(np.flatnonzero(~np.isfinite(xb)) + s0, W, H, f1, f2, hit)
        # One bin of tolerance splits many rendered partials into runs too
        # short to count, the fundamental's among them.
        P, G = _pitchtrack_kernel.call(I, S, o["bins"] * SR / W, 0.9 * b[0], b[0], top, top + 1000, nout=2)
        del I, S
        energy[f1:f2] = osum(G, axis=0)
        if tail is None:
            tail = np.zeros((G.shape[0], d))
        f0[f1:f2], score[f1:f2], prev = _picks(P, G, tail, prev, f1, energy, d, span, lo, hi, o)
        tail = np.concatenate([tail, G], axis=1)[:, -d:]
        del P, G
        if W2 > 0:
            # The short window centred where the long one is: a frame that
            # spans a note change reads otherwise in the two.
            k = (W - W2) // 2
            I, S = _instfreq_kernel.call(xb[k:xb.size - (W - W2 - k)], W, W2, H, SR, K, nout=2)
            P, G = _pitchtrack_kernel.call(I, S, o["bins"] * SR / W2, 0.9 * b[0], b[0], top, top + 1000, nout=2)
            del I, S
            energy2[f1:f2] = osum(G, axis=0)
            d2 = max(1, int(oround(W2 / H)))
            if tail2 is None:
                tail2 = np.zeros((G.shape[0], d2))
            f0s[f1:f2], _, prev2 = _picks(P, G, tail2, prev2, f1, energy2, d2, span, lo, hi, o)
            tail2 = np.concatenate([tail2, G], axis=1)[:, -d2:]
            del P, G
        del xb
        if o["centre"] > 0:
            v = np.where(np.isfinite(xe), xe, 0.0)    # those frames are unvoiced already
            e = np.cumsum(np.concatenate(([ebase], v * v)))   # e[k - k0]: the squares of samples 1 to k
            del v
            c = np.arange(f1, f2) * H + half
            whole = (e[c + W - half - k0] - e[c - half - k0]) / W
            near = (e[np.minimum(c + L, N) - k0] - e[np.maximum(c - L, 0) - k0]) / (2 * L)
            quiet[f1:f2] = near < o["centre"] * whole
            if f2 < F:
                ebase = e[f2 * H - 1 - k0]
            del e
        del xe
    nan_frames_warning(me, hit, t, "they are left unvoiced")
    f0[(score < o["voicing"] * max(float(np.max(score)) if F else 0.0, 0.0)) | (score == 0)] = math.nan
    if o["decay"] > 0 and F > 0:
        # A release dies far faster than a note sustains: a frame far below
        # the loudest of the last half second is a note's tail.
        back = max(1, int(oround(0.5 * SR / H)))
        # The running maximum by doubling spans.
        recent = score.copy()                # the maximum of the last GOT frames
        got = 1
        while 2 * got <= back + 1:
            recent[got:] = np.fmax(recent[got:], recent[:max(F - got, 0)])
            got *= 2
        if got < back + 1:
            k = back + 1 - got
            recent[k:] = np.fmax(recent[k:], recent[:max(F - k, 0)])
        f0[score < o["decay"] * recent] = math.nan
    if o["centre"] > 0 and F > 0:
        # A window still holding the end of a note, or already the start of
        # the next, while its centre lies in a rest: the samples around the
        # centre are far quieter than the window's mean.
        f0[quiet] = math.nan
    if W2 > 0:
        # Where the two windows disagree, the long one spans a change (or a
        # note's attack): a run of at most SETTLE such frames takes the
        # pitch of the voiced frame right after it, where the note has
        # settled; a longer run is left unvoiced.
        with np.errstate(invalid="ignore"):
            odd = np.isfinite(f0) & ~(np.abs(_log2(f0 / f0s)) < 50 / 1200)
        k = np.diff(np.concatenate(([0], odd.astype(np.int8), [0])))
        for a, z in zip(np.flatnonzero(k == 1), np.flatnonzero(k == -1) - 1):
            if z - a < settle and z < F - 1 and math.isfinite(f0[z + 1]):
                f0[a:z + 1] = f0[z + 1]
            else:
                f0[a:z + 1] = math.nan
    if F > 0:
        # A bowed note reaches its pitch a few frames after it begins: the
        # voiced frames from a rise of energy up to six frames before a
        # change of pitch take the new pitch.
        c = 1200 * _log2(f0)
        with np.errstate(invalid="ignore"):
            changes = np.flatnonzero(np.abs(np.diff(c)) > 50) + 1
        for q in changes:
            a = max(q - 6, d)
            if a >= q:
                continue
            j = np.flatnonzero(energy[a:q] > 1.05 * energy[a - d:q - d])
            if j.size:
                r = np.arange(a + j[0], q)
                r = r[np.isfinite(f0[r])]
                f0[r] = f0[q]
    if smooth and F > 2:
        # A lone frame off both its neighbours, which agree, is an outlier.
        c = 1200 * _log2(f0)
        j = np.arange(1, F - 1)
        with np.errstate(invalid="ignore"):
            k = j[(np.abs(c[j - 1] - c[j + 1]) < 50) & (np.abs(c[j] - c[j - 1]) > 50)]
        f0[k] = np.median(np.vstack([f0[k - 1], f0[k], f0[k + 1]]), axis=0)
    return (f0, t, score)[:nout] if nout > 1 else f0
