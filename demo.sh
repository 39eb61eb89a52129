#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main job on a bundled example: builds the two programs and the extension
# modules (no tests), assembles examples/melody.txt into a MIDI file, prints it
# back as text, and draws the chromagram and pitch track of a synthesised piece.
# Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"
. ./tools/deps.sh

install_deps $DEPS_BUILD || exit 1
octave=1
if ! install_deps $DEPS_OCTAVE; then
  echo "Going on without Octave: the extension modules and the picture are left out." >&2
  octave=0
fi

build=build/plain
mkdir -p build
echo "== building the programs and modules in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >"$build.build.log" 2>&1 ||
  { cat "$build.build.log" >&2; exit 1; }

out=build/demo
mkdir -p "$out"
echo "== midiasm examples/melody.txt $out/melody.mid"
"$build/midiasm/midiasm" examples/melody.txt "$out/melody.mid"
echo "== mididis -n -t $out/melody.mid"
"$build/mididis/mididis" -n -t "$out/melody.mid" | tee "$out/melody.txt"

made="$out/melody.mid (assembled from examples/melody.txt) and $out/melody.txt (printed back)"
if [ $octave = 1 ] && [ -d "$build/mex/oct" ]; then
  echo "== chromagram and pitch track of a synthesised piece"
  # Octave 7 prints "ignoring const execution_exception" as it exits after a
  # module was loaded; that line says nothing about the run.
  rm -f "$out/chroma_demo.png"
  status=0
  octave-cli --no-gui --norc --path "$build/mex/oct" examples/chroma_demo.m "$out/chroma_demo.png" \
    >"$out/chroma_demo.log" 2>&1 || status=$?
  grep -v 'ignoring const execution_exception' "$out/chroma_demo.log" || true
  if [ $status != 0 ] || [ ! -s "$out/chroma_demo.png" ]; then
    echo "The picture was not drawn (Octave's exit status $status; its output is above)." >&2
    exit 1
  fi
  made="$made, $out/chroma_demo.png (the picture)"
fi

echo
echo "Made: $made."
echo "Programs: $build/mididis/mididis and $build/midiasm/midiasm$([ $octave = 1 ] && echo "; modules (the Octave-native build): $build/mex/oct/")."
echo "Install them with: cmake --install $build --prefix ~/.local"
