# SPDX-License-Identifier: MIT
"""The picture of a chromagram and a pitch track, as the Octave function
chroma_picture, drawn with matplotlib (an optional dependency)."""
from __future__ import annotations

import math
import os
import sys
from typing import TYPE_CHECKING, Optional, Union

import numpy as np
from numpy.typing import ArrayLike

from ._shared import check_start, fail, flag, numeric, octave_shape, omax, options, scalar, shown

if TYPE_CHECKING:
    import matplotlib.figure

__all__ = ["chroma_picture"]

_OPTIONS = ("notes", "shift", "start", "title", "file", "drums")
_NAMES = ("C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B")


def _matplotlib(to_file):
    """The Figure class, and pyplot when the figure is to be shown."""
    try:
        import matplotlib
    except ImportError as err:
        raise ImportError("chroma_picture: drawing needs matplotlib, which is not installed "
                          "(Debian: apt install python3-matplotlib; elsewhere: pip install matplotlib)") from err
    from matplotlib.figure import Figure
    if to_file:
        return Figure, None
    if "matplotlib.pyplot" not in sys.modules and sys.platform.startswith("linux") \
            and not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")):
        matplotlib.use("Agg")                 # no screen: draw off screen
    import matplotlib.pyplot as plt
    return Figure, plt


