# SPDX-License-Identifier: MIT
# The midikit Python package against the Octave-native build: the expected
# values below were computed by the .oct modules on the same inputs.
import struct
import warnings

import numpy as np
import pytest

import midikit

I8 = 100 + np.array([0, 0.5, 10, 0.5, 20, 0.5, 20, 20.5])
PT_I = np.stack([I8, I8 * 1.01], axis=1)
PT_S = np.stack([np.ones(8), np.arange(1, 9.0)], axis=1)
WIDE = (0, 0, 1e9, 1e9)


def test_chroma_kernel_matches_octave():
    c, off = midikit.chroma_kernel(np.array([[440, 1000, 261.63], [880, 500, 330]]),
                                   np.array([[1, 2, 3], [0.5, 1, 2]]), 12, nout=2)
    want = np.zeros((12, 3))
    want[0, 0], want[2, 1], want[3, 2], want[7, 2] = 1.5, 3, 3, 2
    assert c.dtype == np.float64 and c.shape == (12, 3)
    np.testing.assert_array_equal(c, want)
    np.testing.assert_array_equal(off, [[0.0]])


def test_pitchtrack_kernel_matches_octave():
    p, g = midikit.pitchtrack_kernel(PT_I, PT_S, 1, *WIDE)
    want_p = np.zeros((8, 2))
    want_p[0] = [100, 101]
    want_p[5] = [110.25, 110.45727272727272]
    want_p[7] = [120.5, 121.705]
    want_g = np.zeros((8, 2))
    want_g[0], want_g[5], want_g[7] = [1, 1], [2, 11], [1, 8]
    np.testing.assert_allclose(p, want_p, rtol=1e-14)
    np.testing.assert_array_equal(g, want_g)
    # A Fortran-order copy and a view that is neither order read the same.
    p2, _ = midikit.pitchtrack_kernel(np.asfortranarray(PT_I), np.asfortranarray(PT_S), 1, *WIDE)
    np.testing.assert_array_equal(p2, p)
    big_i = np.zeros((16, 4))
    big_i[::2, 1::2] = PT_I
    big_s = np.zeros((16, 4))
    big_s[::2, 1::2] = PT_S
    p3, g3 = midikit.pitchtrack_kernel(big_i[::2, 1::2], big_s[::2, 1::2], 1, *WIDE)
    np.testing.assert_array_equal(p3, p)
    np.testing.assert_array_equal(g3, g)


def test_boxoverlap_kernel_matches_octave():
    area, norm = midikit.boxoverlap_kernel([0, 1], [2, 3], [2, 2], [0, 1], [0.5, 1], [1.5, 4],
                                           [1.5, 3], [0.5, 0], 0, nout=2)
    np.testing.assert_array_equal(area, [[1, 2], [0.25, 2]])
    np.testing.assert_allclose(norm, [[0.25, 2 / 9], [0.125, 2 / 9]], rtol=1e-15)
    with pytest.raises(ValueError, match="not an array of more dimensions"):
        midikit.boxoverlap_kernel(np.zeros((2, 1, 2)), 1, 1, 0, 0, 1, 1, 0, 0)


def test_instfreq_kernel_matches_octave():
    i, s = midikit.instfreq_kernel(np.sin(0.3 * np.arange(40)), 16, 16, 8, 8000, 9)
    assert i.shape == (9, 4) and s.dtype == np.complex128
    np.testing.assert_allclose(i[1], [384.72752527613022, 339.3685266593468, 368.80298804933,
                                      430.06337299609345], rtol=1e-9)
    np.testing.assert_allclose(i[8], 4000, rtol=1e-12)
    np.testing.assert_allclose(s[1], [0.69050498499810242 - 0.66873803340089832j,
                                      -1.0183480729750054 + 0.079352314613807179j,
                                      0.81134195349251059 + 0.5517102371811522j,
                                      -0.17820884234566428 - 0.89300763800811023j], rtol=1e-9)


def test_unitsum_and_rowscale_against_numpy():
    a = np.arange(12.0).reshape(3, 4)
    x, total = midikit.unitsum_kernel(a, nout=2)
    np.testing.assert_allclose(x, a / a.sum(), rtol=1e-15)
    assert total.shape == (1, 1) and total[0, 0] == a.sum()
    xc = midikit.unitsum_kernel(np.array([[1, 2], [3, 4 + 2j]]))
    np.testing.assert_allclose(xc, [[0.1, 0.2], [0.3, 0.4 + 2j]], rtol=1e-15)
    v = np.array([2.0, -1.0, 0.5])
    for view in (a, np.asfortranarray(a), a[:, ::2], a.T.copy().T, np.arange(3, dtype=np.int32)):
        np.testing.assert_allclose(midikit.rowscale_kernel(view, v),
                                   view * v.reshape((-1,) + (1,) * (view.ndim - 1)))
    np.testing.assert_array_equal(midikit.rowscale_kernel(a.astype(np.float32), v), a * v[:, None])


def test_wrong_dtype_raises_type_error():
    with pytest.raises(TypeError, match="float64"):
        midikit.unitsum_kernel(np.array(["a", "b"]))
    with pytest.raises(TypeError, match="float64"):
        midikit.rowscale_kernel(np.zeros((2, 2)), np.array([object(), object()]))


def test_error_leaves_interpreter_working():
    with pytest.raises(ValueError, match="rowscale_kernel: v must have at least as many"):
        midikit.rowscale_kernel(np.ones((3, 2)), [1.0])
    with pytest.raises(ValueError, match="Exactly two outputs required"):
        midikit.pitchtrack_kernel(PT_I, PT_S, 1, *WIDE, nout=1)
    np.testing.assert_array_equal(midikit.rowscale_kernel(np.ones((2, 2)), [3, 4]),
                                  [[3, 3], [4, 4]])


def test_midi_notes(tmp_path):
    trk = bytes([0, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0, 0x90, 64, 80, 0x30, 0x80, 64, 0,
                 0, 0xFF, 0x2F, 0])
    path = tmp_path / "two.mid"
    path.write_bytes(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" +
                     struct.pack(">I", len(trk)) + trk)
    notes, tempos = midikit.midi_notes(path)
    np.testing.assert_array_equal(notes, [[0, 0.5, 1, 60, 100, 1], [0.5, 0.75, 1, 64, 80, 1]])
    np.testing.assert_array_equal(tempos, [[0, 0, 500000, 0]])
    with pytest.raises(OSError, match="Cannot open"):
        midikit.midi_notes(tmp_path / "missing.mid")
    # Trailing bytes after the track: a warning with its identifier.
    path.write_bytes(path.read_bytes() + b"junk")
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        midikit.midi_notes(str(path))
    assert any("midikit:" in str(w.message) for w in seen)
    # Made an error, the warning ends the call; the next call still works.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match="midikit:"):
            midikit.midi_notes(str(path))
    with pytest.warns(UserWarning):
        np.testing.assert_array_equal(midikit.midi_notes(str(path)).notes, notes)
