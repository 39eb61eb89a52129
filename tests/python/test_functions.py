# SPDX-License-Identifier: MIT
# The Python functions over the modules: their checks (the Octave
# functions' words), what their options do, and that their signatures and
# help carry every option of the Octave functions with the same defaults.
import doctest
import inspect
import math
import os
import re
import struct
import sys
from pathlib import Path

import numpy as np
import pytest

import midikit
import midikit.picture
import midikit.pitch
import midikit.scores
import midikit.spectra

SR = 22050
FUNCTION_DIR = Path(os.environ.get("MIDIKIT_FUNCTION_DIR") or Path(__file__).resolve().parents[2] / "mex" / "functions")
NOTE = [[0, 1, 1, 60, 100, 1]]


def tone(f, amps, n, sr=SR):
    k = np.arange(n)
    return sum(a * np.sin(2 * np.pi * (h + 1) * f * k / sr) for h, a in enumerate(amps))


Z = np.zeros((4096, 1))
ERRORS = [
    (midikit.midi_chromagram, (np.ones((3, 4)), [0, 1]), {}, ValueError, "N must be the notes"),
    (midikit.midi_chromagram, ("notes", [0, 1]), {}, TypeError, "N must be the notes"),
    (midikit.midi_chromagram, (NOTE, [0, 0.2, 0.1]), {}, ValueError, "T must hold finite frame times that increase"),
    (midikit.midi_chromagram, (NOTE, [0, 1]), {"harmonics": 0}, ValueError, '"harmonics" must be a whole number'),
    (midikit.midi_chromagram, (NOTE, [0, 1]), {"decay": -1}, ValueError, '"decay" must be a time'),
    (midikit.midi_chromagram, (NOTE, [0, 1]), {"release": math.inf}, ValueError, '"release" must be a time'),
    (midikit.midi_chromagram, (NOTE, [0, 1]), {"drums": 2}, ValueError, '"drums" must be true or false'),
    (midikit.midi_chromagram, (NOTE, [0, 1]), {"colour": 1}, TypeError, "midi_chromagram: unknown option 'colour'"),
    (midikit.instfreq_spectrogram, (np.zeros((2, 1000)), 256, 128, 8000), {}, ValueError,
     r"instfreq_spectrogram: X looks transposed: 2 rows of 1000 samples.*pass x\.'"),
    (midikit.instfreq_spectrogram, (np.zeros(1000), 256, 128, [8000, 1]), {}, ValueError,
     r"instfreq_spectrogram: SR must be the sample rate in Hz, one finite number above 0 \(it is \[8000 1\]; "
     r"the call is instfreq_spectrogram \(x, W, H, SR, ...\)\)"),
    (midikit.instfreq_spectrogram, (np.zeros(1000), 0, 128, 8000), {}, ValueError,
     r"instfreq_spectrogram: W must be a whole number of samples, at least 1 \(it is 0\)"),
    (midikit.instfreq_spectrogram, (np.zeros(1000), 256, 128, 8000, 300), {}, ValueError,
     r"instfreq_spectrogram: K must be a whole number of bins, from 0 to 256 \(it is 300\)"),
    (midikit.instfreq_spectrogram, (np.zeros(100), 256, 128, 8000), {}, ValueError,
     r"instfreq_spectrogram: X has 100 samples, fewer than one window \(256\)"),
    (midikit.instfreq_spectrogram, (np.zeros((1000, 2)), 256, 128, 8000), {}, ValueError, "X has 2 channels"),
    (midikit.instfreq_spectrogram, (np.zeros((1000, 2)), 256, 128, 8000, None, 3), {}, ValueError,
     "CHANNEL must be a column number from 1 to 2"),
    (midikit.chroma_mask, (np.ones((3, 3)), np.ones((4, 4))), {}, ValueError,
     "chroma_mask: I and A must have the same size: I is 3x3, A is 4x4"),
    (midikit.chroma_mask, (np.ones((3, 3)), np.ones((3, 3)) + 1j), {}, TypeError,
     r"chroma_mask: A must be real magnitudes: pass abs \(S\)"),
    (midikit.chroma_mask, ("abc", np.ones(3)), {}, TypeError, "chroma_mask: I and A must be numeric matrices"),
    (midikit.chroma_mask, ([[1.0, 0.5]], [[440.0, -3.0]]), {}, ValueError, "chroma_mask: A holds negative values.*swapped"),
    (midikit.chroma_mask, ([[0.01, 0.0], [1, 0.9]], [[0, 0], [440, 445]]), {}, ValueError,
     "chroma_mask: I holds no frequency of 50 Hz or more and A values of 50 and more.*swapped"),
    (midikit.audio_chromagram, (22050, np.sin(np.arange(1, 4097))), {}, ValueError,
     r"audio_chromagram: SR must be the sample rate in Hz, one finite number above 0 \(it is a 4096x1 double; "
     r"the call is audio_chromagram \(x, SR, \.\.\.\)\)"),
    (midikit.audio_chromagram, (np.zeros((2, 110250)), 22050), {}, ValueError,
     r"audio_chromagram: X looks transposed: 2 rows of 110250 samples.*pass x\.'"),
    (midikit.audio_chromagram, (np.zeros((4096, 2)), 8000), {"channel": 3}, ValueError,
     'audio_chromagram: "channel" must be a column number from 1 to 2, or "mix"'),
    (midikit.audio_chromagram, (Z + 1j, 8000), {}, TypeError, "audio_chromagram: X must be real samples"),
    (midikit.audio_chromagram, (Z > 0, 8000), {}, TypeError, "audio_chromagram: X must be numeric samples"),
    (midikit.audio_chromagram, (Z, 8000), {"window": 0.5}, ValueError,
     r'audio_chromagram: "window" must be a whole number of samples, at least 1 \(it is 0.5\)'),
    (midikit.audio_chromagram, (Z, 8000), {"hop": 0}, ValueError,
     r'audio_chromagram: "hop" must be a whole number of samples, at least 1 \(it is 0\)'),
    (midikit.audio_chromagram, (np.zeros(100), 8000), {}, ValueError,
     r"audio_chromagram: X has 100 samples, fewer than one window \(2048\)"),
    (midikit.audio_chromagram, (Z, 8000), {"offset": math.nan}, ValueError,
     'audio_chromagram: "offset" must be one finite number'),
    (midikit.audio_chromagram, (Z, 8000), {"mask": "no"}, ValueError, 'audio_chromagram: "mask" must be true or false'),
    (midikit.audio_chromagram, (Z, 8000), {"colour": 1}, TypeError, "unknown option 'colour'"),
    (midikit.audio_chromagram, (Z, 8000), {"start": "D"}, ValueError, 'must be "A" or "C"'),
    (midikit.audio_chromagram, (np.zeros((4096, 2)), 8000), {}, ValueError, "X has 2 channels"),
    (midikit.pitch_track, (tone(220, [1], 8000, 8000), 8000), {"voicing": 2}, ValueError,
     r'pitch_track: "voicing" must be a share of the largest harmonic sum, from 0 to 1 \(it is 2\)'),
    (midikit.pitch_track, (tone(220, [1], 8000, 8000), 8000), {"harmonics": 0}, ValueError,
     r'pitch_track: "harmonics" must be a whole number, at least 1 \(it is 0\)'),
    (midikit.pitch_track, (Z, 8000), {"range": 100}, ValueError,
     r'pitch_track: "range" must be \[LOW HIGH\] in Hz with 0 < LOW < HIGH \(it is 100\)'),
    (midikit.pitch_track, (Z, 8000), {"range": [5000, 6000]}, ValueError,
     r'pitch_track: the "range" starts at 5000 Hz, at or above SR / 2 \(4000 Hz\)'),
    (midikit.pitch_track, (Z, 8000), {"guard": -1}, ValueError,
     r'pitch_track: "guard" must be a share of the best harmonic sum \(0: no guard\), from 0 to 1'),
    (midikit.pitch_track, (Z, 8000), {"tolerance": 0}, ValueError,
     r'pitch_track: "tolerance" must be a number of cents, above 0 and at most 600 \(it is 0\)'),
    (midikit.pitch_track, (8000, Z), {}, ValueError, "pitch_track: SR must be the sample rate in Hz"),
    (midikit.pitch_track, (np.zeros((2, 4096)), 8000), {}, ValueError,
     "pitch_track: X looks transposed: 2 rows of 4096 samples"),
    (midikit.pitch_track, (np.zeros((4096, 2)), 8000), {}, ValueError,
     r'pitch_track: X has 2 channels \(columns\): choose one, or "mix" for their mean, with "channel"'),
    (midikit.pitch_track, (Z, 8000), {"window": -1}, ValueError,
     'pitch_track: "window" must be a whole number of samples, at least 1'),
    (midikit.pitch_track, (Z, 8000), {"speed": 1}, TypeError, "unknown option 'speed'"),
    (midikit.pitch_track, (Z, 8000), {"range": [100, 50]}, ValueError, '"range" must be'),
    (midikit.pitch_track, (Z, 8000), {"window": 1024, "short": 2048}, ValueError,
     r'pitch_track: "short" must be a whole number of samples, from 0 to 1024 \(it is 2048\)'),
    (midikit.pitch_track, (Z, 8000), {"settle": -1}, ValueError,
     r'pitch_track: "settle" must be a whole number of frames, at least 0 \(it is -1\)'),
    (midikit.pitch_track, (Z, 8000), {"smooth": "yes"}, ValueError,
     r'pitch_track: "smooth" must be true or false \(it is "yes"\)'),
    (midikit.audio_chromagram, (Z, 8000), {"partials": -1}, ValueError,
     r'audio_chromagram: "partials" must be one finite number, at least 0 \(it is -1\)'),
    (midikit.audio_chromagram, (Z, 8000), {"partials": [1, 2]}, ValueError,
     'audio_chromagram: "partials" must be one finite number'),
    (midikit.audio_chromagram, (Z, 8000), {"partials": "on"}, ValueError,
     'audio_chromagram: "partials" must be one finite number'),
    (midikit.chroma_picture, (np.zeros((12, 3)), [1, 2, 3], [440, 440, 440]), {}, ValueError,
     r"chroma_picture: F0 needs its frame times: chroma_picture \(C, t, f0, tf0, ...\)"),
    (midikit.chroma_picture, (np.zeros((12, 3)), [1, 2, 3], [440, 440, 440], [1, 2]), {}, ValueError,
     r"chroma_picture: F0 and TF0 must have one element each per frame \(F0 has 3, TF0 2\)"),
    (midikit.chroma_picture, (np.zeros((12, 3)), [1, 2, 3]), {"notes": [[0, 1, 60]]}, ValueError,
     'chroma_picture: "notes" must be a note matrix as midi_notes gives it'),
    (midikit.chroma_picture, (np.zeros((12, 3)), [1, 2, 3]), {"drums": "yes"}, ValueError,
     'chroma_picture: "drums" must be true or false'),
    (midikit.chroma_picture, (np.zeros((12, 3)), [1, 2]), {}, ValueError,
     r"chroma_picture: C must be 12 x F with one time in T per column \(C has 3 columns, T 2 elements\)"),
    (midikit.chroma_picture, (np.zeros((11, 3)), [1, 2, 3]), {}, ValueError, "C must be 12 x F"),
    (midikit.chroma_picture, (np.zeros((12, 3)), [1, 2, 3]), {"colour": 1}, TypeError, "unknown option 'colour'"),
]