def chroma_picture(C: ArrayLike, t: ArrayLike, f0: Optional[ArrayLike] = None, tf0: Optional[ArrayLike] = None, *,
                   notes: Optional[ArrayLike] = None, shift: float = 0, start: str = "A",
                   title: str = "Chromagram", file: Union[str, os.PathLike] = "", drums: bool = False,
                   **unknown) -> matplotlib.figure.Figure:
    """Picture of a chromagram and a pitch track, with the notes of a MIDI file drawn over them.

    ``C`` (12 x F) is a chromagram and ``t`` (F) its frame times in seconds,
    as ``audio_chromagram`` returns them; the upper panel shows each frame
    scaled to its largest class, darker for more weight, with the pitch
    classes named on the axis from C at the bottom to B at the top. ``f0``
    and ``tf0``, a pitch track in Hz (NaN: unvoiced) and its frame times as
    ``pitch_track`` returns them, always the two together, add a lower
    panel with the frequency on a logarithmic axis labelled with note names
    (C4 is MIDI key 60, A4 the 440 Hz of key 69); a track with nothing
    voiced (silence) leaves the panel empty but for the notes.

    Drawn with matplotlib, an optional dependency, imported when the
    function is called; without a display (no DISPLAY on Linux) pyplot
    draws with the Agg backend, off screen.

    Parameters
    ----------
    C : array_like, shape (12, F)
        The chromagram, real.
    t : array_like, shape (F,)
        Its frame times in seconds.
    f0, tf0 : array_like, shape (F0,), optional
        A pitch track in Hz (NaN: unvoiced) and its frame times, the two
        together.
    notes : array_like, shape (n, 4 or more), optional
        A note matrix from ``midi_notes`` (onset, offset, channel, key,
        ...; what ``midi_notes`` returns, whose ``notes`` are taken): each note is drawn as a line over its pitch class in the
        chromagram and over its pitch in the track; notes of channel 10,
        drums, whose keys name instruments and not pitches, are left out.
    drums : bool, optional
        True to draw the notes of channel 10 as well (default False).
    shift : float, optional
        Seconds added to the notes' times before they are drawn (default
        0), to line them up with the audio, for instance ``-N[0, 0]`` for a
        rendering that starts at the first onset.
    start : {"A", "C"}, optional
        "A" (default) when row 0 of ``C`` is A, as ``chroma_kernel`` and
        ``audio_chromagram`` give it, "C" when it is C.
    title : str, optional
        Text above the chromagram (default "Chromagram").
    file : str, optional
        A PNG file to write the picture to (1000 pixels wide, 350 high per
        panel, as Octave's); the figure is then not shown, and not made
        through pyplot.

    Option names are read in any case, as in Octave.

    Returns
    -------
    h : matplotlib.figure.Figure
        The figure. Without ``file`` it is a pyplot figure, shown as pyplot
        shows them (``matplotlib.pyplot.show()``, or at once in interactive
        mode).

    Raises
    ------
    ImportError
        When matplotlib is not installed.
    TypeError
        For an unknown option, or arguments that are not numeric.
    ValueError
        For sizes that do not match and options out of range (the messages
        are the Octave function's).

    See Also
    --------
    audio_chromagram, pitch_track, midi_notes

    Examples
    --------
    >>> C, offset, t = midikit.audio_chromagram(x, SR, nout=3)           # doctest: +SKIP
    >>> f0, tf0 = midikit.pitch_track(x, SR, nout=2)                      # doctest: +SKIP
    >>> N, tempos = midikit.midi_notes("song.mid")  # drums (channel 10) are not drawn  # doctest: +SKIP
    >>> midikit.chroma_picture(C, t, f0, tf0, notes=N, file="song.png")  # doctest: +SKIP
    """
    me = "chroma_picture"
    c = numeric(C)
    if c is None or c.ndim > 2 or octave_shape(c)[0] != 12:
        fail(TypeError if c is None else ValueError, me,
             "C must be 12 x F with one time in T per column (it is %s)", shown(C))
    c = c.reshape(octave_shape(c)).astype(np.float64)
    tt = numeric(t)
    if tt is None or tt.size != c.shape[1]:
        fail(TypeError if tt is None else ValueError, me,
             "C must be 12 x F with one time in T per column (C has %d columns, T %d elements)",
             c.shape[1], 0 if tt is None else tt.size)
    tt = tt.reshape(-1).astype(np.float64)
    if f0 is not None or tf0 is not None:
        if f0 is None or tf0 is None:
            fail(ValueError, me,
                 "F0 needs its frame times: chroma_picture (C, t, f0, tf0, ...), as pitch_track gives [f0, tf0]")
        a, b = numeric(f0), numeric(tf0)
        if a is None or b is None:
            fail(TypeError, me, "F0 and TF0 must be real vectors, the pitch track in Hz and its frame times")
        f0, tf0 = a.reshape(-1).astype(np.float64), b.reshape(-1).astype(np.float64)
    opts = options(me, _OPTIONS, unknown)
    notes = opts.get("notes", notes)
    notes = getattr(notes, "notes", notes)       # what midi_notes returns: its notes
    shift = opts.get("shift", shift)
    start = check_start(me, opts.get("start", start))
    title = opts.get("title", title)
    file = opts.get("file", file)
    drums = opts.get("drums", drums)
    if f0 is not None and f0.size != tf0.size:
        fail(ValueError, me, "F0 and TF0 must have one element each per frame (F0 has %d, TF0 %d)",
             f0.size, tf0.size)
    if notes is None or (numeric(notes) is not None and np.asarray(notes).size == 0):
        N = np.zeros((0, 6))
    else:
        N = numeric(notes)
        if N is None or N.ndim > 2 or octave_shape(N)[1] < 4:
            fail(TypeError if N is None else ValueError, me,
                 '"notes" must be a note matrix as midi_notes gives it, one row per note: onset, offset, '
                 'channel, key, ... (it is %s)', shown(notes))
        N = N.reshape(octave_shape(N)).astype(np.float64)
    s = scalar(shift)
    if s is None or not math.isfinite(s):
        fail(ValueError if numeric(shift) is not None else TypeError, me,
             '"shift" must be one finite number of seconds (it is %s)', shown(shift))
    d = flag(drums)
    if d is None:
        fail(ValueError, me, '"drums" must be true or false (it is %s)', shown(drums))
    if not isinstance(title, str):
        fail(TypeError, me, '"title" must be a text (it is %s)', shown(title))
    if not isinstance(file, (str, os.PathLike)):
        fail(TypeError, me, '"file" must be the name of a PNG file (it is %s)', shown(file))
    file = os.fspath(file)
    if not d:
        N = N[N[:, 2] != 10]                  # channel 10 is drums: its keys are no pitches
    if start == "A":
        c = c[list(range(3, 12)) + [0, 1, 2]]    # rows from C
    Cn = c / np.fmax(omax(c, 0), np.finfo(float).eps)
    N = N.copy()
    N[:, :2] += s

    Figure, plt = _matplotlib(bool(file))
    panels = 1 + (f0 is not None)
    size = (1000 / 90, 350 * panels / 90)
    h = Figure(figsize=size, dpi=90) if plt is None else plt.figure(figsize=size, dpi=90)
    ax = h.add_subplot(panels, 1, 1)
    if tt.size:
        # As imagesc: each frame a cell centred on its time.
        step = (tt[-1] - tt[0]) / (tt.size - 1) if tt.size > 1 else 1.0
        ax.imshow(Cn, aspect="auto", origin="lower", cmap="gray_r", interpolation="nearest",
                  extent=(tt[0] - step / 2, tt[-1] + step / 2, -0.5, 11.5))
    for row in N:
        ax.plot(row[:2], [row[3] % 12] * 2, "r-", linewidth=2)
    if tt.size:
        ax.set_xlim(tt[0] - step / 2, tt[-1] + step / 2)     # as imagesc: the image's extent
    ax.set_yticks(range(12))
    ax.set_yticklabels(_NAMES)
    ax.set_ylim(-0.5, 11.5)
    ax.set_xlabel("Time (s)")
    ax.set_ylabel("Pitch class")
    ax.set_title(title)

    if panels == 2:
        ax = h.add_subplot(2, 1, 2)
        voiced = ~np.isnan(f0)
        ax.semilogy(tf0[voiced], f0[voiced], "k.", markersize=4)
        for row in N:
            ax.semilogy(row[:2], [440 * 2 ** ((row[3] - 69) / 12)] * 2, "r-", linewidth=1)
        keys = 69 + 12 * np.log2(np.concatenate([f0[voiced], 440 * 2 ** ((N[:, 3] - 69) / 12)]) / 440)
        if keys.size == 0:
            keys = np.array([57.0, 81.0])
        lo = math.floor(keys.min()) - 1
        hi = math.ceil(keys.max()) + 1
        ticks = [k for k in range(lo, hi + 1) if k % 12 in (0, 2, 4, 5, 7, 9, 11)]
        if len(ticks) > 16:
            ticks = [k for k in ticks if k % 12 in (0, 4, 7)]
        ax.set_yticks([440 * 2 ** ((k - 69) / 12) for k in ticks])
        ax.set_yticklabels(["%s%d" % (_NAMES[k % 12], k // 12 - 1) for k in ticks])
        ax.minorticks_off()
        ax.yaxis.grid(True)
        both = np.concatenate([tt, tf0])
        span = (both.min(), both.max()) if both.size else (0, 1)
        if span[0] >= span[1]:
            span = (0, 1)
        ax.set_xlim(*span)
        ax.set_ylim(440 * 2 ** ((lo - 69) / 12), 440 * 2 ** ((hi - 69) / 12))
        ax.set_xlabel("Time (s)")
        ax.set_ylabel("Pitch")
        ax.set_title("Pitch track")
    h.tight_layout()
    if file:
        h.savefig(file, format="png", dpi=90)
    return h
