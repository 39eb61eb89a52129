# SPDX-License-Identifier: MIT
# examples/midi_folder_dask.py on the corpus, with a damaged file among its
# files, on two Dask workers on the loopback address: once on its own local
# cluster, once pointed at a running scheduler's address. Both must give the
# serial results, array for array, and report the damaged file on its own
# line. Run by CTest as python_dask_example (not by python_modules).
import importlib.util
import os
import subprocess
import sys

import numpy as np
import pytest

SRC = os.environ.get("MIDIKIT_SOURCE_DIR", "")
EXAMPLE = os.path.join(SRC, "examples", "midi_folder_dask.py")
CORPUS = os.environ.get("MIDI_CORPUS_DIR", "")

pytestmark = [
    pytest.mark.skipif(not CORPUS, reason="MIDI_CORPUS_DIR is not set"),
    pytest.mark.skipif(not SRC, reason="MIDIKIT_SOURCE_DIR is not set"),
    pytest.mark.skipif(importlib.util.find_spec("distributed") is None,
                       reason="no dask.distributed (Debian: python3-dask python3-distributed)"),
]


def load_example():
    spec = importlib.util.spec_from_file_location("midi_folder_dask", EXAMPLE)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    import midikit
    if not hasattr(midikit, "midi_chromagram"):
        pytest.skip("this midikit has no midi_chromagram")
    d = tmp_path_factory.mktemp("collection")
    names = sorted(f for f in os.listdir(CORPUS) if f.lower().endswith((".mid", ".midi")))
    if not names:
        pytest.skip(f"{CORPUS} holds no .mid file")
    for f in names:
        os.symlink(os.path.join(os.path.abspath(CORPUS), f), d / f)
    (d / "damaged.mid").write_bytes(b"MThd\x00\x00\x00\x06\x00\x01\x00\x02\x00\x60MTrk\x00\x00\x01\x00\x00\x90")
    (d / "readme.txt").write_text("not a MIDI file: left out\n")
    return d


@pytest.fixture(scope="module")
def serial(folder):
    ex = load_example()
    return ex.analyse_serial(ex.midi_files(str(folder)))


def run_example(folder, out, *how):
    r = subprocess.run([sys.executable, EXAMPLE, str(folder), "--out", str(out), *how],
                       capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, r.stderr[-3000:]
    return r.stdout


def check_same(stdout, out, serial):
    damaged = [r for r in serial if os.path.basename(r.path) == "damaged.mid"]
    assert len(damaged) == 1 and damaged[0].error
    assert f"damaged.mid: not read: {damaged[0].error}" in stdout
    assert f"{len(serial)} files, {len(serial) - 1} read, 1 not read" in stdout
    with np.load(out, allow_pickle=False) as z:
        assert list(z["paths"]) == [r.path for r in serial]
        assert list(z["errors"]) == [r.error for r in serial]
        for i, r in enumerate(serial):
            if r.error:
                assert f"notes_{i}" not in z
                continue
            assert r.chroma.shape == (12, len(r.times))
            for key, want in (("notes", r.notes), ("times", r.times), ("chroma", r.chroma)):
                got = z[f"{key}_{i}"]
                assert got.dtype == want.dtype, (r.path, key)
                np.testing.assert_array_equal(got, want, err_msg=f"{r.path}: {key}")


def test_local_cluster_of_two_workers(folder, serial, tmp_path):
    out = tmp_path / "local.npz"
    check_same(run_example(folder, out, "--workers", "2"), out, serial)


def test_pointed_at_a_running_scheduler(folder, serial, tmp_path):
    from dask.distributed import LocalCluster
    with LocalCluster(n_workers=2, threads_per_worker=1, host="127.0.0.1",
                      dashboard_address=None) as cluster:
        addr = cluster.scheduler_address
        assert addr.startswith("tcp://127.0.0.1:")
        out = tmp_path / "remote.npz"
        check_same(run_example(folder, out, "--scheduler", addr), out, serial)
