# SPDX-License-Identifier: MIT
"""The notes and the chromagram of every MIDI file of a folder, with Dask.

    python3 examples/midi_folder_dask.py FOLDER [--out results.npz]
    python3 examples/midi_folder_dask.py FOLDER --scheduler tcp://HOST:8786

Without --scheduler the files are shared among the workers of a
LocalCluster on this machine (--workers, on the loopback address); with it
the same code runs on the cluster whose scheduler listens there (every
worker must be able to import midikit). --serial computes in this process,
without Dask. One line is printed per file; a file that cannot be read or
is damaged is reported on its line, and the others go on. --out saves
every result to one .npz file: paths, errors (empty where none), and for
file i notes_i, times_i (the frame times in seconds) and chroma_i (12 x
frames, row 0 the pitch class A, as midikit.midi_chromagram gives it).

Needs Debian's python3-dask and python3-distributed (not for --serial).
"""
import argparse
import dataclasses
import os
import sys
import warnings
from typing import List, Optional

import numpy as np

MIDI_SUFFIXES = (".mid", ".midi", ".smf", ".kar")


@dataclasses.dataclass
class FileResult:
    path: str
    notes: Optional[np.ndarray] = None   # as midikit.midi_notes gives them
    times: Optional[np.ndarray] = None   # frame times in seconds
    chroma: Optional[np.ndarray] = None  # 12 x len(times)
    error: str = ""                      # why the file gave no result
    warnings: List[str] = dataclasses.field(default_factory=list)


def midi_files(folder, recursive=False):
    """The MIDI files of folder (by their suffix), sorted."""
    if recursive:
        found = [os.path.join(d, f) for d, _, fs in os.walk(folder) for f in fs]
    else:
        found = [os.path.join(folder, f) for f in os.listdir(folder)]
    return sorted(p for p in found if p.lower().endswith(MIDI_SUFFIXES) and os.path.isfile(p))


def _notes_array(result):
    # midi_notes may give the notes alone or with the tempo map.
    return result[0] if isinstance(result, tuple) else result


def _offsets(notes):
    if notes.dtype.names:
        return np.asarray(notes[notes.dtype.names[1]], dtype=float)
    return np.asarray(notes, dtype=float).reshape(len(notes), -1)[:, 1] if len(notes) else np.zeros(0)


def analyse(path, frame=0.05):
    """FileResult of one file: its notes, frames every `frame` seconds up to
    its last offset, and their chromagram. Errors and warnings are kept in
    the result, never raised: one bad file must not end the collection."""
    import midikit  # on the worker

    out = FileResult(path)
    try:
        with warnings.catch_warnings(record=True) as seen:
            warnings.simplefilter("always")
            notes = _notes_array(midikit.midi_notes(path))
            off = _offsets(notes)
            end = float(off.max()) if off.size else 0.0
            times = np.arange(0.0, end, frame) if end > 0 else np.zeros(0)
            chroma = midikit.midi_chromagram(notes, times)
        out.warnings = [str(w.message) for w in seen]
        out.notes, out.times, out.chroma = notes, times, np.asarray(chroma)
    except (OSError, ValueError, TypeError, MemoryError) as e:
        out.error = f"{type(e).__name__}: {e}"
    return out


def analyse_serial(paths, frame=0.05):
    return [analyse(p, frame) for p in paths]


def analyse_dask(paths, client, frame=0.05):
    """The same results, each file a task on client's cluster, in the order of paths."""
    futures = client.map(analyse, paths, frame=frame, pure=False)
    return client.gather(futures)


def save(results, filename):
    arrays = {"paths": np.array([r.path for r in results]),
              "errors": np.array([r.error for r in results])}
    for i, r in enumerate(results):
        if not r.error:
            arrays[f"notes_{i}"], arrays[f"times_{i}"], arrays[f"chroma_{i}"] = r.notes, r.times, r.chroma
    np.savez(filename, **arrays)


def report(results, stream=sys.stdout):
    for r in results:
        if r.error:
            print(f"{r.path}: not read: {r.error}", file=stream)
        else:
            print(f"{r.path}: {len(r.notes)} notes, {r.chroma.shape[1]} frames", file=stream)
        for w in r.warnings:
            print(f"{r.path}: warning: {w}", file=stream)
    bad = sum(1 for r in results if r.error)
    print(f"{len(results)} files, {len(results) - bad} read, {bad} not read", file=stream)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("folder", help="folder of MIDI files (.mid, .midi, .smf, .kar)")
    ap.add_argument("--recursive", action="store_true", help="also the files of its subfolders")
    ap.add_argument("--frame", type=float, default=0.05, help="seconds between frames (default 0.05)")
    ap.add_argument("--out", help="save every result to this .npz file")
    how = ap.add_mutually_exclusive_group()
    how.add_argument("--scheduler", metavar="ADDRESS", help="a running cluster's scheduler, e.g. tcp://10.0.0.5:8786")
    how.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster (default 2)")
    how.add_argument("--serial", action="store_true", help="no Dask: every file in this process")
    a = ap.parse_args(argv)
    if not os.path.isdir(a.folder):
        ap.error(f"{a.folder}: not a folder")
    if not (a.frame > 0 and np.isfinite(a.frame)):
        ap.error("--frame must be a number of seconds above 0")
    if a.workers < 1:
        ap.error("--workers must be at least 1")
    try:
        import midikit
    except ImportError as e:
        sys.exit(f"midikit cannot be imported ({e}): install it, or set PYTHONPATH to a build's python folder")
    if not hasattr(midikit, "midi_chromagram"):
        sys.exit(f"{midikit.__file__}: this midikit has no midi_chromagram")
    paths = midi_files(a.folder, a.recursive)
    if a.serial:
        results = analyse_serial(paths, a.frame)
    else:
        try:
            from dask.distributed import Client, LocalCluster
        except ImportError:
            sys.exit("dask.distributed is not installed (Debian: python3-dask python3-distributed); "
                     "--serial runs without it")
        if a.scheduler:
            with Client(a.scheduler) as client:
                results = analyse_dask(paths, client, a.frame)
        else:
            # Loopback only: a local cluster serves no one else.
            with LocalCluster(n_workers=a.workers, threads_per_worker=1, host="127.0.0.1",
                              dashboard_address=None) as cluster, Client(cluster) as client:
                results = analyse_dask(paths, client, a.frame)
    report(results)
    if a.out:
        save(results, a.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
