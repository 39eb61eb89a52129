#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark of whole-file bars (-g) against files built to unbalance the
# tree of time signatures: for each count N, a file from chain_timesigs.py
# (signatures ordered against a fixed-seed sequence of priorities) and a file
# of the same N signatures in random order, built the same way (tracks of
# rising ticks). Times mididis -t -g on each and midiasm -g on its text, and
# runs mididis -t -g on the largest chain under a 256 kB stack. Prints the
# figures; judges nothing.
#
# Usage: bench/timesig_order_bench.sh [MIDIDIS MIDIASM] [ROUNDS]
#   MIDIDIS MIDIASM  the programs (default: builds build/bench, Release)
#   ROUNDS           timed runs of each command, the best is shown (default 3)
# Environment: CHAIN_TIMESIGS, the generator (default
#   ../shared/tools/chain_timesigs.py, from the repository's top folder);
#   COUNTS, the signature counts (default "40000 100000"); BENCH_DIR,
#   scratch folder (default build/bench-data).
set -euo pipefail
cd "$(dirname "$0")/.."

mididis=${1:-} midiasm=${2:-} rounds=${3:-3}
chain=${CHAIN_TIMESIGS:-../shared/tools/chain_timesigs.py}
counts=${COUNTS:-40000 100000}
py=/usr/bin/python3
[ -x "$py" ] || py=python3
if [ -z "$mididis" ]; then
  cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWITH_OCTAVE=OFF >/dev/null
  cmake --build build/bench --target mididis midiasm -j 6 >/dev/null
  mididis=build/bench/mididis/mididis midiasm=build/bench/midiasm/midiasm
fi
data=${BENCH_DIR:-build/bench-data}
mkdir -p "$data"

shuffled() { # shuffled N FILE: N time signatures at random ticks, in tracks of rising ticks
  "$py" - "$1" "$2" <<'PYEOF'
import random, struct, sys

def varlen(v):
    b = [v & 0x7f]
    v >>= 7
    while v:
        b.append(0x80 | (v & 0x7f))
        v >>= 7
    return bytes(reversed(b))

n = int(sys.argv[1])
rank = list(range(n))
random.Random(1).shuffle(rank)
tracks, cur = [], [0]
for i in range(1, n):
    if rank[i] > rank[cur[-1]]:
        cur.append(i)
    else:
        tracks.append(cur)
        cur = [i]
tracks.append(cur)
out = b''
for t in tracks:
    body, prev = b'', 0
    for i in t:
        tick = (rank[i] + 1) * 384
        body += varlen(tick - prev) + b'\xff\x58\x04' + bytes([3 + i % 2, 2, 24, 8])
        prev = tick
    body += b'\x00\xff\x2f\x00'
    out += b'MTrk' + struct.pack('>I', len(body)) + body
with open(sys.argv[2], 'wb') as f:
    f.write(b'MThd' + struct.pack('>IHHH', 6, 1, len(tracks), 96) + out)
PYEOF
}

best() { # best wall time in seconds of ROUNDS runs of the command
  local t b=""
  for _ in $(seq "$rounds"); do
    /usr/bin/time -f %e -o "$data/time" "$@" > /dev/null 2>&1
    t=$(cat "$data/time")
    if [ -z "$b" ] || awk "BEGIN { exit !($t < $b) }"; then b=$t; fi
  done
  echo "$b"
}

last=""
for n in $counts; do
  "$py" "$chain" "$n" > "$data/chain-$n.mid"
  shuffled "$n" "$data/shuffled-$n.mid"
  for kind in chain shuffled; do
    f=$data/$kind-$n.mid
    "$mididis" -t -g "$f" > "$data/$kind-$n.txt"
    printf '%-9s %6d signatures, %7d bytes: mididis -t -g %6s s, midiasm -g %6s s\n' \
      "$kind" "$n" "$(wc -c < "$f")" "$(best "$mididis" -t -g "$f")" \
      "$(best "$midiasm" -g "$data/$kind-$n.txt" "$data/out.mid")"
  done
  last=$n
done
if [ -n "$last" ]; then
  status=0
  (ulimit -s 256 && "$mididis" -t -g "$data/chain-$last.mid" > /dev/null && \
    "$midiasm" -g "$data/chain-$last.txt" "$data/out.mid") || status=$?
  echo "chain of $last under a 256 kB stack (ulimit -s 256): exit status $status"
fi
