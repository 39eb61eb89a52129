# SPDX-License-Identifier: MIT
# Same numbers from Python and from Octave's native build: every module and
# every function over them runs in both on the same inputs (saved to a .mat
# file that both read), Octave once for all cases, and the results are
# compared. Bit for bit where no transform is involved, and everywhere when
# the package transforms with FFTW as Octave does (midikit.TRANSFORM ==
# "fftw"); with numpy.fft, instfreq_kernel and what is computed from it
# agree within bounds. The functions are also run with one stand-in
# transform in both languages (plain arithmetic on the frames, no FFT),
# which makes everything downstream of it bit for bit whatever the
# transform: masks, histograms, offsets, confidences, picks, voicing.
import os
import struct
import subprocess
import textwrap
import warnings

import numpy as np
import pytest

import midikit
import midikit._shared
import midikit.pitch
import midikit.spectra

scipy_io = pytest.importorskip("scipy.io", reason="the exchange with Octave goes through scipy.io's .mat files")

OCTAVE = os.environ.get("MIDIKIT_OCTAVE", "")
OCT_DIR = os.environ.get("MIDIKIT_OCT_DIR", "")
FUNCTION_DIR = os.environ.get("MIDIKIT_FUNCTION_DIR", "")
CORPUS = os.environ.get("MIDI_CORPUS_DIR", "")

pytestmark = pytest.mark.skipif(
    not (OCTAVE and os.path.isdir(OCT_DIR) and os.path.isfile(os.path.join(OCT_DIR, "instfreq_kernel.oct"))
         and os.path.isfile(os.path.join(FUNCTION_DIR, "audio_chromagram.m"))),
    reason="needs Octave and the native build (MIDIKIT_OCTAVE, MIDIKIT_OCT_DIR, MIDIKIT_FUNCTION_DIR)")

SR = 22050
SAME_TRANSFORM = getattr(midikit, "TRANSFORM", "numpy.fft") == "fftw"

# The stand-in transform, the same arithmetic in both languages: frame f's
# samples as the spectrum's real part and the next ones as its imaginary
# part, each bin's centre frequency moved by its sample times a bin width;
# a NaN or Inf sample anywhere in a frame spoils its first bin, as a real
# transform spoils every bin.
FAKE_M = """\
function [I, S] = instfreq_kernel (x, Nf, W, H, SR, K)
  x = x(:);
  F = floor ((numel (x) - W) / H) + 1;
  base = (0:F - 1) * H;
  X = x(mod ((0:K - 1)', W) + 1 + base);
  Y = x(mod ((1:K)', W) + 1 + base);
  S = complex (X, Y);
  S(1,:) += 0 * sum (x((1:W)' + base), 1);
  I = (0:K - 1)' * SR / Nf + X * (SR / Nf);
endfunction
"""


class FakeTransform:
    @staticmethod
    def call(x, nf, w, h, sr, k, nout=2):
        x = np.asarray(x, dtype=np.float64).reshape(-1)
        f = (x.size - w) // h + 1
        base = np.arange(f) * h
        X = x[np.mod(np.arange(k), w)[:, None] + base]
        Y = x[np.mod(np.arange(1, k + 1), w)[:, None] + base]
        S = X + 1j * Y
        S[0] += 0 * np.sum(x[np.arange(w)[:, None] + base], axis=0)
        I = np.arange(k, dtype=np.float64)[:, None] * sr / nf + X * (sr / nf)
        return np.asfortranarray(I), np.asfortranarray(S)


