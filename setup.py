# SPDX-License-Identifier: MIT
"""pip install . builds the midikit package as the CMake build does: every
module of mex/modules.txt from mex/NAME.cpp over host_py.h, as the extension
midikit._NAME with its build setting, beside python/midikit/*.py, over FFTW
where it is found.

setuptools' own work (objects, the wheel's staging, the egg-info) goes into
build/setuptools, or the folder named by MIDIKIT_SETUPTOOLS_DIR, so the
source tree itself stays clean."""
import os
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "python"))
import midikit_build  # noqa: E402

ROOT = midikit_build.ROOT
MEX = "mex"  # relative: setuptools wants paths from this folder


def extensions():
    try:
        import numpy
    except ImportError:
        sys.exit("midikit is built against NumPy's headers: install numpy first (Debian: python3-numpy)")
    flags, modules = midikit_build.read_modules(os.path.join(ROOT, MEX, "modules.txt"),
                                                midikit_build.module_platform())
    if os.name != "nt":
        flags = flags + ["-fvisibility=hidden"]
    out = []
    for name, define in modules:
        macros = [("HOST_PYTHON", None)]
        if define:
            macros.append((define, None))
        out.append(Extension(
            "midikit._" + name, [os.path.join(MEX, name + ".cpp")],
            include_dirs=[MEX, numpy.get_include()], define_macros=macros,
            extra_compile_args=flags, language="c++",
            depends=[os.path.join(MEX, f) for f in ("host.h", "host_py.h")]))
    return out


class BuildExt(build_ext):
    """instfreq_kernel's transform: FFTW's where its header and library are
    found (midikit.TRANSFORM "fftw"), else numpy.fft's; MIDIKIT_PYTHON_FFTW=OFF
    in the environment keeps to numpy.fft."""

    def build_extensions(self):
        found = None
        if midikit_build.fftw_wanted():
            found = midikit_build.fftw_libraries(self.compiler, os.path.join(self.build_temp, "fftw_check"))
        print("midikit: transforms with " + (f"FFTW ({', '.join(found[0])})" if found
                                              else "numpy.fft (FFTW not found or not wanted)"))
        if found:
            for ext in self.extensions:
                ext.define_macros += [(m, None) for m in found[1]]
                ext.libraries += found[0]
        super().build_extensions()


work = os.environ.get("MIDIKIT_SETUPTOOLS_DIR") or os.path.join(ROOT, "build", "setuptools")
setup(
    version=midikit_build.version(),
    packages=["midikit"],
    package_dir={"midikit": os.path.join("python", "midikit")},
    ext_modules=extensions(),
    cmdclass={"build_ext": BuildExt},
    options={
        "build": {"build_base": work},
        "egg_info": {"egg_base": work},
        "build_ext": {"parallel": os.cpu_count() or 1},
    },
)
