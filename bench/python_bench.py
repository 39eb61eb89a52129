# SPDX-License-Identifier: MIT
"""Speed and memory of the midikit Python package, by hand (not a test).

    PYTHONPATH=build/plain/python /usr/bin/python3 bench/python_bench.py \
        --oct-dir build/plain/mex/oct --corpus ../shared/corpus/midi

On the spectrogram of five minutes of a music-like signal at 44.1 kHz
(Nf = W = 2048, H = 256, K = 1025: 1025 x 51672), and on smaller matrices
for the utilities, it prints for each module:
  - its median time from Python against the same call from Octave's native
    build (octave-cli with --oct-dir on its path, on the same inputs, read
    from files both load), target <= 1.1; --rounds rounds (default 3) of
    Python's timings then Octave's, the median of each side, so that the
    machine's load changing between the two weighs less;
  - the peak memory of one call from Python (in a fresh process, beyond what
    was resident before the call) against the size of its results, target
    <= 1.1;
  - its time against the fastest vectorised NumPy code found for the same
    results (checked equal first), with the target where there is one;
and midi_notes against mido (python3-mido) on the largest file of --corpus,
target >= 50 times faster. Without --oct-dir (or octave-cli) the Octave
column is left out. --quick uses one minute instead of five.

Large results land on fresh pages from the system in both processes,
which fault in as they are first written; both hosts offer them huge pages
(2 MB a fault), the Python host on 2 MB-aligned pages of its own, where
NumPy's zeroed arrays would fault in 4 kB at a time (0.3 s for
pitchtrack_kernel's 850 MB). Running with MALLOC_MMAP_MAX_=0
MALLOC_TRIM_THRESHOLD_=100000000000 in the environment keeps freed memory
for reuse (NumPy's and Octave's, not the Python host's own pages) and
shows what the faults still cost. midikit.TRANSFORM, printed first, says
what instfreq_kernel transforms with.
"""
import argparse
import gc
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import midikit

SR = 44100
NF = W = 2048
H = 256
K = 1025
BAND = (100.0, 150.0, 2000.0, 3000.0)
BOXES = 2000
ALIGN = 2000
# Calls of a few milliseconds are run this many times more for their medians.
MORE_REPS = {"boxoverlap_kernel": 4, "align_path_kernel": 4, "midi_notes": 40}


