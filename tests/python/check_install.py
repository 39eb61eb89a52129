# SPDX-License-Identifier: MIT
# The three ways the midikit package gets installed: pip from the source
# tree (into a venv that sees Debian's packages, offline), cmake --install
# into a prefix, and the build's wheel. Each install is imported from a
# folder outside both trees, and must hold every module of modules.txt and
# run one. Run by CTest as python_install (not picked up by python_modules).
import importlib.util
import os
import subprocess
import sys

import pytest

SRC = os.environ.get("MIDIKIT_SOURCE_DIR", "")
VERSION = os.environ.get("MIDIKIT_VERSION", "")

# Run by the installed interpreter: argv[1] is the folder the package must
# come from, argv[2:] the module names.
CHECK = r"""
import importlib, importlib.metadata, os, sys
import numpy as np
import midikit
where = os.path.realpath(sys.argv[1])
assert os.path.realpath(midikit.__file__).startswith(where + os.sep), (midikit.__file__, where)
for name in sys.argv[3:]:
    importlib.import_module("midikit._" + name)
out = midikit.rowscale_kernel(np.ones((2, 3)), [2.0, 3.0])
assert out.tolist() == [[2, 2, 2], [3, 3, 3]], out
assert importlib.metadata.version("midikit") == sys.argv[2]
print("ok")
"""


def modules():
    with open(os.path.join(SRC, "mex", "modules.txt"), encoding="utf-8") as f:
        words = [line.split() for line in f]
    return [w[0] for w in words if w and not w[0].startswith("#") and w[0] != "flags"]


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "PIP_"))}
    env.update(PYTHONDONTWRITEBYTECODE="1", PIP_DISABLE_PIP_VERSION_CHECK="1", **extra)
    return env


def run(cmd, cwd, env):
    r = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True, timeout=600)
    assert r.returncode == 0, f"{' '.join(map(str, cmd))} failed:\n{r.stdout[-3000:]}\n{r.stderr[-3000:]}"
    return r


def check(python, where, cwd, env):
    r = run([python, "-c", CHECK, where, VERSION, *modules()], cwd, env)
    assert r.stdout.strip() == "ok"


def need(*mods):
    missing = [m for m in mods if importlib.util.find_spec(m) is None]
    if missing:
        pytest.skip(f"{sys.executable} has no {', '.join(missing)} (Debian: python3-venv, "
                    "python3-pip, python3-setuptools, python3-wheel)")


@pytest.fixture(autouse=True)
def _sources():
    if not SRC or not VERSION:
        pytest.skip("MIDIKIT_SOURCE_DIR and MIDIKIT_VERSION are not set")


def venv_python(root):
    return os.path.join(root, "Scripts" if os.name == "nt" else "bin", "python")


def site_dir(python, cwd):
    r = run([python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"], cwd, clean_env())
    return r.stdout.strip()


def test_pip_install_from_source_tree(tmp_path):
    need("venv", "ensurepip", "pip", "setuptools", "wheel")
    # As the README says it: a venv over the system's packages, pip offline.
    venv = tmp_path / "venv"
    run([sys.executable, "-m", "venv", "--system-site-packages", venv], tmp_path, clean_env())
    py = venv_python(venv)
    env = clean_env(MIDIKIT_SETUPTOOLS_DIR=str(tmp_path / "setuptools"))
    run([py, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-cache-dir",
         SRC], tmp_path, env)
    check(py, site_dir(py, tmp_path), tmp_path, env)
    # setuptools' own output stayed out of the source tree.
    assert not os.path.exists(os.path.join(SRC, "midikit.egg-info"))


def test_cmake_install_into_prefix(tmp_path):
    build, rel = os.environ.get("MIDIKIT_BUILD_DIR"), os.environ.get("MIDIKIT_INSTALL_DIR")
    if not build or not rel:
        pytest.skip("MIDIKIT_BUILD_DIR and MIDIKIT_INSTALL_DIR are not set")
    prefix = tmp_path / "prefix"
    run([os.environ.get("CMAKE", "cmake"), "--install", build, "--component", "python",
         "--prefix", prefix], tmp_path, clean_env())
    where = prefix / rel
    check(sys.executable, where, tmp_path, clean_env(PYTHONPATH=str(where)))


def test_wheel_installs_with_pip(tmp_path):
    wheel = os.environ.get("MIDIKIT_WHEEL")
    if not wheel:
        pytest.skip("MIDIKIT_WHEEL is not set")
    need("venv", "pip")
    # The system's pip through a venv without one of its own: pip checks
    # the wheel's tag, its RECORD and that numpy, its dependency, is there.
    venv = tmp_path / "venv"
    run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", venv],
        tmp_path, clean_env())
    py = venv_python(venv)
    run([py, "-m", "pip", "install", "--no-index", "--no-cache-dir", wheel], tmp_path, clean_env())
    check(py, site_dir(py, tmp_path), tmp_path, clean_env())