def midi_file(path):
    """A format-1 file: a tempo track with a tempo change, a melody with
    overlapping notes and running status, a drum track on channel 10."""
    def track(body):
        return b"MTrk" + struct.pack(">I", len(body)) + body
    tempo = bytes([0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20,          # 500000 us
                   0x83, 0x00, 0xFF, 0x51, 3, 0x05, 0x16, 0x15,  # 333333 us at tick 384
                   0, 0xFF, 0x2F, 0])
    melody = bytearray()
    for i, key in enumerate([60, 64, 67, 72, 71, 69, 67, 65, 64, 62, 60]):
        melody += bytes([0, 0x90, key, 60 + 5 * i, 0x60, key + 12, 50])   # running status
        melody += bytes([0x30, 0x80, key, 0, 0, 0x80, key + 12, 0])
    melody += bytes([0, 0xFF, 0x2F, 0])
    drums = bytearray()
    for i in range(16):
        drums += bytes([0, 0x99, 36 if i % 2 == 0 else 42, 100, 0x30, 0x89, 36 if i % 2 == 0 else 42, 0])
    drums += bytes([0, 0xFF, 0x2F, 0])
    path.write_bytes(b"MThd" + struct.pack(">IHHH", 6, 1, 3, 96) + track(tempo) + track(bytes(melody))
                     + track(bytes(drums)))


