#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark of whole-file bars (-g) at their worst: a format-1 file of about
# 1 MB whose two tracks hold 50000 time signatures each, the second track's
# all before the first's by tick, so that every one of them is met out of
# tick order. Times mididis -t against mididis -t -g on it, and midiasm
# against midiasm -g on the text. Prints the figures; judges nothing.
#
# Usage: bench/wholefile_bench.sh [MIDIDIS MIDIASM] [ROUNDS]
#   MIDIDIS MIDIASM  the programs (default: builds build/bench, Release)
#   ROUNDS           timed runs of each command (default 3)
# Environment: BENCH_DIR, scratch folder (default build/bench-data).
set -euo pipefail
cd "$(dirname "$0")/.."

mididis=${1:-} midiasm=${2:-} rounds=${3:-3}
if [ -z "$mididis" ]; then
  cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWITH_OCTAVE=OFF >/dev/null
  cmake --build build/bench --target mididis midiasm -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
  mididis=build/bench/mididis/mididis midiasm=build/bench/midiasm/midiasm
fi
data=${BENCH_DIR:-build/bench-data}
mkdir -p "$data"
python3 - "$data/timesigs.mid" <<'PYEOF'
import struct, sys

def varlen(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)

def track(body):
    return b"MTrk" + struct.pack(">I", len(body) + 4) + body + b"\x00\xff\x2f\x00"

n = 50000
sig = b"\xff\x58\x04\x03\x02\x18\x08"  # 3/4
first = varlen(1000000) + sig + (varlen(10) + sig) * (n - 1)
second = b"".join(varlen(0 if i == 0 else 10) + b"\xff\x58\x04\x05\x02\x18\x08" + b"\x00\x90\x3c\x40"
                  for i in range(n))
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 1, 2, 96) + track(first) + track(second))
PYEOF
"$mididis" -t -g "$data/timesigs.mid" > "$data/timesigs-g.txt"
"$mididis" -t "$data/timesigs.mid" > "$data/timesigs.txt"

best() { # best wall time in seconds of ROUNDS runs of the command
  local t b=""
  for _ in $(seq "$rounds"); do
    /usr/bin/time -f %e -o "$data/time" "$@" > /dev/null 2>&1
    t=$(cat "$data/time")
    if [ -z "$b" ] || awk "BEGIN { exit !($t < $b) }"; then b=$t; fi
  done
  echo "$b"
}
echo "file: $(wc -c < "$data/timesigs.mid") bytes, 100000 time signatures"
echo "mididis -t     $(best "$mididis" -t "$data/timesigs.mid") s"
echo "mididis -t -g  $(best "$mididis" -t -g "$data/timesigs.mid") s"
echo "midiasm        $(best "$midiasm" "$data/timesigs.txt" "$data/out.mid") s"
echo "midiasm -g     $(best "$midiasm" -g "$data/timesigs-g.txt" "$data/out.mid") s"
