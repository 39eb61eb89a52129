# SPDX-License-Identifier: MIT
# The Python host itself: arguments and errors of every module, layouts of
# the arrays, threads, scipy.sparse, and memory over many calls.
import os
import struct
import subprocess
import sys
import textwrap
import threading
import warnings
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np
import pytest

import midikit

RNG = np.random.default_rng(7)
FREQ = RNG.uniform(50, 4000, (64, 48))
MAG = RNG.uniform(0, 1, (64, 48))
SIGNAL = np.sin(0.05 * np.arange(4000)) + 0.1 * RNG.standard_normal(4000)
BAND = (80, 100, 1000, 2000)
EDGES = RNG.uniform(0, 10, (4, 30))
BOX_A = (EDGES[0], EDGES[0] + 2, EDGES[1] + 2, EDGES[1])
BOX_B = (EDGES[2], EDGES[2] + 3, EDGES[3] + 1, EDGES[3])


def midi_bytes(*tracks, fmt=1, division=96):
    """A Standard MIDI File of the given track bodies (each without its end)."""
    out = b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division)
    for body in tracks:
        body = bytes(body) + bytes([0, 0xFF, 0x2F, 0])
        out += b"MTrk" + struct.pack(">I", len(body)) + body
    return out


SONG = midi_bytes([0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0x90, 60, 100, 0x60, 0x80, 60, 0],
                  [0x30, 0x91, 64, 80, 0x30, 0x81, 64, 0, 0, 0x91, 67, 70, 0x40, 0x91, 67, 0])


@pytest.fixture(scope="module")
def song(tmp_path_factory):
    path = tmp_path_factory.mktemp("midi") / "song.mid"
    path.write_bytes(SONG)
    return path


# ---- arguments and errors -------------------------------------------------