def corpus_files(count=3):
    """A few files of the corpus: the smallest, the largest and one between."""
    if not os.path.isdir(CORPUS):
        return []
    files = sorted((os.path.getsize(os.path.join(CORPUS, f)), os.path.join(CORPUS, f))
                   for f in os.listdir(CORPUS) if f.lower().endswith((".mid", ".midi")))
    if len(files) <= count:
        return [f for _, f in files]
    return [files[0][1], files[len(files) // 2][1], files[-1][1]]


def tone(freqs, amps, n, rng):
    k = np.arange(n)
    return sum(a * np.sin(2 * np.pi * f * k / SR) for f, a in zip(freqs, amps)) + 1e-3 * rng.standard_normal(n)


def melody(rng, seconds):
    parts = []
    while sum(p.size for p in parts) < seconds * SR:
        f = 440 * 2 ** (rng.integers(-12, 12) / 12)
        n = int(SR * rng.uniform(0.2, 0.8))
        parts.append(tone([f, 2 * f, 3 * f, 4 * f], [0.3, 1, 0.5, 0.3], n, rng) * np.exp(-3 * np.arange(n) / SR))
        parts.append(1e-3 * rng.standard_normal(int(SR * rng.uniform(0, 0.3))))
    return np.concatenate(parts)


def inputs(tmp):
    rng = np.random.default_rng(34)
    v = {}
    # Signals: a sharp two-tone mix of 40 s (several blocks of
    # audio_chromagram), noise (its offset settles late), a melody with
    # rests of 30 s (two blocks of pitch_track), a stereo int16 excerpt, and
    # one with NaN and Inf samples.
    n = np.arange(40 * SR)
    v["x"] = (0.5 * np.sin(2 * np.pi * 440 * 2 ** (0.1 / 12) * n / SR)
              + 0.3 * np.sin(2 * np.pi * 659.3 * n / SR * (1 + 0.01 * np.sin(n / SR)))
              + 0.01 * rng.standard_normal(n.size))
    v["noise"] = 0.1 * rng.standard_normal(60 * SR)
    v["mel"] = melody(rng, 30)
    v["xi"] = np.round(np.column_stack([v["x"][:5 * SR], 0.5 * v["mel"][:5 * SR]]) * 20000).astype(np.int16)
    xn = v["mel"][:4 * SR].copy()
    xn[[20000, 50000]] = np.nan
    xn[60000:60100] = np.inf
    v["xn"] = xn
    v["short"] = np.sin(0.3 * np.arange(40)) + 0.1 * np.cos(0.05 * np.arange(40) ** 2)
    # The kernels' own inputs, made in Python.
    v["I1"], v["S1"] = midikit.instfreq_kernel(v["mel"][:3 * SR], 2048, 2048, 256, SR, 400)
    v["A1"] = np.abs(v["S1"])
    v["M1"] = v["I1"] * midikit.chroma_mask(v["I1"], v["A1"])
    v["boxes_a"] = rng.uniform(0, 10, (4, 30))
    v["boxes_b"] = rng.uniform(0, 10, (4, 25))
    v["boxes_a"][1] = v["boxes_a"][0] + rng.uniform(-1, 3, 30)
    v["boxes_a"][2] = v["boxes_a"][3] + rng.uniform(-1, 3, 30)
    v["boxes_b"][1] = v["boxes_b"][0] + rng.uniform(0, 3, 25)
    v["boxes_b"][2] = v["boxes_b"][3] + rng.uniform(0, 3, 25)
    v["U"] = rng.uniform(0, 1, (17, 9))
    v["Uc"] = v["U"] + 1j * rng.uniform(-1, 1, (17, 9))
    v["rv"] = rng.uniform(-2, 2, 17)
    v["D"] = rng.uniform(0, 1, (30, 40))
    v["X"] = rng.uniform(0, 1, (12, 30))
    v["Y"] = rng.uniform(0, 1, (12, 45))
    v["Y"][:, 10] = 0
    v["band"] = np.vstack([np.maximum(1, np.arange(40) * 30 // 40 - 5), np.minimum(30, np.arange(40) * 30 // 40 + 6)]).astype(float)
    # Notes: of a file written here and of a few corpus files.
    path = tmp / "three.mid"
    midi_file(path)
    cut = tmp / "cut.mid"
    cut.write_bytes(path.read_bytes()[:60])        # a track that ends too soon
    v["files"] = np.array([str(path), str(cut)] + corpus_files(), dtype=object)
    v["t"] = np.arange(0.05, 12, 0.0116)
    return v


# Each case: a name, the Octave call, the Python call and how many results.
# The stand-in transform's cases start with "fake_".
def cases(v):
    c = [
        ("pitchtrack", "pitchtrack_kernel (I1, S1, 21.5, 54, 60, 4000, 5000)",
         lambda: midikit.pitchtrack_kernel(v["I1"], v["S1"], 21.5, 54, 60, 4000, 5000), 2),
        ("pitchtrack_a", "pitchtrack_kernel (I1, A1, 10.7, -Inf, -Inf, Inf, Inf)",
         lambda: midikit.pitchtrack_kernel(v["I1"], v["A1"], 10.7, -np.inf, -np.inf, np.inf, np.inf), 2),
        ("chroma", "chroma_kernel (M1, A1, 12)", lambda: midikit.chroma_kernel(v["M1"], v["A1"], 12, nout=2), 2),
        ("chroma_given", "chroma_kernel (M1, A1, 12, 0.13)",
         lambda: midikit.chroma_kernel(v["M1"], v["A1"], 12, 0.13, nout=2), 2),
        ("chroma_24", "chroma_kernel (I1, A1, 24)", lambda: midikit.chroma_kernel(v["I1"], v["A1"], 24), 1),
        ("box", "boxoverlap_kernel (boxes_a(1,:), boxes_a(2,:), boxes_a(3,:), boxes_a(4,:), "
                "boxes_b(1,:), boxes_b(2,:), boxes_b(3,:), boxes_b(4,:), 0)",
         lambda: midikit.boxoverlap_kernel(*v["boxes_a"], *v["boxes_b"], 0, nout=2), 2),
        ("unitsum", "unitsum_kernel (U)", lambda: midikit.unitsum_kernel(v["U"], nout=2), 2),
        ("unitsum_c", "unitsum_kernel (Uc)", lambda: midikit.unitsum_kernel(v["Uc"], nout=2), 2),
        ("rowscale", "rowscale_kernel (U, rv)", lambda: midikit.rowscale_kernel(v["U"], v["rv"]), 1),
        ("rowscale_c", "rowscale_kernel (Uc, rv)", lambda: midikit.rowscale_kernel(v["Uc"], v["rv"]), 1),
        ("align", "align_path_kernel (D, [1 1 1])", lambda: midikit.align_path_kernel(v["D"], [1, 1, 1], nout=2), 2),
        ("align_sub", 'align_path_kernel (D(:,1:12), [2 1 1], "subsequence")',
         lambda: midikit.align_path_kernel(v["D"][:, :12], [2, 1, 1], "subsequence", nout=2), 2),
        ("align_xy", 'align_path_kernel (X, Y, [1 1 1], "band", [ones(1, 45); 30 * ones(1, 45)])',
         lambda: midikit.align_path_kernel(v["X"], v["Y"], [1, 1, 1], "band",
                                           np.vstack([np.ones(45), 30 * np.ones(45)]), nout=2), 2),
        ("align_band", 'align_path_kernel (D, [2 1 1], "band", band)',
         lambda: midikit.align_path_kernel(v["D"], [2, 1, 1], "band", v["band"], nout=2), 2),
        ("instfreq", "instfreq_kernel (mel(1:SR), 2048, 2048, 256, SR, 1025)",
         lambda: midikit.instfreq_kernel(v["mel"][:SR], 2048, 2048, 256, SR, 1025), 2),
        ("instfreq_pad", "instfreq_kernel (short, 16, 12, 4, 8000, 9)",
         lambda: midikit.instfreq_kernel(v["short"], 16, 12, 4, 8000, 9), 2),
        ("instfreq_few", "instfreq_kernel (x(1:SR), 1024, 1024, 100, SR, 100)",
         lambda: midikit.instfreq_kernel(v["x"][:SR], 1024, 1024, 100, SR, 100), 2),
    ]
    c += [("notes%d" % i, "midi_notes (files{%d})" % (i + 1),
           (lambda f=f: tuple(midikit.midi_notes(f))), 2) for i, f in enumerate(v["files"])]
    c += [
        ("midichroma", 'midi_chromagram (midi_notes (files{1}), t)',
         lambda: midikit.midi_chromagram(midikit.midi_notes(v["files"][0]), v["t"]), 1),
        ("midichroma_opts", 'midi_chromagram (midi_notes (files{1}), t, "start", "C", "drums", true, '
                            '"harmonics", 6, "decay", 0.7, "release", 0.2, "normalize", true)',
         lambda: midikit.midi_chromagram(midikit.midi_notes(v["files"][0]), v["t"], start="C", drums=True,
                                         harmonics=6, decay=0.7, release=0.2, normalize=True), 1),
        ("midichroma_last", 'midi_chromagram (midi_notes (files{end}), 0:0.05:60, "harmonics", 3)',
         lambda: midikit.midi_chromagram(midikit.midi_notes(v["files"][-1]), np.arange(1201) * 0.05,
                                         harmonics=3), 1),
        ("mask", "chroma_mask (I1, A1)", lambda: midikit.chroma_mask(v["I1"], v["A1"]), 1),
    ]
    f = [
        ("spectrogram", 'instfreq_spectrogram (xi, 512, 128, SR, [], 2)',
         lambda: midikit.instfreq_spectrogram(v["xi"], 512, 128, SR, None, 2, nout=4), 4),
        ("spectrogram_mix", 'instfreq_spectrogram (xi, 300, 77, SR, 100, "mix")',
         lambda: midikit.instfreq_spectrogram(v["xi"], 300, 77, SR, 100, "mix", nout=4), 4),
        ("spectrogram_nan", 'instfreq_spectrogram (xn, 1024, 512, SR)',
         lambda: midikit.instfreq_spectrogram(v["xn"], 1024, 512, SR, nout=4), 4),
        ("chromagram", "audio_chromagram (x, SR)", lambda: midikit.audio_chromagram(v["x"], SR, nout=4), 4),
        ("chromagram_noise", "audio_chromagram (noise, SR)",
         lambda: midikit.audio_chromagram(v["noise"], SR, nout=4), 4),
        ("chromagram_given", 'audio_chromagram (x, SR, "offset", 0.25, "mask", false, "hop", 300)',
         lambda: midikit.audio_chromagram(v["x"], SR, offset=0.25, mask=False, hop=300, nout=4), 4),
        ("chromagram_mix", 'audio_chromagram (xi, SR, "channel", "mix", "start", "C", "normalize", true, '
                           '"window", 1024)',
         lambda: midikit.audio_chromagram(v["xi"], SR, channel="mix", start="C", normalize=True, window=1024,
                                          nout=4), 4),
        ("chromagram_nan", 'audio_chromagram (xn, SR, "window", 1024, "hop", 300)',
         lambda: midikit.audio_chromagram(v["xn"], SR, window=1024, hop=300, nout=4), 4),
        ("chromagram_three", "audio_chromagram (mel, SR)", lambda: midikit.audio_chromagram(v["mel"], SR, nout=3), 3),
        ("chromagram_partials", 'audio_chromagram (mel, SR, "partials", 1.5)',
         lambda: midikit.audio_chromagram(v["mel"], SR, partials=1.5, nout=4), 4),
        ("track", "pitch_track (mel, SR)", lambda: midikit.pitch_track(v["mel"], SR, nout=3), 3),
        ("track_opts", 'pitch_track (mel, SR, "guard", 0, "even", Inf, "onset", Inf, "harmonics", 5, '
                       '"tolerance", 30, "band", [50 2500], "voicing", 0.1)',
         lambda: midikit.pitch_track(v["mel"], SR, guard=0, even=np.inf, onset=np.inf, harmonics=5, tolerance=30,
                                     band=[50, 2500], voicing=0.1, nout=3), 3),
        ("track_small", 'pitch_track (mel(1:10 * SR), SR, "window", 1024, "short", 700, "settle", 2, "hop", 100, '
                        '"range", [100 1000], "decay", 0, "centre", 0, "bins", 1)',
         lambda: midikit.pitch_track(v["mel"][:10 * SR], SR, window=1024, short=700, settle=2, hop=100,
                                     range=[100, 1000], decay=0, centre=0, bins=1, nout=3), 3),
        ("track_one", 'pitch_track (mel, SR, "short", 0, "smooth", false)',
         lambda: midikit.pitch_track(v["mel"], SR, short=0, smooth=False, nout=3), 3),
        ("track_int", 'pitch_track (xi, SR, "channel", 2)',
         lambda: midikit.pitch_track(v["xi"], SR, channel=2, nout=3), 3),
        ("track_nan", "pitch_track (xn, SR)", lambda: midikit.pitch_track(v["xn"], SR, nout=3), 3),
    ]
    return c + f + [("fake_" + name, o, p, n) for name, o, p, n in f if not name.startswith("spectrogram_")]


def octave_script(v, infile, outfile, fake_dir):
    lines = ["addpath ('%s');" % OCT_DIR, "addpath ('%s');" % FUNCTION_DIR,
             "load ('%s');" % infile, "SR = %d;" % SR, "files = cellstr (files);", "R = struct ();"]
    for name, call, _, nout in cases(v):
        if name.startswith("fake_") and fake_dir:
            lines.append("addpath ('%s');" % fake_dir)
            fake_dir = None
        outs = ", ".join("R.%s_%d" % (name, k) for k in range(nout))
        lines.append(textwrap.dedent("""\
            lastwarn ('');
            try
              [%s] = %s;
            catch err
              R.%s_error = err.message;
            end_try_catch
            R.%s_warning = lastwarn ();""") % (outs, call, name, name))
    lines.append("save ('-v7', '%s', '-struct', 'R');" % outfile)
    return "\n".join(lines) + "\n"


@pytest.fixture(scope="module")
def both(tmp_path_factory):
    """(inputs, Octave's results by name, Python's results by name)."""
    tmp = tmp_path_factory.mktemp("same_numbers")
    v = inputs(tmp)
    infile, outfile, script = tmp / "in.mat", tmp / "out.mat", tmp / "run.m"
    fake_dir = tmp / "fake"
    fake_dir.mkdir()
    (fake_dir / "instfreq_kernel.m").write_text(FAKE_M)
    scipy_io.savemat(infile, v, oned_as="column")
    script.write_text(octave_script(v, infile, outfile, fake_dir))
    run = subprocess.run([OCTAVE, "--norc", "--quiet", str(script)], capture_output=True, text=True,
                         timeout=600)
    if not outfile.exists():
        pytest.fail("Octave wrote no results:\n%s\n%s" % (run.stdout, run.stderr))
    octave = scipy_io.loadmat(outfile, squeeze_me=False, chars_as_strings=True)
    python = {}
    real = midikit._shared._instfreq_kernel
    for name, _, call, nout in cases(v):
        for module in (midikit._shared, midikit.spectra, midikit.pitch):
            module._instfreq_kernel = FakeTransform if name.startswith("fake_") else real
        try:
            with warnings.catch_warnings(record=True) as seen:
                warnings.simplefilter("always")
                try:
                    r = call()
                except (ValueError, OSError, TypeError) as err:
                    python[name + "_error"] = str(err)
                    continue
            r = r if isinstance(r, tuple) else (r,)
            for k in range(nout):
                python["%s_%d" % (name, k)] = r[k]
            python[name + "_warning"] = [str(w.message) for w in seen]
        finally:
            for module in (midikit._shared, midikit.spectra, midikit.pitch):
                module._instfreq_kernel = real
    return v, octave, python


def octave_text(octave, key):
    a = octave.get(key)
    if a is None or a.size == 0:
        return ""
    return str(a[0]) if a.dtype.kind in "US" else str(a)


def result(octave, key, like):
    """Octave's result KEY in the shape of Python's LIKE: Octave's rows and
    columns are 1-d where Python gives a vector, a scalar where it gives a float."""
    a = octave[key]
    if isinstance(like, (float, int)):
        assert a.size == 1, key
        return float(a.reshape(()).real)
    if like.ndim == 1:
        assert 1 in a.shape and a.size == like.size, (key, a.shape, like.shape)
        return a.reshape(-1)
    return a


def check_errors_and_warnings(octave, python, name):
    """Both fail alike, or neither; both warn alike, or neither."""
    err = octave_text(octave, name + "_error")
    assert err == python.get(name + "_error", ""), name
    warned = octave_text(octave, name + "_warning")
    said = python.get(name + "_warning", [])
    if warned:
        assert any(w.endswith(": " + warned) or w == warned for w in said), (name, warned, said)
    else:
        assert not said, (name, said)
    return bool(err)


EXACT = ["pitchtrack", "pitchtrack_a", "chroma", "chroma_given", "chroma_24", "box", "unitsum", "unitsum_c",
         "rowscale", "rowscale_c", "align", "align_sub", "align_xy", "align_band", "midichroma", "midichroma_opts",
         "midichroma_last", "mask"]


@pytest.mark.parametrize("name", EXACT)
def test_bit_identical_without_a_transform(both, name):
    v, octave, python = both
    if check_errors_and_warnings(octave, python, name):
        return
    k = 0
    while "%s_%d" % (name, k) in python:
        got = python["%s_%d" % (name, k)]
        got = np.asarray(got, dtype=np.float64 if np.asarray(got).dtype == bool else None)
        want = result(octave, "%s_%d" % (name, k), got).astype(got.dtype)
        assert got.shape == want.shape, name
        np.testing.assert_array_equal(got, want, err_msg="%s result %d" % (name, k + 1))
        k += 1
    assert k > 0


def test_midi_notes_bit_identical(both):
    v, octave, python = both
    for i, f in enumerate(v["files"]):
        name = "notes%d" % i
        if check_errors_and_warnings(octave, python, name):
            continue          # a damaged file: the same message from both
        for k in range(2):
            got = python["%s_%d" % (name, k)]
            want = octave["%s_%d" % (name, k)]
            assert got.shape == want.shape or got.size == want.size == 0, (f, k)
            np.testing.assert_array_equal(got, want.reshape(got.shape), err_msg=f)
    assert python["notes0_0"].shape[0] == 11 * 2 + 16          # the file written here
    assert python["notes1_error"]                               # and cut short


def bounded_spectrum(name, I, S, Io, So, sr):
    # The transforms differ in the last bits: S by at most 1e-12 of its
    # largest magnitude; I, a ratio of two transforms, by that error over
    # the bin's own magnitude, times the frequency scale (the measured
    # factor is about 1e-14).
    # Frames holding NaN or Inf samples are spoilt in both (an Inf sample
    # makes NaN in one transform where the other has Inf, in a few bins).
    spoilt = ~np.isfinite(So)
    np.testing.assert_array_equal(~np.isfinite(S), spoilt, err_msg=name)
    np.testing.assert_array_equal(np.isnan(I), np.isnan(Io), err_msg=name)
    S, So, I, Io = S[~spoilt], So[~spoilt], I[~spoilt], Io[~spoilt]
    top = np.max(np.abs(So)) if So.size else 0
    assert np.all(np.abs(S - So) <= 1e-12 * top), name
    A = np.abs(So)
    ok = np.isnan(Io) | (np.abs(I - Io) <= 1e-12 * sr * top / np.maximum(A, np.finfo(float).tiny))
    assert np.all(ok), (name, np.max(np.abs(I - Io)))


@pytest.mark.parametrize("name,args", [("instfreq", SR), ("instfreq_pad", 8000), ("instfreq_few", SR)])
def test_instfreq_kernel_within_transform_rounding(both, name, args):
    """The transform is numpy.fft in Python and FFTW in Octave."""
    v, octave, python = both
    assert not check_errors_and_warnings(octave, python, name)
    I, S = python[name + "_0"], python[name + "_1"]
    if SAME_TRANSFORM:
        np.testing.assert_array_equal(I, octave[name + "_0"], err_msg=name)
        np.testing.assert_array_equal(S, octave[name + "_1"], err_msg=name)
    bounded_spectrum(name, I, S, octave[name + "_0"], octave[name + "_1"], args)


FUNCTIONS = ["spectrogram", "spectrogram_mix", "spectrogram_nan", "chromagram", "chromagram_noise",
             "chromagram_given", "chromagram_mix", "chromagram_nan", "chromagram_three", "chromagram_partials", "track", "track_opts",
             "track_small", "track_one", "track_int", "track_nan"]


@pytest.mark.parametrize("name", [n for n in FUNCTIONS if not n.startswith("spectrogram_")])
def test_functions_through_the_same_stand_in_transform_bit_identical(both, name):
    """With one transform in both languages, everything the functions
    compute from it is the same to the last bit."""
    v, octave, python = both
    name = "fake_" + name
    assert not check_errors_and_warnings(octave, python, name)
    k = 0
    while "%s_%d" % (name, k) in python:
        got = python["%s_%d" % (name, k)]
        want = result(octave, "%s_%d" % (name, k), got)
        np.testing.assert_array_equal(got, want, err_msg="%s result %d" % (name, k + 1))
        k += 1


@pytest.mark.parametrize("name", FUNCTIONS)
def test_functions_within_transform_rounding(both, name):
    v, octave, python = both
    assert not check_errors_and_warnings(octave, python, name)
    r = [python["%s_%d" % (name, k)] for k in range(4) if "%s_%d" % (name, k) in python]
    o = [result(octave, "%s_%d" % (name, k), r[k]) for k in range(len(r))]
    if SAME_TRANSFORM:
        for k in range(len(r)):
            np.testing.assert_array_equal(r[k], o[k], err_msg="%s result %d" % (name, k + 1))
    if name.startswith("spectrogram"):
        sr = SR
        bounded_spectrum(name, r[0], r[1], o[0], o[1], sr)
        np.testing.assert_array_equal(r[2], o[2])           # frame times
        np.testing.assert_array_equal(r[3], o[3])           # bin frequencies
    elif name.startswith("chromagram"):
        # Sums of magnitudes, each within 1e-12 of the frame's largest; the
        # offset is a histogram's fullest cell, the same when no estimate
        # lies within rounding of a cell's edge (the signals here have none);
        # the confidence a mean of cosines.
        C, Co = r[0], o[0]
        assert np.all(np.abs(C - Co) <= 1e-12 * np.max(np.abs(Co))), name
        assert r[1] == o[1], name
        np.testing.assert_array_equal(r[2], o[2])
        if len(r) > 3:
            assert abs(r[3] - o[3]) <= 1e-12, name
    else:
        f0, t, score = r
        f0o, to, scoreo = o
        np.testing.assert_array_equal(t, to)
        top = np.max(scoreo) if scoreo.size else 0
        assert np.all(np.abs(score - scoreo) <= 1e-12 * top), name
        # A frame is voiced by comparing its sum with thresholds, and picked
        # by comparing sums: one that stands within rounding of a decision
        # may go the other way when the two transforms differ in the last
        # bit. One such frame is allowed; the others must agree in voicing
        # and pitch to within rounding.
        same = np.isnan(f0) & np.isnan(f0o) | (np.abs(f0 - f0o) <= 1e-12 * np.abs(f0o))
        assert np.count_nonzero(~same) <= 1, (name, np.flatnonzero(~same))


def test_octave_ran_every_case(both):
    v, octave, python = both
    for name, _, _, nout in cases(v):
        assert ("%s_0" % name in octave) or octave_text(octave, name + "_error"), name
