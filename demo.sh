#!/usr/bin/env bash
# Builds the programs (and, when Octave is there, the extension modules) and
# runs them on the bundled examples: a notation file is assembled into a MIDI
# file, which is printed back as text.
set -euo pipefail
cd "$(dirname "$0")"
. ./tools/deps.sh
install_deps

cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/plain -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

out=build/demo
mkdir -p "$out"
echo "== midiasm examples/melody.txt $out/melody.mid"
build/plain/midiasm/midiasm examples/melody.txt "$out/melody.mid"
echo "== mididis -n -t $out/melody.mid"
build/plain/mididis/mididis -n -t "$out/melody.mid"

if command -v octave-cli >/dev/null 2>&1 && [ -d build/plain/mex/modules ]; then
  echo "== chromagram and pitch track of a synthesised piece: $out/chroma_demo.png"
  # Octave 7 may print a harmless "ignoring const execution_exception" line as it exits.
  octave-cli --no-gui --path build/plain/mex/modules examples/chroma_demo.m "$out/chroma_demo.png"
fi