@pytest.mark.parametrize("f,args,kw,kind,words", ERRORS,
                         ids=["%s-%d" % (e[0].__name__, i) for i, e in enumerate(ERRORS)])
def test_wrong_arguments_raise_with_the_octave_words(f, args, kw, kind, words):
    with pytest.raises(kind, match=words):
        f(*args, **kw)


def test_midi_chromagram_options():
    N = [[0, 1, 1, 60, 127, 1], [0.5, 2, 1, 64, 127, 1], [0, 3, 10, 36, 127, 2]]
    t = np.arange(6) * 0.5
    C = midikit.midi_chromagram(N, t, start="C")
    np.testing.assert_array_equal(C[0], [1, 1, 0, 0, 0, 0])        # C4 sounds from 0 to 1 s
    np.testing.assert_array_equal(C[4], [0, 1, 1, 1, 0, 0])        # E4 from 0.5 to 2 s
    assert C.sum() == 5 and C.shape == (12, 6)
    np.testing.assert_array_equal(midikit.midi_chromagram(N, t), C[list(range(9, 12)) + list(range(9))])
    np.testing.assert_array_equal(midikit.midi_chromagram(N, t, start="C", drums=True)[0], [2, 2, 1, 1, 1, 1])
    N = [[0, 1, 1, 69, 64, 1]]
    t = [0, 0.5, 0.9, 1.0, 1.2]
    C = midikit.midi_chromagram(N, t, harmonics=3)
    np.testing.assert_allclose(C[0, :3], 1.6 * 64 / 127, rtol=1e-12)   # A and its octave
    np.testing.assert_allclose(C[7, :3], 0.36 * 64 / 127, rtol=1e-12)  # E, the fifth
    C = midikit.midi_chromagram(N, t, decay=0.5, release=0.1)
    np.testing.assert_allclose(C[0, :3], 64 / 127 * np.exp(-np.array([0, 0.5, 0.9]) / 0.5), rtol=1e-12)
    np.testing.assert_allclose(C[0, 3:], 64 / 127 * np.exp(-2) * np.exp(-np.array([0, 0.2]) / 0.1), rtol=1e-12)
    C = midikit.midi_chromagram(N + [[0, 1, 1, 72, 127, 1]], t, Normalize=True)   # names in any case
    np.testing.assert_array_equal(C[:, :3].max(axis=0), 1)
    np.testing.assert_array_equal(C[:, 4], 0)
    assert not midikit.midi_chromagram(np.zeros((0, 6)), np.arange(11) * 0.1).any()


