# SPDX-License-Identifier: MIT
"""What setup.py and make_wheel.py share: the project's version and the
extension modules of mex/modules.txt with their build settings, read as
mex/modules.cmake reads them for the CMake build, and the search for FFTW
as python/CMakeLists.txt makes it."""
import os
import platform
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def version(root=ROOT):
    """The VERSION of project() in the top CMakeLists.txt."""
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"project\s*\(\s*midikit\b[^)]*\bVERSION\s+([0-9][0-9.]*)", f.read())
    if not m:
        raise RuntimeError("CMakeLists.txt: no VERSION in project(midikit ...)")
    return m.group(1)


def module_platform():
    """This machine as modules.txt names platforms: SYSTEM-PROCESSOR."""
    system = {"darwin": "macos"}.get(platform.system().lower(), platform.system().lower())
    if platform.machine().lower() in ("aarch64", "arm64"):
        cpu = "arm64"
    elif sys.maxsize < 2**32:
        cpu = "i386"
    else:
        cpu = "x86_64"
    return system + "-" + cpu


def fftw_wanted(env=os.environ):
    """False when MIDIKIT_PYTHON_FFTW (as CMake's option) says OFF, 0, NO or
    FALSE: the transform is then numpy.fft's even where FFTW is found."""
    return env.get("MIDIKIT_PYTHON_FFTW", "ON").strip().upper() not in ("OFF", "0", "NO", "FALSE", "N")


FFTW_CHECK = """#include <fftw3.h>
int main(void)
{
    double in[4] = {0};
    fftw_complex out[3];
    int n = 4;
    fftw_plan p = fftw_plan_many_dft_r2c(1, &n, 1, in, 0, 1, 4, out, 0, 1, 3, FFTW_ESTIMATE);
    fftw_destroy_plan(p);
    return fftw_alignment_of(in) < 0;
}
"""


def fftw_libraries(compiler, folder):
    """(libraries, macros) for FFTW (double precision) when compiler, as
    setuptools has set it up, compiles and links a program over it, with
    FFTW's threads where they link too (Octave's fft uses every processor);
    else None."""
    os.makedirs(folder, exist_ok=True)
    src = os.path.join(folder, "fftw_check.c")
    with open(src, "w", encoding="utf-8") as f:
        f.write(FFTW_CHECK)
    try:
        objs = compiler.compile([src], output_dir=folder)
    except Exception:  # CompileError: no header
        return None
    for libs, macros in ((["fftw3_threads", "fftw3", "pthread"], ["HOST_PY_FFTW", "HOST_PY_FFTW_THREADS"]),
                         (["fftw3"], ["HOST_PY_FFTW"]), (["libfftw3-3"], ["HOST_PY_FFTW"])):
        try:
            compiler.link_executable(objs, "fftw_check", output_dir=folder, libraries=libs)
            return libs, macros
        except Exception:  # LinkError: not under these names
            continue
    return None


def read_modules(path, plat, env=os.environ):
    """(flags, [(name, define or None)]) of modules.txt on platform plat.
    A setting's value may be chosen in the environment under the setting's
    name (PITCHTRACK_RULE=variant), as in CMake's cache."""
    flags, modules = [], []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "flags":
                flags = words[1:]
                continue
            name, rest = words[0], words[1:]
            define = None
            if rest:
                if len(rest) < 2:
                    raise ValueError(f"{path}:{n}: module {name}: setting {rest[0]} has no value")
                setting, value = rest[0], rest[1]
                for w in rest[2:]:
                    m = re.fullmatch(r"([a-z0-9_]+-[a-z0-9_]+)=([a-z0-9_]+)", w)
                    if not m:
                        raise ValueError(f"{path}:{n}: module {name}: '{w}' is not PLATFORM=VALUE")
                    if m.group(1) == plat:
                        value = m.group(2)
                value = env.get(setting, value)
                if not re.fullmatch(r"[A-Za-z0-9_]+", value):
                    raise ValueError(f"{setting}={value!r}: not a setting value")
                define = f"{setting}_{value}".upper()
            modules.append((name, define))
    return flags, modules
