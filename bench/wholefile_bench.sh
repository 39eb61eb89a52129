#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark of whole-file bars (-g) at their worst: a format-1 file of about
# 1 MB whose two tracks hold 50000 time signatures each, the second track's
# all before the first's by tick, so that every one of them is met out of
# tick order. Times mididis -t against mididis -t -g on it, and midiasm
# against midiasm -g on the text. Then files built to unbalance the tree of
# signatures: for each count N, chain_timesigs.py's file (signatures ordered
# against a fixed-seed sequence of priorities) and one of N signatures in
# random order, built the same way (make_big_midi.py --timesigs), with
# mididis -t -g and midiasm -g on each; and the largest chain under a
# 256 kB stack. Prints the figures; judges nothing.
#
# Usage: bench/wholefile_bench.sh [MIDIDIS MIDIASM] [ROUNDS]
#   MIDIDIS MIDIASM  the programs (default: builds build/bench, Release)
#   ROUNDS           timed runs of each command, the best is shown (default 3)
# Environment: BENCH_DIR, scratch folder (default build/bench-data);
#   CHAIN_TIMESIGS, the chain generator (default
#   ../shared/tools/chain_timesigs.py from the repository's top folder; the
#   chains are left out when it is not there); COUNTS, the signature counts
#   (default "40000 100000").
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
py=/usr/bin/python3
[ -x "$py" ] || py=python3
"$py" - "$data/timesigs.mid" <<'PYEOF'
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

chain=${CHAIN_TIMESIGS:-../shared/tools/chain_timesigs.py}
if [ ! -f "$chain" ]; then
  echo "no $chain: chained signatures left out"
  exit 0
fi
last=""
for n in ${COUNTS:-40000 100000}; do
  "$py" "$chain" "$n" > "$data/chain-$n.mid"
  "$py" bench/make_big_midi.py --timesigs "$n" "$data/shuffled-$n.mid" > /dev/null
  for kind in chain shuffled; do
    f=$data/$kind-$n.mid
    "$mididis" -t -g "$f" > "$data/$kind-$n.txt"
    printf '%-8s %6d signatures, %7d bytes: mididis -t -g %6s s, midiasm -g %6s s\n' \
      "$kind" "$n" "$(wc -c < "$f")" "$(best "$mididis" -t -g "$f")" \
      "$(best "$midiasm" -g "$data/$kind-$n.txt" "$data/out.mid")"
  done
  last=$n
done
if [ -n "$last" ]; then
  status=0
  (ulimit -s 256 && "$mididis" -t -g "$data/chain-$last.mid" > /dev/null &&
    "$midiasm" -g "$data/chain-$last.txt" "$data/out.mid") || status=$?
  echo "chain of $last under a 256 kB stack (ulimit -s 256): exit status $status"
fi
