# SPDX-License-Identifier: MIT
"""The chromagram of a score, as the Octave function midi_chromagram."""
from __future__ import annotations

import math

import numpy as np
from numpy.typing import ArrayLike

from ._shared import check_start, exp, fail, flag, log2, numeric, octave_shape, omax, options, oround, scalar

__all__ = ["midi_chromagram"]

_OPTIONS = ("start", "drums", "harmonics", "decay", "release", "normalize")


def _notes_matrix(n):
    """N as a 2-d array when Octave would take it as a numeric real matrix
    (a 1-d array is one column); None otherwise. A structured array of
    notes is read field by field, in order."""
    n = getattr(n, "notes", n)           # midi_notes's (notes, tempo_map)
    a = np.asarray(n) if n is not None and not isinstance(n, (str, bytes)) else None
    if a is not None and a.dtype.names:
        from numpy.lib import recfunctions
        a = recfunctions.structured_to_unstructured(a.reshape(-1))
    a = numeric(a) if a is not None else None
    if a is None or a.ndim > 2:
        return None
    return a.reshape(octave_shape(a), order="F")


def _below(t, x):
    """How many of the increasing times T lie below each X."""
    return np.searchsorted(t, x, side="left")


def midi_chromagram(N: ArrayLike, t: ArrayLike, *, start: str = "A", drums: bool = False, harmonics: int = 1,
                    decay: float = math.inf, release: float = 0, normalize: bool = False,
                    **unknown) -> np.ndarray:
    """Chromagram of a score: the weight of the notes sounding at each frame time, per pitch class.

    ``N`` holds the notes as ``midi_notes`` gives them, one row per note,
    ``[onset, offset, channel, key, velocity, ...]``, times in seconds; ``t``
    holds the frame times in seconds, increasing, as ``audio_chromagram``
    gives them, so that the two chromagrams of a piece and its recording
    can be compared frame by frame. A note sounds in frame ``j`` when
    ``onset <= t[j] < offset``, and adds its weight ``velocity / 127`` to
    the row of its key's pitch class. Rows of ``N`` with more columns (the
    track) are read the same.

    Parameters
    ----------
    N : array_like, shape (n, 5 or more)
        The notes, one row per note (a 1-d array is one column, as
        everywhere in midikit, and so is refused unless empty); what
        ``midi_notes`` returns, whose ``notes`` are taken. A NumPy
        structured array of notes is read field by field, in order.
    t : array_like, shape (F,)
        The frame times in seconds: finite, increasing; a vector (1-d, or
        2-d with one row or one column).
    start : {"A", "C"}, optional
        "A" (default): row 0 is A, as ``audio_chromagram`` orders them (A,
        A#, B, C, ..., G#); "C": row 0 is C.
    drums : bool, optional
        False (default): the notes of channel 10, whose keys name drums and
        not pitches, are left out; True: they count like the others.
    harmonics : int, optional
        K (default 1), from 1 to 64: each note adds its first K harmonics,
        harmonic h (at h times the fundamental, the pitch class of
        ``key + 12*log2(h)`` rounded to a semitone) with weight
        ``0.6**(h-1)`` times the note's, as the partials of an instrument
        fold into a recording's chromagram.
    decay : float, optional
        tau in seconds (default inf, none): a note's weight falls as
        ``exp(-(t - onset) / tau)`` while it sounds, as a plucked or struck
        string's does.
    release : float, optional
        r in seconds (default 0, none): after its offset a note goes on
        sounding for five times r, its weight falling as
        ``exp(-(t - offset) / r)``, as an instrument's sound dies away after
        the key is let go.
    normalize : bool, optional
        False (default): plain sums; True: each frame (column) divided by
        its largest value, frames without weight left at 0, as
        ``audio_chromagram``'s option does.

    Option names are read in any case, as in Octave.

    Returns
    -------
    C : ndarray of float64, shape (12, F)
        Rows are pitch classes, columns frames. The numbers are those of the
        Octave function, bit for bit.

    Raises
    ------
    TypeError
        For an unknown option, or ``N`` or ``t`` that are not numeric
        (the messages are the Octave function's).
    ValueError
        For a value out of its range: ``N`` without 5 columns or with
        non-finite onsets, offsets, channels, keys or velocities, times that
        do not increase, a "harmonics", "decay" or "release" out of range, a
        "start" other than "A" or "C", a "drums" or "normalize" that is not
        true or false.

    See Also
    --------
    midi_notes, audio_chromagram

    Examples
    --------
    The score's and the recording's chromagrams side by side:

    >>> N, tempos = midikit.midi_notes("song.mid")               # doctest: +SKIP
    >>> Ca, offset, t = midikit.audio_chromagram(x, SR, normalize=True, nout=3)  # doctest: +SKIP
    >>> Cm = midikit.midi_chromagram(N, t - t[0] + N[0, 0], normalize=True)  # doctest: +SKIP

    A C major chord and then an A minor one, rows from C:

    >>> N = [[0, 1, 1, 60, 100, 1], [0, 1, 1, 64, 100, 1], [0, 1, 1, 67, 100, 1],
    ...      [1, 2, 1, 57, 100, 1], [1, 2, 1, 60, 100, 1], [1, 2, 1, 64, 100, 1]]
    >>> C = midikit.midi_chromagram(N, [0.25, 0.75, 1.25, 1.75], start="C")
    >>> C[[0, 4, 7, 9]].round(3)
    array([[0.787, 0.787, 0.787, 0.787],
           [0.787, 0.787, 0.787, 0.787],
           [0.787, 0.787, 0.   , 0.   ],
           [0.   , 0.   , 0.787, 0.787]])
    """
    me = "midi_chromagram"
    Nm = _notes_matrix(N)
    if Nm is None or not (Nm.shape[1] >= 5 or Nm.size == 0):
        fail(TypeError if Nm is None else ValueError, me,
             "N must be the notes as midi_notes gives them, one row [onset offset channel key velocity ...] per note")
    ta = numeric(t)
    if ta is None or not (ta.size == 0 or (ta.ndim <= 2 and min(octave_shape(ta)) == 1)):
        fail(TypeError if ta is None else ValueError, me, "T must be a vector of frame times in seconds")
    opts = options(me, _OPTIONS, unknown)
    start = opts.get("start", start)
    drums = opts.get("drums", drums)
    harmonics = opts.get("harmonics", harmonics)
    decay = opts.get("decay", decay)
    release = opts.get("release", release)
    normalize = opts.get("normalize", normalize)
    start = check_start(me, start)
    use_drums = flag(drums)
    if use_drums is None:
        fail(ValueError, me, '"drums" must be true or false')
    norm = flag(normalize)
    if norm is None:
        fail(ValueError, me, '"normalize" must be true or false')
    k = scalar(harmonics) if not isinstance(harmonics, (bool, np.bool_)) else None
    if k is None or not (k == math.floor(k) if math.isfinite(k) else False) or not 1 <= k <= 64:
        fail(ValueError, me, '"harmonics" must be a whole number of harmonics from 1 to 64')
    k = int(k)
    tau = scalar(decay) if not isinstance(decay, (bool, np.bool_)) else None
    if tau is None or not tau > 0:
        fail(ValueError, me, '"decay" must be a time in seconds above 0 (Inf: none)')
    tr = scalar(release) if not isinstance(release, (bool, np.bool_)) else None
    if tr is None or not (math.isfinite(tr) and tr >= 0):
        fail(ValueError, me, '"release" must be a time in seconds, 0 or more (0: none)')
    t = ta.astype(np.float64).reshape(-1, order="F")
    if not np.all(np.isfinite(t)) or np.any(np.diff(t) <= 0):
        fail(ValueError, me, "T must hold finite frame times that increase")
    F = t.shape[0]
    C = np.zeros((12, F))
    if Nm.size == 0 or F == 0:
        return C
    Nm = Nm.astype(np.float64)
    if not np.all(np.isfinite(Nm[:, :5])):
        fail(ValueError, me, "N must hold finite onsets, offsets, channels, keys and velocities")
    if not use_drums:
        Nm = Nm[Nm[:, 2] != 10]
    # The frames of each note: from the first t >= onset to the last t < offset.
    first = _below(t, Nm[:, 0])
    last = _below(t, Nm[:, 1] + 5 * tr)
    n = np.maximum(last - first, 0)
    keep = n > 0
    if not keep.any():
        return C
    Nm, first, n = Nm[keep], first[keep], n[keep]
    # One entry per note and frame it sounds in.
    note = np.repeat(np.arange(Nm.shape[0]), n)
    frame = np.arange(note.shape[0]) - np.repeat(np.cumsum(n) - n, n) + np.repeat(first, n)
    w = Nm[note, 4] / 127
    tt = t[frame]
    onset, offset = Nm[note, 0], Nm[note, 1]
    if math.isfinite(tau):
        w = w * exp(-(np.minimum(tt, offset) - onset) / tau)
    if tr > 0:
        after = tt >= offset
        w[after] = w[after] * exp(-(tt[after] - offset[after]) / tr)
    h = np.arange(1, k + 1, dtype=np.float64)
    hw = np.array([math.pow(0.6, v - 1) for v in h])
    shift = oround(12 * log2(h))
    base = 0 if start == "C" else 9           # key 69 (A4) in row 0
    key = Nm[note, 3]
    for j in range(k):
        row = np.mod(key + shift[j] - base, 12).astype(np.int64)
        # bincount adds in order, as Octave's accumarray does.
        C = C + np.bincount(row + 12 * frame, weights=hw[j] * w, minlength=12 * F).reshape((12, F), order="F")
    if norm:
        m = omax(C, 0)
        m[m == 0] = 1
        C = C / m
    return C
