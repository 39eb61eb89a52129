# SPDX-License-Identifier: MIT
# Sourced by the set-up scripts: the Debian packages the build, the demo and
# the tests need, and one way of installing the missing ones.
#
# Everything a minimal Debian 12 lacks is named here, recommendations
# included: packages are installed with --no-install-recommends, so nothing
# may be left to a package's recommendations or to a system default they set.

# The programs: compiler, build system, unit-test framework.
DEPS_BUILD="build-essential cmake libgtest-dev googletest"
# The extension modules and the demo's picture: Octave draws through gnuplot,
# needs a font for its text and Ghostscript to write PNG.
DEPS_OCTAVE="octave liboctave-dev gnuplot-nox fonts-freefont-otf ghostscript"
# The tests: the i386 build, the independent MIDI tools the corpus tests
# compare with, the renderer and sound font of the rendered-music tests,
# the manual-page checks, the editors that load the notation's editor files,
# and the compilers that check the extension modules stay portable (the
# Windows cross-compiler, clang), and strace, which counts the disk waits
# of a named output. The Python package's tests: SciPy (sparse matrices),
# matplotlib (chroma_picture), Dask and its distributed scheduler (the
# collection example), pip, setuptools, wheel and venv (pip install .
# into a venv, the wheel), and FFTW's headers, which the package transforms
# with as Octave does (its results bit for bit Octave's).
DEPS_TEST="python3 python3-dev python3-numpy libfftw3-dev python3-pytest python3-mido python3-scipy python3-matplotlib python3-dask python3-distributed python3-pip python3-setuptools python3-wheel python3-venv g++-multilib libc6-dev-i386 midicsv timidity freepats man-db groff-base vim emacs-nox g++-mingw-w64-x86-64 clang strace"

# missing_deps PACKAGE...: prints the ones that are not installed.
missing_deps() {
  local p missing=""
  for p in "$@"; do
    # Installed, not merely known: a removed package leaves its configuration behind.
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || missing="$missing $p"
  done
  echo "${missing# }"
}

# install_deps PACKAGE...: installs what is missing; on failure says so in one
# line and returns 1.
install_deps() {
  local missing sudo="" log
  missing=$(missing_deps "$@")
  [ -z "$missing" ] && return 0
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "Cannot install the packages this needs: no apt-get here (not Debian?). Install by hand: $missing" >&2
    return 1
  fi
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Cannot install the packages this needs: not root and no sudo. As root run: apt-get install $missing" >&2
      return 1
    fi
    sudo="sudo"
  fi
  echo "Installing Debian packages: $missing"
  log=$(mktemp)
  if ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q >"$log" 2>&1 ||
     ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
          $missing </dev/null >>"$log" 2>&1; then
    echo "Cannot install the packages this needs (is the network or a Debian mirror reachable?); apt-get said: $(grep -E '^(E|Err):' "$log" | head -n 1). Install by hand: apt-get install $missing" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}
