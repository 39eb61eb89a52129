# Sourced by the set-up scripts: installs the Debian packages the build and tests need.
DEPS="build-essential cmake python3 libgtest-dev midicsv timidity freepats octave liboctave-dev g++-multilib clang libc6-dev-i386 googletest man-db groff-base gnuplot-qt"

install_deps() {
  local missing="" p
  for p in $DEPS; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing:$missing"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing </dev/null
}