ERRORS = [
    # A wrong dtype: TypeError naming the type expected.
    (lambda: midikit.chroma_kernel(FREQ.astype(str), MAG, 12), TypeError, "float64"),
    (lambda: midikit.pitchtrack_kernel(FREQ, MAG.astype(object), 1, *BAND), TypeError, "float64"),
    (lambda: midikit.rowscale_kernel(np.array([[1 + 1j]], dtype=np.clongdouble), [1]), TypeError,
     "float64"),
    (lambda: midikit.unitsum_kernel(np.array(["x"])), TypeError, "float64"),
    (lambda: midikit.instfreq_kernel(np.array(["2020"] * 40, "M8[Y]"), 16, 16, 8, 8000, 9),
     TypeError, "float64"),
    (lambda: midikit.boxoverlap_kernel(*BOX_A, *BOX_B, "0"), ValueError,
     "Every input must be a full double array."),
    (lambda: midikit.align_path_kernel(np.array([[b"x"]]), [1, 1, 1]), TypeError, "float64"),
    (lambda: midikit.midi_notes(3), TypeError, ""),
    # A wrong number of dimensions: the Octave build's words.
    (lambda: midikit.chroma_kernel(np.ones((2, 2, 2)), np.ones((2, 2, 2)), 12), ValueError,
     "chroma_kernel: I must be a full double matrix."),
    (lambda: midikit.pitchtrack_kernel(np.ones((2, 2, 2)), np.ones((2, 2, 2)), 1, *BAND), ValueError,
     "pitchtrack_kernel: I must be a full double matrix."),
    (lambda: midikit.instfreq_kernel(np.ones((40, 2)), 16, 16, 8, 8000, 9), ValueError,
     "instfreq_kernel: The signal must be a vector"),
    (lambda: midikit.boxoverlap_kernel(np.ones((2, 1, 2)), *BOX_A[1:], *BOX_B, 0), ValueError,
     "not an array of more dimensions"),
    (lambda: midikit.align_path_kernel(np.ones((2, 2, 2)), [1, 1, 1]), ValueError,
     "D must be a real full double matrix"),
    (lambda: midikit.rowscale_kernel(np.ones((3, 2)), [1.0]), ValueError,
     "rowscale_kernel: v must have at least as many elements as A has rows."),
    # NaN where it is refused.
    (lambda: midikit.instfreq_kernel(SIGNAL, 16, 16, 8, np.nan, 9), ValueError,
     "instfreq_kernel: SR must be a finite number above 0."),
    (lambda: midikit.instfreq_kernel(SIGNAL, np.nan, 16, 8, 8000, 9), ValueError,
     "Nf must be a number within the 32-bit integer range."),
    (lambda: midikit.pitchtrack_kernel(FREQ, MAG, np.nan, *BAND), ValueError,
     "tol must be a number, not NaN, and at least 0."),
    (lambda: midikit.chroma_kernel(FREQ, MAG, 12, np.nan), ValueError,
     "offset must be a finite number."),
    (lambda: midikit.chroma_kernel(FREQ, MAG, np.nan), ValueError, "B must be a whole number"),
    (lambda: midikit.align_path_kernel(np.array([[1.0, np.nan]]), np.ones((1, 2)), [1, 1, 1]),
     ValueError, r"X\(1, 2\) is NaN: features must be finite."),
    # A huge size: refused before anything is made.
    (lambda: midikit.chroma_kernel(FREQ, MAG, 2.0 ** 40), ValueError,
     r"The chromagram must have fewer than 2\^31 elements."),
    (lambda: midikit.instfreq_kernel(np.zeros(1 << 21), 2048, 1, 1, 8000, 2048), ValueError,
     "The results would have too many elements."),
    (lambda: midikit.boxoverlap_kernel(*[np.zeros(1 << 16)] * 8, 0), ValueError,
     "Result would have too many elements."),
    (lambda: midikit.instfreq_kernel(SIGNAL, 2.0 ** 40, 16, 8, 8000, 9), ValueError,
     "32-bit integer range"),
    # Counts of arguments and results.
    (lambda: midikit._unitsum_kernel.call(), ValueError, "Exactly one input argument expected."),
    (lambda: midikit.instfreq_kernel(SIGNAL, 16, 16, 8, 8000, 9, nout=1), ValueError,
     "Exactly two output arguments expected."),
    (lambda: midikit.rowscale_kernel(FREQ, MAG[:, 0], nout=65), ValueError, "nout must lie"),
]


@pytest.mark.parametrize("call,error,words", ERRORS)
def test_bad_arguments_raise_and_the_interpreter_goes_on(call, error, words):
    with pytest.raises(error, match=words):
        call()
    np.testing.assert_array_equal(midikit.rowscale_kernel(np.ones((2, 2)), [3, 4]), [[3, 3], [4, 4]])


def test_midi_files_that_cannot_be_read(tmp_path, song):
    cases = [
        (tmp_path / "missing.mid", OSError, "midi_notes: Cannot open '.*missing.mid': No such file"),
        (tmp_path, OSError, "Is a directory"),
        ("", ValueError, "FILE must be a file name"),
        ("a\0b", ValueError, "FILE must not hold a NUL character."),
    ]
    damaged = {
        "cut.mid": (SONG[:-7], "premature EOF"),
        "riff.mid": (b"RIFF" + SONG[4:], "expecting MThd"),
        "empty.mid": (b"", "empty file, not a Standard MIDI File"),
        "header.mid": (SONG[:14], r"premature EOF \(the header announces 2 tracks, the file holds 0\)"),
    }
    for name, (data, words) in damaged.items():
        (tmp_path / name).write_bytes(data)
        cases.append((tmp_path / name, ValueError, f"midi_notes: .*{name}: {words}"))
    for path, error, words in cases:
        with pytest.raises(error, match=words):
            midikit.midi_notes(path)
    assert midikit.midi_notes(song).notes.shape == (3, 6)


