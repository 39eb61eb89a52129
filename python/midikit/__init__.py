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
"""
import os as _os

from . import _boxoverlap_kernel, _chroma_kernel, _instfreq_kernel, _midi_notes
from . import _pitchtrack_kernel, _rowscale_kernel, _unitsum_kernel

__all__ = ["boxoverlap_kernel", "unitsum_kernel", "rowscale_kernel", "chroma_kernel",
           "pitchtrack_kernel", "midi_notes", "instfreq_kernel"]


def boxoverlap_kernel(left_a, right_a, upper_a, lower_a, left_b, right_b, upper_b, lower_b,
                      trace, *, nout=1):
    """area, or (area, norm) with nout=2: the overlaps of boxes A with boxes B."""
    return _boxoverlap_kernel.call(left_a, right_a, upper_a, lower_a, left_b, right_b,
                                   upper_b, lower_b, trace, nout=nout)


def unitsum_kernel(a, *, nout=1):
    """x, or (x, total) with nout=2: a scaled to sum to one. Dense arrays
    only: a scipy.sparse matrix raises TypeError."""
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


def midi_notes(file, *, nout=1):
    """notes (n x 6), or (notes, tempos) with nout=2, of a MIDI file.
    file is a str or an os.PathLike."""
    return _midi_notes.call(_os.fsdecode(_os.fspath(file)), nout=nout)


def instfreq_kernel(x, nf, w, h, sr, k, *, nout=2):
    """(I, S): instantaneous frequencies and the complex spectrum of signal
    x, transformed with numpy.fft.fft. Always two."""
    return _instfreq_kernel.call(x, nf, w, h, sr, k, nout=nout)