# ---------------------------------------------------------------- inputs
def signal(seconds):
    """A chord every half second, each note with four decaying harmonics,
    over a little noise: deterministic."""
    n = seconds * SR
    rng = np.random.default_rng(1)
    x = 0.01 * rng.standard_normal(n)
    half = SR // 2
    tt = np.arange(half) / SR
    env = np.exp(-3 * tt)
    keys = [(60, 64, 67), (65, 69, 72), (55, 59, 62), (57, 60, 64)]
    for c in range(n // half):
        seg = x[c * half:(c + 1) * half]
        t0 = c * half / SR
        for key in keys[c % 4]:
            f0 = 440 * 2 ** ((key - 69) / 12)
            for h in range(1, 5):
                seg += 0.2 / h * np.sin(2 * np.pi * h * f0 * (t0 + tt)) * env
    return x


def boxes(seed):
    rng = np.random.default_rng(seed)
    l, d = rng.random(BOXES) * 100, rng.random(BOXES) * 100
    return l, l + rng.random(BOXES) * 10, d + rng.random(BOXES) * 10, d


def make_inputs(seconds, folder):
    """Every input, as arrays and as raw column-major float64 files in folder."""
    x = signal(seconds)
    I, S = midikit.instfreq_kernel(x, NF, W, H, SR, K)
    A = np.abs(S)
    la, ra, ua, da = boxes(2)
    lb, rb, ub, db = boxes(3)
    rng = np.random.default_rng(4)
    D = np.asfortranarray(rng.random((ALIGN, ALIGN)))
    v = rng.random(K)
    ins = dict(x=x, I=I, S=S, A=A, la=la, ra=ra, ua=ua, da=da, lb=lb, rb=rb, ub=ub, db=db, D=D, v=v)
    for name, a in ins.items():
        # Column-major, complex as interleaved pairs: what Octave's fread reads.
        np.asfortranarray(a).T.tofile(os.path.join(folder, name + ".f64"))
    with open(os.path.join(folder, "shapes.txt"), "w") as f:
        for name, a in ins.items():
            f.write(f"{name} {a.shape[0]} {a.shape[1] if a.ndim > 1 else 1} {int(np.iscomplexobj(a))}\n")
    return ins


def load_inputs(folder):
    ins = {}
    with open(os.path.join(folder, "shapes.txt")) as f:
        for line in f:
            name, m, n, cplx = line.split()
            m, n = int(m), int(n)
            a = np.fromfile(os.path.join(folder, name + ".f64"),
                            dtype=np.complex128 if cplx == "1" else np.float64)
            ins[name] = a.reshape((n, m)).T if n > 1 else a
    return ins


# ------------------------------------------- the calls, the same in Octave
def calls(ins, notes_file):
    """name -> (Python call, Octave statement with the same arguments)."""
    tol = SR / W
    box = ("la", "ra", "ua", "da", "lb", "rb", "ub", "db")
    out = {
        "instfreq_kernel": (lambda: midikit.instfreq_kernel(ins["x"], NF, W, H, SR, K),
                            f"[r1, r2] = instfreq_kernel (x, {NF}, {W}, {H}, {SR}, {K});"),
        "pitchtrack_kernel": (lambda: midikit.pitchtrack_kernel(ins["I"], ins["S"], tol, *BAND),
                              f"[r1, r2] = pitchtrack_kernel (I, S, {tol!r}, {', '.join(map(repr, BAND))});"),
        "chroma_kernel": (lambda: midikit.chroma_kernel(ins["I"], ins["A"], 12, nout=2),
                          "[r1, r2] = chroma_kernel (I, A, 12);"),
        "boxoverlap_kernel": (lambda: midikit.boxoverlap_kernel(*(ins[b] for b in box), 0, nout=2),
                              f"[r1, r2] = boxoverlap_kernel ({', '.join(box)}, 0);"),
        "unitsum_kernel": (lambda: midikit.unitsum_kernel(ins["A"], nout=2),
                           "[r1, r2] = unitsum_kernel (A);"),
        "rowscale_kernel": (lambda: midikit.rowscale_kernel(ins["A"], ins["v"]),
                            "r1 = rowscale_kernel (A, v);"),
        "align_path_kernel": (lambda: align(ins["D"], np.array([1.0, 1.0, 1.0]), nout=2),
                              "[r1, r2] = align_path_kernel (D, [1 1 1]);"),
    }
    if notes_file:
        out["midi_notes"] = (lambda: midikit.midi_notes(notes_file),
                             f"r1 = midi_notes ('{notes_file}');")
    return out


def align(*args, nout=1):
    f = getattr(midikit, "align_path_kernel", None)
    if f is not None:
        return f(*args, nout=nout)
    from midikit import _align_path_kernel
    return _align_path_kernel.call(*args, nout=nout)


# --------------------------------------------------- vectorised NumPy code
def instfreq_numpy(x, Nf, W, H, SR, K, nb):
    """instfreq_kernel's results: frames as a matrix (a strided view),
    windowed, rotated, numpy.fft.rfft on blocks of nb frames, and the
    instantaneous frequency from the two transforms."""
    F = (len(x) - W) // H + 1
    k = np.arange(W)
    win = (1 - np.cos((k * 2 * np.pi) / W)) * 0.5
    dwin = np.sin(((k / W) * 2) * np.pi) * (-np.pi / (W / SR))
    c = 2 / win.sum()
    bf = ((np.arange(K) * 2 * np.pi) * SR) / Nf
    d, e = int(np.floor((Nf - W) * 0.5)), int(np.ceil(Nf * 0.5))
    if W <= Nf:
        kk = k
        p = (d + e + kk) % Nf
    else:
        kk = -d + np.arange(Nf)
        p = (Nf - e + np.arange(Nf)) % Nf
    frames = np.lib.stride_tricks.sliding_window_view(x, W)[::H]
    # Rotation as a gather of the window's samples: column j of the
    # transformed frame holds sample src[j] (or 0).
    src = np.full(Nf, -1)
    src[p] = kk
    used = src >= 0
    wsrc = np.where(used, win[np.maximum(src, 0)], 0.0)
    dsrc = np.where(used, dwin[np.maximum(src, 0)], 0.0)
    srcc = np.maximum(src, 0)
    I = np.empty((K, F), order="F")
    S = np.empty((K, F), dtype=complex, order="F")
    half = Nf // 2 + 1
    for f0 in range(0, F, nb):
        fr = frames[f0:f0 + nb][:, srcc]
        FB = np.fft.rfft(fr * wsrc, axis=1)
        FA = np.fft.rfft(fr * dsrc, axis=1)
        if K > half:  # the bins above Nf / 2 from conjugate symmetry
            FB = np.concatenate([FB, np.conj(FB[:, (Nf - np.arange(half, K))])], axis=1)
            FA = np.concatenate([FA, np.conj(FA[:, (Nf - np.arange(half, K))])], axis=1)
        FB, FA = FB[:, :K], FA[:, :K]
        Br, Bi, Ar, Ai = FB.real, FB.imag, FA.real, FA.imag
        m = Br * Br + Bi * Bi
        with np.errstate(invalid="ignore", divide="ignore"):
            If = (Br * (Br * bf + Ai) - (Ar - Bi * bf) * Bi) / (m * (2 * np.pi))
        zero = m == 0
        If[zero] = 0
        I[:, f0:f0 + nb] = If.T
        Sb = np.conj(FB) * c
        Sb[zero] = 0
        S[:, f0:f0 + nb] = Sb.T
    return I, S


def pitchtrack_numpy(I, S, tol, f1, f2, f3, f4):
    """The main marking rule: flags from one difference of the column-major
    sequence, runs of flagged cells, magnitude-weighted mean frequency of each
    run at its middle bin, weights ramped at the band's edges."""
    M, N = I.shape
    n = M * N
    v = I.ravel(order="F")
    d = v[2:] - v[:-2]
    fl = np.zeros(n, bool)
    fl[1:-1] = (d < tol) & (d > -tol)
    fl[0::M] = np.abs(I[1] - I[0]) < tol
    fl[M - 1::M] = np.abs(I[M - 1] - I[M - 2]) < tol
    k = np.flatnonzero(fl)
    r = k % M
    dk = np.diff(k) == 1
    keep = np.r_[False, dk] | np.r_[dk, False] | (r == 0) | (r == M - 1)
    k, r = k[keep], r[keep]
    st = np.r_[True, np.diff(k) != 1] | (r == 0)
    ident = np.cumsum(st) - 1
    a = k[st]
    b = k[np.r_[st[1:], True]]
    Sk = S.ravel(order="F")[k]
    m = np.abs(Sk)
    w = np.bincount(ident, m)
    s = np.bincount(ident, m * v[k])
    fm = np.divide(s, w, out=s.copy(), where=w != 0)
    lo = fm < f2
    out = lo & (fm < f1)
    up = lo & ~out
    w[up] = ((fm[up] - f1) * w[up]) / (f2 - f1)
    fm[out] = 0
    w[out] = 0
    hi = fm > f3
    out = hi & (fm > f4)
    dn = hi & ~out
    w[dn] = ((f4 - fm[dn]) * w[dn]) / (f4 - f3)
    fm[out] = 0
    w[out] = 0
    ra = r[st]
    q = a + (2 * ra + 1 + (b - a)) // 2 - ra
    P = np.zeros((M, N), order="F")
    G = np.zeros((M, N), order="F")
    P.ravel(order="K")[q] = fm
    G.ravel(order="K")[q] = w
    return P, G


def chroma_numpy(I, S, B):
    """The current revision with an estimated offset: one log over the whole
    matrix, the histogram of the positions' fractions, folding by bincount."""
    M, N = I.shape
    bad = ~((I > 0) & (I < np.inf))
    nbad = int(bad.sum())
    X = I * 0.03636363636363636
    X[bad] = 1
    np.log(X, out=X)
    X /= 0.6931471805599453
    X *= B
    T = np.floor(X + 0.5)
    T -= X
    T *= -100
    T += 50.5
    np.floor(T, out=T)
    h = np.bincount(T.ravel(order="K").astype(np.intp), minlength=101)[:101]
    del T
    h[50] -= nbad
    best = int(np.argmax(h))
    off = best / 100 - 0.5
    Z = X == 0
    X -= off
    X += 0.5
    np.floor(X, out=X)
    X[Z] = 0
    np.mod(X, B, out=X)
    X += B * np.arange(N)
    X[bad] = B * N
    C = np.bincount(X.ravel(order="F").astype(np.intp), S.ravel(order="F"), minlength=B * N + 1)
    return C[:B * N].reshape((B, N), order="F"), np.array([[off]])


def boxoverlap_numpy(la, ra, ua, da, lb, rb, ub, db):
    w = np.minimum(ra[:, None], rb[None, :]) - np.maximum(la[:, None], lb[None, :])
    h = np.minimum(ua[:, None], ub[None, :]) - np.maximum(da[:, None], db[None, :])
    area = np.maximum(w, 0) * np.maximum(h, 0)
    larger = np.maximum(((ra - la) * (ua - da))[:, None], ((rb - lb) * (ub - db))[None, :])
    return area, area / larger


def numpy_refs(ins):
    """name -> (NumPy call, check of its results against the module's, target)."""
    tol = SR / W
    box = [ins[b] for b in ("la", "ra", "ua", "da", "lb", "rb", "ub", "db")]
    A = ins["A"]
    nb = best_block(ins["x"])

    def close(got, want, rtol):
        for g, w in zip(got, want):
            np.testing.assert_allclose(np.asarray(g), np.asarray(w), rtol=rtol, atol=rtol * np.abs(w).max())

    return {
        "instfreq_kernel": (lambda: instfreq_numpy(ins["x"], NF, W, H, SR, K, nb), 1e-9, 0.5,
                            f"blocks of {nb} frames"),
        "pitchtrack_kernel": (lambda: pitchtrack_numpy(ins["I"], ins["S"], tol, *BAND), 1e-12, 0.2, ""),
        "chroma_kernel": (lambda: chroma_numpy(ins["I"], A, 12), 1e-12, 0.3, ""),
        "boxoverlap_kernel": (lambda: boxoverlap_numpy(*box), 1e-12, None, ""),
        "unitsum_kernel": (lambda: (A / A.sum(), np.array([[A.sum()]])), 1e-12, None, ""),
        "rowscale_kernel": (lambda: (A * ins["v"][:, None],), 0, None, ""),
    }, close


_BEST = {}


def best_block(x):
    if "nb" not in _BEST:
        y = x[:30 * SR]
        times = {nb: median(lambda: instfreq_numpy(y, NF, W, H, SR, K, nb), 3) for nb in (64, 256, 1024, 4096)}
        _BEST["nb"] = min(times, key=times.get)
    return _BEST["nb"]


# ------------------------------------------------------------ measuring
def median(f, reps):
    ts = []
    for _ in range(reps):
        if not ts or ts[-1] > 0.01:   # a short call runs warm, as in Octave's loop
            gc.collect()
        t = time.perf_counter()
        f()
        ts.append(time.perf_counter() - t)
    return statistics.median(ts)


def alternate(f, g, reps):
    tf, tg = [], []
    for _ in range(reps):
        for fn, ts in ((f, tf), (g, tg)):
            if not ts or ts[-1] > 0.01:
                gc.collect()
            t = time.perf_counter()
            fn()
            ts.append(time.perf_counter() - t)
    return statistics.median(tf), statistics.median(tg)


def octave_times(octave, oct_dir, folder, stmts, reps):
    """name -> median seconds of the statement in octave-cli."""
    lines = [f"addpath ('{os.path.abspath(oct_dir)}');",
             f"cd ('{folder}');",
             "fid = fopen ('shapes.txt'); c = textscan (fid, '%s %d %d %d'); fclose (fid);",
             "for i = 1:numel (c{1})",
             "  f = fopen ([c{1}{i} '.f64']); m = double (c{2}(i)); n = double (c{3}(i));",
             "  if c{4}(i), in_ = fread (f, 2*m*n, 'double=>double'); in_ = complex (in_(1:2:end), in_(2:2:end));",
             "  else, in_ = fread (f, m*n, 'double=>double'); end",
             "  fclose (f); eval ([c{1}{i} ' = reshape (in_, m, n);']); clear in_;",
             "end"]
    for name, stmt in stmts.items():
        n = reps * MORE_REPS.get(name, 1)
        lines += [f"{stmt} clear r1 r2;",   # warm-up
                  f"t = zeros (1, {n}); for r = 1:{n}, tic; {stmt} t(r) = toc; clear r1 r2; end",
                  f"printf ('{name} %.9g\\n', median (t));"]
    r = subprocess.run([octave, "--no-gui", "--norc", "--quiet", "--eval", "\n".join(lines)],
                       capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("octave-cli failed:\n" + r.stderr[-2000:])
    out = {}
    for line in r.stdout.splitlines():
        w = line.split()
        if len(w) == 2 and w[0] in stmts:
            out[w[0]] = float(w[1])
    return out


def results_bytes(res):
    res = res if isinstance(res, tuple) else (res,)
    return sum(np.asarray(r).nbytes for r in res)


def vm(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return 0


def memory_of(name, folder, notes_file):
    """In this (fresh) process: the peak resident size during one call
    beyond what was resident before it, and the size of its results."""
    ins = load_inputs(folder)
    f = calls(ins, notes_file)[name][0]
    # Warm-up on small inputs, so that imports and first-call costs are paid.
    small = dict(ins)
    small.update(x=ins["x"][:4 * W], I=ins["I"][:, :4], S=ins["S"][:, :4], A=ins["A"][:, :4],
                 D=ins["D"][:8, :8], **{b: ins[b][:4] for b in ("la", "ra", "ua", "da", "lb", "rb", "ub", "db")})
    calls(small, notes_file)[name][0]()
    gc.collect()
    before = vm("VmRSS")
    with open("/proc/self/clear_refs", "w") as fh:
        fh.write("5")   # resets the peak (VmHWM) to the present size
    res = f()
    peak = vm("VmHWM")
    print(peak - before, results_bytes(res))


def peak_memory(name, folder, notes_file):
    env = dict(os.environ, MALLOC_MMAP_THRESHOLD_="131072")
    r = subprocess.run([sys.executable, __file__, "--memory-of", name, "--inputs", folder]
                       + (["--notes-file", notes_file] if notes_file else []),
                       capture_output=True, text=True, env=env)
    if r.returncode != 0:
        return None
    used, size = map(int, r.stdout.split())
    return used, size


def mido_reference():
    """The test suite's reading of MIDI files with mido
    (tests/mex/reference/midi_notes_mido.py), loaded once."""
    global _mido_reference
    if _mido_reference is None:
        import importlib.util
        here = os.path.dirname(os.path.abspath(__file__))
        ref = os.path.join(here, "..", "tests", "mex", "reference", "midi_notes_mido.py")
        spec = importlib.util.spec_from_file_location("midi_notes_mido", ref)
        _mido_reference = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(_mido_reference)
    return _mido_reference


_mido_reference = None


def mido_notes(path):
    """The notes of a file with mido, as midi_notes gives them: onset and
    offset in seconds, channel, key, velocity, track."""
    return np.array(mido_reference().notes_of(path), dtype=float).reshape(-1, 6)


def largest_midi(corpus):
    files = [os.path.join(corpus, f) for f in os.listdir(corpus) if f.lower().endswith((".mid", ".midi"))]
    return os.path.abspath(max(files, key=os.path.getsize)) if files else None


def ratio_line(label, a, b, target, more_is_better=False, note=""):
    r = a / b if b else float("nan")
    if target is None:
        verdict = "(no target)"
    else:
        ok = r >= target if more_is_better else r <= target
        verdict = f"target {'>=' if more_is_better else '<='} {target:g}: {'met' if ok else 'MISSED'}"
    print(f"  {label:<44} {r:8.3f}   {verdict}{'   ' + note if note else ''}")


def main():
    ap = argparse.ArgumentParser(description="Speed and memory of the midikit Python package.")
    ap.add_argument("--oct-dir", help="the Octave-native build's .oct folder (build/NAME/mex/oct)")
    ap.add_argument("--octave", default=shutil.which("octave-cli"), help="octave-cli to run")
    ap.add_argument("--corpus", default=os.environ.get("MIDI_CORPUS_DIR"), help="folder of MIDI files")
    ap.add_argument("--reps", type=int, default=5, help="runs per median (default 5)")
    ap.add_argument("--rounds", type=int, default=3,
                    help="rounds of Python's then Octave's timings, alternated (default 3)")
    ap.add_argument("--quick", action="store_true", help="one minute of audio instead of five")
    ap.add_argument("--only", help="comma-separated module names")
    ap.add_argument("--memory-of", help=argparse.SUPPRESS)
    ap.add_argument("--inputs", help=argparse.SUPPRESS)
    ap.add_argument("--notes-file", help=argparse.SUPPRESS)
    a = ap.parse_args()
    if a.memory_of:
        memory_of(a.memory_of, a.inputs, a.notes_file)
        return
    seconds = 60 if a.quick else 300
    notes_file = largest_midi(a.corpus) if a.corpus else None
    print(f"midikit from Python: {midikit.__file__} (transform: {getattr(midikit, 'TRANSFORM', 'numpy.fft')})")
    print(f"numpy {np.__version__}, {os.cpu_count()} cores; {seconds} s at {SR} Hz, "
          f"Nf = W = {NF}, H = {H}, K = {K}; median of {a.reps} runs")
    folder = tempfile.mkdtemp(prefix="midikit-bench-")
    try:
        t = time.perf_counter()
        ins = make_inputs(seconds, folder)
        print(f"spectrogram {ins['I'].shape[0]} x {ins['I'].shape[1]}; boxes {BOXES} x {BOXES}; "
              f"cost matrix {ALIGN} x {ALIGN}; inputs made in {time.perf_counter() - t:.1f} s\n")
        cl = calls(ins, notes_file)
        if a.only:
            cl = {k: v for k, v in cl.items() if k in a.only.split(",")}

        print(f"From Python against Octave's native build (same call, same inputs; {a.rounds} rounds):")
        if a.oct_dir and a.octave:
            # Rounds of Python's medians then Octave's, so that the machine's
            # load changing between the two weighs less; the median round.
            pys, ocs = {name: [] for name in cl}, {name: [] for name in cl}
            for _ in range(a.rounds):
                for name, (f, _) in cl.items():
                    pys[name].append(median(f, a.reps * MORE_REPS.get(name, 1)))
                oc = octave_times(a.octave, a.oct_dir, folder, {k: s for k, (_, s) in cl.items()}, a.reps)
                for name in cl:
                    ocs[name].append(oc.get(name, float("nan")))
            for name in cl:
                p, o = statistics.median(pys[name]), statistics.median(ocs[name])
                ratio_line(f"{name} ({p:.4f} s / {o:.4f} s)", p, o, 1.1)
        else:
            print("  (skipped: give --oct-dir, with octave-cli on PATH)")

        print("\nPeak memory of one call from Python / its results' size:")
        for name in cl:
            m = peak_memory(name, folder, notes_file)
            if m is None:
                print(f"  {name}: the measuring process failed")
            elif m[1] < 1e6:
                # Results of a few MB or less: the peak is the call's work memory.
                print(f"  {name:<44} work memory {m[0] / 1e6:.1f} MB beside {m[1] / 1e6:.2f} MB of results"
                      " (no ratio: results too small)")
            else:
                ratio_line(f"{name} ({m[0] / 1e6:.1f} MB / {m[1] / 1e6:.1f} MB)", m[0], m[1], 1.1)

        print("\nFrom Python against vectorised NumPy code for the same results:")
        refs, close = numpy_refs(ins)
        for name, (g, rtol, target, note) in refs.items():
            if name not in cl:
                continue
            f = cl[name][0]
            got, want = f(), g()
            got = got if isinstance(got, tuple) else (got,)
            close(got[:len(want)], want, rtol)
            del got, want
            tk, tv = alternate(f, g, a.reps * MORE_REPS.get(name, 1))
            ratio_line(f"{name} ({tk:.4f} s / {tv:.4f} s)", tk, tv, target, note=note)
            if name == "pitchtrack_kernel":
                # The floor: the same call with nothing to mark still reads
                # I and S and makes both results.
                t0, tv = alternate(lambda: midikit.pitchtrack_kernel(ins["I"], ins["S"], 0.0, *BAND), g, a.reps)
                ratio_line(f"  the same, nothing to mark ({t0:.4f} s)", t0, tv, None)

        if notes_file and "midi_notes" in cl:
            print(f"\nmidi_notes against mido on the largest file, {os.path.basename(notes_file)} "
                  f"({os.path.getsize(notes_file)} bytes):")
            try:
                import mido  # noqa: F401
            except ImportError:
                print("  (skipped: no mido; Debian: python3-mido)")
            else:
                mine = midikit.midi_notes(notes_file)
                mine = np.asarray(mine[0] if isinstance(mine, tuple) else mine)
                theirs = mido_notes(notes_file)
                same = mine.shape == theirs.shape and np.allclose(
                    mine[np.lexsort(mine.T[::-1])], theirs[np.lexsort(theirs.T[::-1])], rtol=1e-9)
                tm, to = alternate(cl["midi_notes"][0], lambda: mido_notes(notes_file), a.reps * 4)
                ratio_line(f"mido / midi_notes ({to:.4f} s / {tm:.5f} s)", to, tm, 50, more_is_better=True,
                           note=f"{len(mine)} notes" + ("" if same else " (the two note lists differ)"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
