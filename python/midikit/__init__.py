# SPDX-License-Identifier: MIT
"""midikit's extension modules for Python, built from the same sources as
the Octave and MATLAB modules.

Arguments are NumPy arrays, or anything numpy.asarray takes: float64 (or
complex128) arrays are read in place when their layout allows, integer,
bool and float32 ones are converted to float64; other dtypes raise
TypeError. A 1-d array of n values is an n x 1 column. Results are float64
(or complex128) arrays shaped as in Octave: rows are bins, columns frames.

Python has no nargout: every function takes the keyword nout, the number
of results asked for (as [a, b] = f (...) asks for two). With nout=1 (the
default, except for the functions that need two) the one result is
returned; with more, a tuple. A module's error is raised as ValueError
(MemoryError when memory runs out, OSError when a file cannot be read);
its warnings go through warnings.warn with their identifier first.

The kernels release the GIL while they compute: threads calling them run
in parallel, on shared arrays too (the arguments are only read).
midi_notes reads one file at a time (its reader's state is process-wide)
and releases the GIL only to time and sort the notes.
"""
import os as _os
from typing import NamedTuple as _NamedTuple

import numpy as _np

from . import _boxoverlap_kernel, _chroma_kernel, _instfreq_kernel, _midi_notes
from . import _align_path_kernel, _pitchtrack_kernel, _rowscale_kernel, _unitsum_kernel

# What instfreq_kernel transforms with: "fftw" or "numpy.fft".
TRANSFORM = _instfreq_kernel.TRANSFORM

__all__ = ["boxoverlap_kernel", "unitsum_kernel", "rowscale_kernel", "chroma_kernel",
           "pitchtrack_kernel", "midi_notes", "MidiNotes", "instfreq_kernel",
           "align_path_kernel"]


def boxoverlap_kernel(left_a, right_a, upper_a, lower_a, left_b, right_b, upper_b, lower_b,
                      trace, *, nout=1):
    """area, or (area, norm) with nout=2: the overlaps of boxes A with boxes B."""
    return _boxoverlap_kernel.call(left_a, right_a, upper_a, lower_a, left_b, right_b,
                                   upper_b, lower_b, trace, nout=nout)


def unitsum_kernel(a, *, nout=1):
    """x, or (x, total) with nout=2: a's real values divided by their sum
    when it is positive, and the sum (1 x 1).

    a is a dense array, or a scipy.sparse matrix (any format, read as
    .tocsc()): then x is a csc_matrix (a csc_array for a sparse array) with
    a's sparsity pattern, only its stored values scaled."""
    return _unitsum_kernel.call(a, nout=nout)


def rowscale_kernel(a, v, *, nout=1):
    """b: row i of a times v[i], in a's shape."""
    return _rowscale_kernel.call(a, v, nout=nout)


def chroma_kernel(i, s, b, *offset, nout=1):
    """C, or (C, offset) with nout=2: the chromagram of frequencies i
    weighted by s, in b bins per octave (offset optional)."""
    return _chroma_kernel.call(i, s, b, *offset, nout=nout)


def pitchtrack_kernel(i, s, tol, f1, f2, f3, f4, *, nout=2):
    """(P, G): pitch tracks of frequencies i and magnitudes s. Always two."""
    return _pitchtrack_kernel.call(i, s, tol, f1, f2, f3, f4, nout=nout)


class MidiNotes(_NamedTuple):
    """The notes and the tempo map of a MIDI file, as midi_notes gives them."""

    notes: _np.ndarray
    """float64, n x 6, one row per note, sorted by onset: onset and offset
    in seconds, channel (1 to 16), key, velocity, track (from 1)."""
    tempo_map: _np.ndarray
    """float64, k x 4, one row per tempo in force: tick, seconds, tempo in
    microseconds per quarter note, track (0: the whole file's; in a format-2
    file, each track's own). 0 x 4 with an SMPTE division."""


def midi_notes(file):
    """MidiNotes(notes, tempo_map) of the MIDI file at file (a str or an
    os.PathLike), so that ``notes, tempos = midi_notes(path)`` works.

    Both are plain float64 2-D arrays with the columns of Octave's
    [N, T] = midi_notes (file), holding the same numbers: columns index
    as in Octave (notes[:, 0] the onsets), and the arrays go straight into
    NumPy arithmetic, masks and sorting, which a structured array's named
    fields do not without views. notes columns: onset (s), offset (s),
    channel 1-16, key, velocity, track from 1. tempo_map columns: tick,
    seconds, tempo (microseconds per quarter note), track (0 for the whole
    file's map).

    Raises OSError for a file that cannot be opened or read, ValueError for
    one that is not a complete Standard MIDI File (with the reader's words);
    bytes after the announced tracks give a UserWarning
    (midikit:midi_notes:trailing_data) through warnings.warn.
    """
    notes, tempos = _midi_notes.call(_os.fsdecode(_os.fspath(file)), nout=2)
    return MidiNotes(notes, tempos)


def align_path_kernel(*args, nout=1):
    """P, or (P, cost) with nout=2: the cheapest monotonic path (L x 2,
    1-based row and column) through a cost matrix D, align_path_kernel(D,
    steps), or through the cosine distances of the columns of X and Y,
    align_path_kernel(X, Y, steps); options "subsequence" and "band", B
    follow, as in Octave."""
    return _align_path_kernel.call(*args, nout=nout)


def instfreq_kernel(x, nf, w, h, sr, k, *, nout=2):
    """(I, S): instantaneous frequencies and the complex spectrum of signal
    x. Always two. The frames are transformed with FFTW's real-to-complex
    transform where the package was built with FFTW (TRANSFORM == "fftw"),
    as Octave's fft does, so I and S equal Octave's to the last bit; else
    with numpy.fft.fft (TRANSFORM == "numpy.fft"), equal within rounding."""
    return _instfreq_kernel.call(x, nf, w, h, sr, k, nout=nout)


# The Octave functions over the modules, with the same options and numbers.
from .scores import midi_chromagram  # noqa: E402
from .spectra import audio_chromagram, chroma_mask, instfreq_spectrogram  # noqa: E402
from .pitch import pitch_track  # noqa: E402
from .picture import chroma_picture  # noqa: E402

__all__ += ["midi_chromagram", "instfreq_spectrogram", "chroma_mask", "audio_chromagram", "pitch_track",
            "chroma_picture"]