def test_midi_notes_gives_named_float_arrays(song):
    got = midikit.midi_notes(song)
    notes, tempos = got
    assert isinstance(got, midikit.MidiNotes) and got.notes is notes and got.tempo_map is tempos
    assert notes.dtype == tempos.dtype == np.float64 and tempos.shape == (1, 4)
    # 0.5 s a quarter note: tempo 500000 at tick 0, set by track 1.
    np.testing.assert_allclose(notes, [[0, 0.5, 1, 60, 100, 1], [0.25, 0.5, 2, 64, 80, 2],
                                       [0.5, 160 / 192, 2, 67, 70, 2]], rtol=1e-15)
    np.testing.assert_array_equal(tempos, [[0, 0, 500000, 0]])


def run_child(code):
    """Runs code in a fresh interpreter (with this one's path to midikit)."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                          capture_output=True, text=True, timeout=60)


def test_memory_that_cannot_be_had_is_memory_error():
    # Under a 2 GiB address-space limit a 16 GB chromagram cannot be made.
    child = run_child("""
        import resource
        import numpy as np
        import midikit
        resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
        try:
            midikit.chroma_kernel(np.ones((3, 2000)), np.ones((3, 2000)), 2 ** 20)
        except MemoryError as e:
            print("MemoryError", e)
        print(midikit.rowscale_kernel(np.ones((2, 1)), [5, 6]).ravel())
        """)
    assert child.returncode == 0, child.stderr
    assert "MemoryError chroma_kernel: Unable to allocate space for output matrix." in child.stdout
    assert "[5. 6.]" in child.stdout


# ---- layouts: every view reads as its contiguous copy ----------------------

def matrix_views(a):
    big = np.zeros((2 * a.shape[0], 3 * a.shape[1]))
    big[::2, 1::3] = a
    flipped = np.ascontiguousarray(a[::-1, ::-1])
    return {
        "C order": np.ascontiguousarray(a),
        "Fortran order": np.asfortranarray(a),
        "steps": big[::2, 1::3],
        "negative strides": flipped[::-1, ::-1],
        "Fortran rows reversed": np.asfortranarray(a[::-1])[::-1],
        "transposed": np.ascontiguousarray(a.T).T,
    }


def vector_views(x):
    big = np.zeros((3 * len(x), 2))
    big[::3, 1] = x
    return {
        "contiguous": x.copy(),
        "steps": big[::3, 1],
        "negative strides": x[::-1].copy()[::-1],
        "column of a C-order matrix": np.ascontiguousarray(big[::3])[:, 1],
        "row": x.reshape(1, -1),
    }


KERNELS_2D = {
    "chroma_kernel": lambda i, s: midikit.chroma_kernel(i, s, 12, nout=2),
    "pitchtrack_kernel": lambda i, s: midikit.pitchtrack_kernel(i, s, 1, *BAND),
    "rowscale_kernel": lambda a, s: midikit.rowscale_kernel(a, s[:, 0]),
    "unitsum_kernel": lambda a, s: midikit.unitsum_kernel(a + 1j * s, nout=2),
}


def assert_same(got, want):
    got, want = (got, want) if isinstance(want, tuple) else ((got,), (want,))
    for g, w in zip(got, want):
        assert g.dtype == w.dtype and g.shape == w.shape
        np.testing.assert_array_equal(g, w)


@pytest.mark.parametrize("name", KERNELS_2D)
def test_views_read_as_a_contiguous_copy(name):
    call = KERNELS_2D[name]
    want = call(FREQ.copy(), MAG.copy())
    for label, view in matrix_views(FREQ).items():
        assert_same(call(view, MAG), want)
        assert_same(call(FREQ, matrix_views(MAG)[label]), want)


def test_vector_views_read_as_a_contiguous_copy():
    want_if = midikit.instfreq_kernel(SIGNAL, 64, 48, 16, 8000, 33)
    want_box = midikit.boxoverlap_kernel(*BOX_A, *BOX_B, 0, nout=2)
    for label, view in vector_views(SIGNAL).items():
        assert_same(midikit.instfreq_kernel(view, 64, 48, 16, 8000, 33), want_if)
    for label in vector_views(BOX_A[0]):
        views = [vector_views(e)[label] for e in BOX_A + BOX_B]
        assert_same(midikit.boxoverlap_kernel(*views, 0, nout=2), want_box)


def test_align_path_orders():
    d = RNG.uniform(0, 1, (30, 40))
    want = midikit.align_path_kernel(d, [1, 1, 1], nout=2)
    assert_same(midikit.align_path_kernel(np.asfortranarray(d), [1, 1, 1], nout=2), want)
    assert_same(midikit.align_path_kernel(d[::-1].copy()[::-1], [1, 1, 1], nout=2), want)


def strided(a):
    """a's values as every other element of a longer vector, shaped as a:
    one step reaches them all in column-major order, and it is not 1."""
    base = np.zeros(2 * a.size)
    base[::2] = a.ravel(order="F")
    view = base[::2].reshape(a.shape, order="F")
    assert np.shares_memory(view, base)
    return view


D_COL = RNG.uniform(0, 1, (10, 1))
# (arguments, positions of those given as strided views)
ALIGN_CASES = {
    "D a column": ((D_COL, [1, 1, 1]), (0,)),
    "D a matrix": ((FREQ[:12, :9], [1, 1, 1]), (0,)),
    "X and Y": ((MAG[:8, :20], MAG[8:16, :30], [1, 1, 1]), (0, 1)),
    "X and Y rows": ((MAG[:1, :20], MAG[1:2, :30], [1, 1, 1]), (0, 1)),
    "steps": ((FREQ[:12, :9], [1.0, 2.0, 1.0]), (1,)),
    "band": ((D_COL, [1, 1, 1], "band", np.array([[1.0], [10.0]])), (3,)),
}


@pytest.mark.parametrize("label", ALIGN_CASES)
def test_align_path_strided_arguments_read_as_their_copies(label):
    # A module indexes every argument by step 1 (2 for complex): a view
    # with another step reaches it as a copy.
    args, which = ALIGN_CASES[label]
    want = midikit.align_path_kernel(*args, nout=2)
    views = [strided(np.asarray(a, dtype=float)) if k in which else a for k, a in enumerate(args)]
    assert_same(midikit.align_path_kernel(*views, nout=2), want)


def test_integer_float32_and_bool_arguments_are_their_values():
    a = np.arange(12).reshape(3, 4)
    for typed in (a.astype(np.int8), a.astype(np.uint64), a.astype(np.float32), a > 5):
        assert_same(midikit.rowscale_kernel(typed, [1, 2, 3]),
                    midikit.rowscale_kernel(typed.astype(np.float64), [1.0, 2.0, 3.0]))
    x = midikit.unitsum_kernel(np.array([1, 3], dtype=np.complex64))
    assert x.dtype == np.complex128


# ---- threads ----------------------------------------------------------------

BIG_I = RNG.uniform(50, 4000, (513, 600))
BIG_S = RNG.uniform(0, 1, (513, 600))
BIG_X = np.sin(0.01 * np.arange(200000))
THREADED = {
    "chroma_kernel": lambda: midikit.chroma_kernel(BIG_I, BIG_S, 36, nout=2),
    "pitchtrack_kernel": lambda: midikit.pitchtrack_kernel(BIG_I, BIG_S, 2, *BAND),
    "rowscale_kernel": lambda: midikit.rowscale_kernel(BIG_I, BIG_S[:, 0]),
    "unitsum_kernel": lambda: midikit.unitsum_kernel(BIG_I, nout=2),
    "instfreq_kernel": lambda: midikit.instfreq_kernel(BIG_X, 512, 512, 128, 22050, 257),
    "boxoverlap_kernel": lambda: midikit.boxoverlap_kernel(*BOX_A, *BOX_B, 0, nout=2),
    "align_path_kernel": lambda: midikit.align_path_kernel(BIG_S[:40, :300], BIG_S[:40, 300:],
                                                           [1, 1, 1], nout=2),
}


@pytest.mark.parametrize("name", THREADED)
def test_eight_threads_on_one_array_give_the_serial_results(name):
    call = THREADED[name]
    want = call()
    start = threading.Barrier(8)

    def work(_):
        start.wait()
        return [call() for _ in range(3)]

    with ThreadPoolExecutor(8) as pool:
        for results in pool.map(work, range(8)):
            for got in results:
                assert_same(got, want)


def test_threads_transforming_frames_of_different_sizes():
    # Each size needs a plan of its own: plans replaced while other threads
    # still transform with theirs give the serial results.
    sizes = [(512, 400, 128, 257), (256, 256, 64, 129), (1000, 700, 100, 501), (64, 64, 32, 33)]
    want = [midikit.instfreq_kernel(BIG_X[:60000], *s[:3], 22050, s[3]) for s in sizes]
    start = threading.Barrier(8)

    def work(k):
        start.wait()
        return [(i, midikit.instfreq_kernel(BIG_X[:60000], *sizes[i][:3], 22050, sizes[i][3]))
                for i in [(k + r) % len(sizes) for r in range(6)]]

    with ThreadPoolExecutor(8) as pool:
        for results in pool.map(work, range(8)):
            for i, got in results:
                assert_same(got, want[i])


def test_midi_notes_from_eight_threads(tmp_path, song):
    corpus = os.environ.get("MIDI_CORPUS_DIR")
    files = sorted(Path(corpus).glob("*.mid"))[:12] if corpus else []
    files.append(song)
    bad = tmp_path / "cut.mid"
    bad.write_bytes(SONG[:-7])

    def read(path):
        try:
            return midikit.midi_notes(path)
        except ValueError as e:
            return str(e)

    # Files whose reading warns give the same warnings in every thread.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)
        want = [read(p) for p in files + [bad]]
        start = threading.Barrier(8)

        def work(k):
            start.wait()
            order = list(range(len(want)))
            order = order[k % len(order):] + order[:k % len(order)]
            return {i: read((files + [bad])[i]) for i in order}

        with ThreadPoolExecutor(8) as pool:
            for got in pool.map(work, range(8)):
                for i, w in enumerate(want):
                    if isinstance(w, str):
                        assert got[i] == w
                    else:
                        assert_same(tuple(got[i]), tuple(w))
    assert want[-1].endswith("cut.mid: premature EOF")


# ---- scipy.sparse -----------------------------------------------------------

def test_unitsum_sparse_in_and_out():
    sparse = pytest.importorskip("scipy.sparse")
    a = sparse.random(40, 30, density=0.2, format="csc", random_state=3)
    a.data[0] = 0.0  # a stored zero stays stored
    before = a.copy()
    x, total = midikit.unitsum_kernel(a, nout=2)
    assert type(x) is sparse.csc_matrix and x.dtype == np.float64 and x.shape == a.shape
    # Summed in storage order, each value divided: as the Octave build.
    s = np.cumsum(a.data)[-1]
    assert total[0, 0] == s
    np.testing.assert_array_equal(x.data, a.data / s)
    np.testing.assert_array_equal(x.indices, a.indices)
    np.testing.assert_array_equal(x.indptr, a.indptr)
    assert not np.shares_memory(x.indices, a.indices) and x.nnz == a.nnz
    assert (a != before).nnz == 0  # the argument is not changed
    # Other formats are read as their csc form; sparse arrays stay arrays.
    for other in (a.tocoo(), a.tocsr(), sparse.csc_array(a)):
        y = midikit.unitsum_kernel(other)
        assert y.format == "csc"
        np.testing.assert_array_equal(y.toarray(), midikit.unitsum_kernel(other.tocsc()).toarray())
    assert type(midikit.unitsum_kernel(sparse.csc_array(a))) is sparse.csc_array
    # Complex: imaginary parts unchanged; integers as values; a sum of 0 scales nothing.
    c = (a + 2j * a).tocsc()
    xc = midikit.unitsum_kernel(c)
    assert xc.dtype == np.complex128
    np.testing.assert_array_equal(xc.data.imag, c.data.imag)
    np.testing.assert_array_equal(xc.data.real, c.data.real / np.cumsum(c.data.real)[-1])
    xi = midikit.unitsum_kernel(sparse.csc_matrix(np.array([[0, 2], [6, 0]], dtype=np.int32)))
    np.testing.assert_array_equal(xi.toarray(), [[0, 0.25], [0.75, 0]])
    z = sparse.csc_matrix((2, 3))
    xz, tz = midikit.unitsum_kernel(z, nout=2)
    assert xz.shape == (2, 3) and xz.nnz == 0 and tz[0, 0] == 0
    neg = sparse.csc_matrix(np.array([[-1.0, 0], [0, 0.5]]))
    np.testing.assert_array_equal(midikit.unitsum_kernel(neg).toarray(), neg.toarray())


def test_sparse_arguments_elsewhere_get_the_octave_words():
    sparse = pytest.importorskip("scipy.sparse")
    a = sparse.random(5, 4, density=0.5, format="csc", random_state=1)
    with pytest.raises(ValueError, match="rowscale_kernel: A must be a full double matrix."):
        midikit.rowscale_kernel(a, np.ones(5))
    with pytest.raises(ValueError, match="chroma_kernel: I must be a full double matrix."):
        midikit.chroma_kernel(a, a, 12)


def test_without_scipy_dense_arrays_work():
    child = run_child("""
        import sys
        sys.modules["scipy"] = sys.modules["scipy.sparse"] = None
        import numpy as np
        import midikit
        print(midikit.unitsum_kernel(np.array([[1.0, 3.0]])).ravel())
        """)
    assert child.returncode == 0, child.stderr
    assert "[0.25 0.75]" in child.stdout


# ---- the transform -----------------------------------------------------------

OCTAVE = os.environ.get("MIDIKIT_OCTAVE", "")
OCT_DIR = os.environ.get("MIDIKIT_OCT_DIR", "")


def test_the_transform_is_named():
    assert midikit.TRANSFORM in ("fftw", "numpy.fft")
    assert midikit.TRANSFORM in midikit.instfreq_kernel.__doc__


@pytest.mark.skipif(midikit.TRANSFORM != "fftw", reason="built without FFTW")
@pytest.mark.skipif(not (OCTAVE and os.path.isfile(os.path.join(OCT_DIR, "instfreq_kernel.oct"))),
                    reason="needs Octave and the native build (MIDIKIT_OCTAVE, MIDIKIT_OCT_DIR)")
def test_fftw_transform_gives_octaves_numbers_bit_for_bit(tmp_path):
    x = np.sin(0.031 * np.arange(30000)) + 0.3 * RNG.standard_normal(30000)
    spoilt = x.copy()
    spoilt[[5000, 9000, 20000]] = [np.nan, np.inf, -np.inf]
    # Even and odd lengths, windows longer and shorter than the transform,
    # bins past the middle, NaN and Inf samples, several blocks.
    cases = [(x, 2048, 2048, 256, 44100, 1025), (x, 15, 20, 7, 8000, 15), (x, 1000, 600, 150, 22050, 1000),
             (spoilt, 512, 512, 128, 22050, 257)]
    lines = [f"addpath ('{OCT_DIR}');"]
    for n, (sig, *a) in enumerate(cases):
        sig.tofile(tmp_path / f"x{n}")
        lines.append(f"f = fopen ('{tmp_path / f'x{n}'}'); x = fread (f, Inf, 'double'); fclose (f); "
                     f"[I, S] = instfreq_kernel (x, {', '.join(map(repr, a))}); "
                     f"f = fopen ('{tmp_path / f'o{n}'}', 'w'); fwrite (f, [I(:); real(S(:)); imag(S(:))], 'double'); "
                     "fclose (f);")
    run = subprocess.run([OCTAVE, "--norc", "--quiet", "--eval", "\n".join(lines)], capture_output=True,
                         text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    for n, (sig, *a) in enumerate(cases):
        I, S = midikit.instfreq_kernel(sig, *a)
        mine = np.concatenate([I.ravel(order="F"), S.real.ravel(order="F"), S.imag.ravel(order="F")])
        assert mine.tobytes() == (tmp_path / f"o{n}").read_bytes(), f"case {n}: {a}"


# ---- memory over many calls ---------------------------------------------------

def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_large_results_are_ordinary_arrays_and_go_with_them():
    # Results of a few MB lie on pages of the host's own (on Linux).
    a = RNG.uniform(0, 1, (1200, 700))
    v = RNG.uniform(0, 1, 1200)
    want = a * v[:, None]
    before = resident_bytes() if os.path.exists("/proc/self/statm") else 0
    for _ in range(50):
        b = midikit.rowscale_kernel(a, v)
    assert b.flags.f_contiguous and b.flags.writeable and b.flags.aligned
    np.testing.assert_array_equal(b, want)
    b[0, 0] = -1.0
    c = b.copy()
    del b
    assert c[0, 0] == -1.0 and c[1, 1] == want[1, 1]
    I, S = midikit.instfreq_kernel(BIG_X, 2048, 2048, 256, 22050, 1025)
    assert S.dtype == np.complex128 and S.flags.f_contiguous and I.nbytes > 4 << 20
    del I, S
    if before:
        assert resident_bytes() - before < 24 << 20

@pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="needs /proc/self/statm")
def test_no_leak_over_ten_thousand_calls(song, tmp_path):
    sparse = pytest.importorskip("scipy.sparse")
    bad = tmp_path / "cut.mid"
    bad.write_bytes(SONG[:-7])
    i, s = FREQ[:16, :8], MAG[:16, :8]
    a = sparse.random(20, 10, density=0.3, format="csc", random_state=2)
    x = SIGNAL[:300]
    calls = [
        lambda: midikit.chroma_kernel(i, s, 12, nout=2),
        lambda: midikit.pitchtrack_kernel(i, s, 1, *BAND),
        lambda: midikit.rowscale_kernel(i[::-1, ::2], s[:, 0]),
        lambda: midikit.unitsum_kernel(i + 1j * s, nout=2),
        lambda: midikit.unitsum_kernel(a, nout=2),
        lambda: midikit.boxoverlap_kernel(*BOX_A, *BOX_B, 0, nout=2),
        lambda: midikit.instfreq_kernel(x, 32, 32, 16, 8000, 17),
        lambda: midikit.align_path_kernel(s, [1, 1, 1], nout=2),
        lambda: midikit.midi_notes(song),
    ]
    failing = [
        lambda: midikit.chroma_kernel(i, s, 12, np.nan),
        lambda: midikit.instfreq_kernel(x, 32, 32, 16, np.nan, 17),
        lambda: midikit.unitsum_kernel(np.array(["a"])),
        lambda: midikit.midi_notes(bad),
        lambda: midikit.midi_notes(tmp_path / "missing.mid"),
    ]

    def run(n):
        for _ in range(n):
            for c in calls:
                c()
            for c in failing:
                try:
                    c()
                except (ValueError, TypeError, OSError):
                    pass

    run(1000)
    warm = resident_bytes()
    run(10000)
    grown = resident_bytes() - warm
    # A leak of one small array a call would be over 10 MB here.
    assert grown < 2 << 20, f"resident memory grew by {grown} bytes over 10000 calls"