def test_midi_chromagram_takes_what_midi_notes_returns(tmp_path):
    trk = bytes([0, 0x90, 60, 127, 0x60, 0x80, 60, 0, 0, 0xFF, 0x2F, 0])
    path = tmp_path / "one.mid"
    path.write_bytes(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(trk)) + trk)
    got = midikit.midi_chromagram(midikit.midi_notes(path), [0.1, 0.4, 0.6], start="C")
    np.testing.assert_array_equal(got[0], [1, 1, 0])


def test_instfreq_spectrogram_results_and_channels():
    x = tone(1000, [1], 8000, 8000)
    I, S, t, f = midikit.instfreq_spectrogram(x, 256, 128, 8000, nout=4)
    assert I.shape == S.shape == (129, (8000 - 256) // 128 + 1) and t.shape == (I.shape[1],) and f.shape == (129,)
    np.testing.assert_array_equal(t[:2], np.array([128, 256]) / 8000)
    np.testing.assert_array_equal(f[[0, 1, -1]], [0, 31.25, 4000])
    k = np.argmax(np.abs(S[:, 9]))
    assert abs(I[k, 9] - 1000) < 1
    assert isinstance(midikit.instfreq_spectrogram(x, 256, 128, 8000), np.ndarray)    # nout=1: I
    y = np.column_stack([0.5 * tone(500, [1], 4000, 8000), 0.25 * tone(1500, [1], 4000, 8000)])
    q = np.round(y * 32768).astype(np.int16)
    for ch in (1, 2, "mix"):
        got = midikit.instfreq_spectrogram(q, 256, 128, 8000, None, ch, nout=2)
        want = midikit.instfreq_spectrogram(q.astype(float) / 32768, 256, 128, 8000, None, ch, nout=2)
        np.testing.assert_array_equal(got[1], want[1])
    np.testing.assert_array_equal(midikit.instfreq_spectrogram(y, 256, 128, 8000, None, "mix", nout=2)[1],
                                  midikit.instfreq_spectrogram((y[:, 0] + y[:, 1]) / 2, 256, 128, 8000, nout=2)[1])
    np.testing.assert_array_equal(midikit.instfreq_spectrogram(np.uint8(np.round(y[:, 0] * 100) + 128), 256, 128, 8000),
                                  midikit.instfreq_spectrogram(np.round(y[:, 0] * 100) / 128, 256, 128, 8000))


@pytest.mark.parametrize("name,f,lost", [
    ("instfreq_spectrogram", lambda x: midikit.instfreq_spectrogram(x, 256, 128, 8000, nout=3),
     "their I and S are NaN"),
    ("audio_chromagram", lambda x: midikit.audio_chromagram(x, 8000, window=256, hop=128, nout=3),
     "they are left empty"),
    ("pitch_track", lambda x: midikit.pitch_track(x, 8000, window=256, short=128, hop=128, nout=2),
     "they are left unvoiced"),
])
def test_nan_samples_warn_with_the_frames(name, f, lost):
    x = tone(440, [1, 0.5], 8000, 8000)
    x[[999, 6999]] = np.nan                # frame f holds samples f * 128 to f * 128 + 255
    with pytest.warns(UserWarning, match="^midikit:nan_samples: ") as seen:
        t = f(x)[-1]
    want = "midikit:nan_samples: %s: 4 frames (at %.2f to %.2f s, %.2f to %.2f s) hold NaN or Inf samples: %s" % (
        (name,) + tuple(t[[6, 7, 53, 54]]) + (lost,))
    assert [str(w.message) for w in seen] == [want]


def test_audio_chromagram_options():
    n = np.arange(SR)
    x = np.sin(2 * np.pi * 440 * n / SR) + 0.5 * np.sin(2 * np.pi * 880 * n / SR)
    C, offset, t, confidence = midikit.audio_chromagram(x, SR, nout=4)
    assert C.shape == (12, t.size) and np.argmax(C.sum(axis=1)) == 0 and abs(offset) < 0.02
    assert isinstance(offset, float) and confidence > 0.95
    np.testing.assert_array_equal(t[:2], np.array([1024, 1280]) / SR)
    Cc = midikit.audio_chromagram(x, SR, start="C", normalize=True)
    assert np.argmax(Cc.sum(axis=1)) == 9 and Cc.max() == 1
    rng = np.random.default_rng(1)
    y = np.sin(2 * np.pi * 440 * n / SR) + 1e-3 * rng.standard_normal(SR)
    share = [C[0].sum() / C.sum() for C in (midikit.audio_chromagram(y, SR), midikit.audio_chromagram(y, SR, mask=False))]
    assert share[0] > 0.9 and share[1] < share[0]
    assert not midikit.audio_chromagram(np.zeros(SR), SR).any()
    sharp = np.sin(2 * np.pi * 440 * 2 ** (0.2 / 12) * n / SR)
    _, o, _, c = midikit.audio_chromagram(sharp, SR, nout=4)
    assert abs(o - 0.2) <= 0.011 and c > 0.95
    _, o, _, c = midikit.audio_chromagram(sharp, SR, offset=-0.3, nout=4)
    assert o == -0.3 and c < -0.95                  # half a semitone off the tone
    assert midikit.audio_chromagram(np.zeros(SR), SR, nout=4)[3] == 0
    st = np.column_stack([x, 0.5 * sharp])
    np.testing.assert_array_equal(midikit.audio_chromagram(st, SR, channel="mix"),
                                  midikit.audio_chromagram((st[:, 0] + st[:, 1]) / 2, SR))
    v = np.round(y * 100)
    C = midikit.audio_chromagram((256 * v).astype(np.int16), SR)
    for a in (v.astype(np.int8), v.astype(np.int32) * 2 ** 24, v.astype(np.int64) * 2 ** 56):
        np.testing.assert_array_equal(midikit.audio_chromagram(a, SR), C)
    # Faint int16 noise weighs nothing: the floor for silence holds for integers.
    assert not midikit.audio_chromagram(np.round(rng.standard_normal(44100)).astype(np.int16), SR).any()


def test_pitch_track_options():
    x = tone(220, [0.3, 1, 0.5, 0.4, 0.3], SR)             # the second harmonic is the strongest
    f0, t, score = midikit.pitch_track(x, SR, nout=3)
    assert f0.shape == t.shape == score.shape and abs(np.median(f0) - 220) < 220 * (2 ** (10 / 1200) - 1)
    y = np.concatenate([tone(330, [1, 0.5, 0.3], SR // 2), np.zeros(SR // 2), tone(440, [1, 0.5, 0.3], SR // 2)])
    f0, t = midikit.pitch_track(y, SR, nout=2)
    assert np.isnan(f0[(t > 0.6) & (t < 0.9)]).all()
    assert abs(np.median(f0[(t > 0.1) & (t < 0.4)]) - 330) < 2 and abs(np.median(f0[(t > 1.1) & (t < 1.4)]) - 440) < 2
    assert np.isnan(midikit.pitch_track(np.zeros(SR), SR)).all()
    f0 = midikit.pitch_track(tone(330, [1, 0.5, 0.3], 3000), SR)      # fewer frames than half a second holds
    assert f0.size == 4 and np.all(np.abs(f0 - 330) < 2)
    # The octave-jump guard: where the fundamental fades the pitch stays;
    # without the guard it jumps to the octave.
    tt = np.arange(SR) / SR
    dip = 0.5 * (1 - np.cos(2 * np.pi * np.clip((tt - 0.4) / 0.2, 0, 1)))
    z = tone(200, [1, 1, 0.2, 0.6], SR) - dip * (0.97 * np.sin(2 * np.pi * 200 * tt) + 0.2 * np.sin(2 * np.pi * 600 * tt))
    f0 = midikit.pitch_track(z, SR)
    assert np.all(np.abs(f0[~np.isnan(f0)] - 200) < 3)
    assert np.any(np.abs(midikit.pitch_track(z, SR, guard=0) - 400) < 5)
    # A quiet tone an octave below: capped, its even harmonics do not make it the pick.
    w = 0.25 * tone(150, [1], SR) + tone(300, 0.8 ** np.arange(1, 7), SR)
    f0 = midikit.pitch_track(w, SR)
    assert np.all(np.abs(f0[~np.isnan(f0)] - 300) < 3)
    assert np.any(np.abs(midikit.pitch_track(w, SR, even=math.inf) - 150) < 2)
    q = np.round(np.column_stack([tone(220, [1, 0.5, 0.3], SR), tone(330, [1, 0.5], SR)]) / 4 * 32768).astype(np.int16)
    for ch in (1, 2, "mix"):
        np.testing.assert_array_equal(midikit.pitch_track(q, SR, channel=ch, nout=3)[2],
                                      midikit.pitch_track(q / 32768, SR, channel=ch, nout=3)[2])


def test_pitch_track_short_window_and_settle():
    # Only frames whose long window spans the note change read otherwise
    # with the short window; a run longer than "settle" is left unvoiced
    # (where the long window alone already reads the new note after the rise
    # of energy, it may keep the old one), a shorter one takes the new note's
    # pitch.
    x = np.concatenate([tone(220, [1, 0.5, 0.3], SR // 2), tone(330, [1, 0.5, 0.3], SR // 2)])
    f0, t = midikit.pitch_track(x, SR, short=1024, nout=2)
    g0 = midikit.pitch_track(x, SR, short=0)
    d = np.flatnonzero(~((f0 == g0) | (np.isnan(f0) & np.isnan(g0))))
    assert d.size and np.all((np.isnan(f0[d]) | (np.abs(g0[d] - 330) < 2)) & (np.abs(t[d] - 0.5) < 1024 / SR))
    assert np.all(np.abs(midikit.pitch_track(x, SR, short=1024, settle=9)[d] - 330) < 2)
    np.testing.assert_array_equal(midikit.pitch_track(x, SR, short=1024, settle=0), f0)


def test_audio_chromagram_partials():
    # C4 with 8 harmonics of falling strength reads as C alone, its 3rd, 5th
    # and 7th partials gone and no weight added; sines a third and a fifth
    # apart (no partials) are untouched; the offset and confidence stay.
    n = np.arange(SR)
    x = sum(np.sin(2 * np.pi * 261.63 * h * n / SR) / h for h in range(1, 9))
    C0 = midikit.audio_chromagram(x, SR, start="C")
    C1 = midikit.audio_chromagram(x, SR, start="C", partials=1.5)
    assert C0[0].sum() / C0.sum() < 0.75 and C1[0].sum() / C1.sum() > 0.99
    assert C1[[4, 7, 10]].sum() / C1.sum() < 0.01 and np.all(C1 <= C0)
    np.testing.assert_array_equal(midikit.audio_chromagram(x, SR, partials=0), midikit.audio_chromagram(x, SR))
    y = sum(np.sin(2 * np.pi * f * n / SR) for f in (261.63, 329.63, 392.00))
    np.testing.assert_array_equal(midikit.audio_chromagram(y, SR, partials=2), midikit.audio_chromagram(y, SR))
    _, o0, _, c0 = midikit.audio_chromagram(x, SR, nout=4)
    _, o1, _, c1 = midikit.audio_chromagram(x, SR, partials=1.5, nout=4)
    assert (o1, c1) == (o0, c0)


def red_lines(fig):
    return sum(1 for ax in fig.axes for line in ax.lines if line.get_color() == "r")


def test_chroma_picture_draws_and_writes(tmp_path):
    pytest.importorskip("matplotlib")
    N = [[0, 1, 1, 60, 100, 1], [0, 0.5, 10, 36, 100, 2], [0.5, 1, 10, 42, 100, 2]]
    fig = midikit.chroma_picture(np.ones((12, 3)), [0.2, 0.5, 0.8], [440, np.nan, 440], [0.2, 0.5, 0.8], notes=N,
                                 file=tmp_path / "a.png")
    assert red_lines(fig) == 2                          # the piano note, in each panel; no drums
    fig = midikit.chroma_picture(np.ones((12, 3)), [0.2, 0.5, 0.8], notes=N, drums=True, file=str(tmp_path / "b.png"))
    assert red_lines(fig) == 3 and len(fig.axes) == 1
    png = (tmp_path / "a.png").read_bytes()
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", png[16:24]) == (1000, 700)
    # Nothing voiced: the lower panel holds only the notes.
    f0 = np.full(5, np.nan)
    midikit.chroma_picture(np.zeros((12, 5)), np.arange(5.0), f0, np.arange(5.0), notes=N[:1], file=tmp_path / "c.png")
    assert (tmp_path / "c.png").stat().st_size > 0


def test_chroma_picture_without_matplotlib(monkeypatch):
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    with pytest.raises(ImportError, match="chroma_picture: drawing needs matplotlib"):
        midikit.chroma_picture(np.zeros((12, 3)), [1, 2, 3])


# The Octave functions' options and defaults, read from their sources.

def octave_defaults(name):
    src = (FUNCTION_DIR / (name + ".m")).read_text()
    body = re.search(r'options_of \(me, struct \((.*?)\),\s*varargin\)', src, re.S).group(1)
    parts, depth, cur = [], 0, ""
    for ch in body:
        depth += 1 if ch in "[(" else -1 if ch in "])" else 0
        if ch == "," and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
    parts.append(cur.strip())

    def value(s):
        s = " ".join(s.split())
        if s in ("[]", '""', "''"):
            return None
        if s.startswith('"'):
            return s.strip('"')
        if s in ("true", "false"):
            return s == "true"
        if s.startswith("["):
            return tuple(float(e) for e in s.strip("[]").split())
        return float(s.replace("Inf", "inf"))
    return {parts[i].strip('"'): value(parts[i + 1]) for i in range(0, len(parts), 2)}


@pytest.mark.skipif(not FUNCTION_DIR.is_dir(), reason="the Octave functions' sources are not here")
@pytest.mark.parametrize("name", ["midi_chromagram", "audio_chromagram", "pitch_track", "chroma_picture"])
def test_same_options_and_defaults_as_octave(name):
    f = getattr(midikit, name)
    params = inspect.signature(f).parameters
    doc = inspect.getdoc(f)
    for option, default in octave_defaults(name).items():
        assert option in params, (name, option)
        mine = params[option].default
        mine = None if mine in ("", None) else mine
        if isinstance(default, tuple):
            mine = tuple(float(e) for e in mine)
        assert mine == default, (name, option, mine, default)
        assert re.search(r"^%s\b.*:" % option, doc, re.M) or re.search(r"\b%s\b.*:.*optional" % option, doc, re.M), \
            (name, option)
    # help() shows the NumPy sections.
    for section in ("Parameters", "Returns", "Raises", "Examples"):
        assert "\n%s\n%s\n" % (section, "-" * len(section)) in doc, (name, section)


@pytest.mark.parametrize("module", [midikit.scores, midikit.spectra, midikit.pitch, midikit.picture],
                         ids=lambda m: m.__name__)
def test_the_examples_of_the_help_run(module):
    result = doctest.testmod(module, extraglobs={"midikit": midikit, "np": np, "math": math},
                             optionflags=doctest.NORMALIZE_WHITESPACE)
    assert result.failed == 0
