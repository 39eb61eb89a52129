#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark of mididis: speed against midicsv on a >= 50 MB format-1 file,
# peak memory on that file against a 1 MB one, and time and memory for one
# 16 MB system-exclusive event. Prints the figures; judges nothing.
#
# Usage: bench/mididis_bench.sh [MIDIDIS] [ROUNDS]
#   MIDIDIS  the program to measure (default: builds build/bench, Release)
#   ROUNDS   timed runs of each program, alternating (default 5)
# Environment: MIDI_CORPUS_DIR, folder whose tracks make up the big file
# (default ../shared/corpus/midi when present, else synthetic tracks);
# BENCH_DIR, scratch folder for the generated files (default build/bench-data).
set -euo pipefail
cd "$(dirname "$0")/.."

mididis=${1:-}
rounds=${2:-5}
if [ -z "$mididis" ]; then
  cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWITH_OCTAVE=OFF >/dev/null
  cmake --build build/bench --target mididis -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
  mididis=build/bench/mididis/mididis
fi
command -v midicsv >/dev/null || { echo "midicsv is not installed (Debian package midicsv)"; exit 1; }

corpus=${MIDI_CORPUS_DIR:-}
if [ -z "$corpus" ] && [ -d ../shared/corpus/midi ]; then corpus=../shared/corpus/midi; fi
data=${BENCH_DIR:-build/bench-data}
mkdir -p "$data"
python3 bench/make_big_midi.py --mb 50 --corpus "$corpus" "$data/big.mid"
python3 bench/make_big_midi.py --mb 1 --corpus "$corpus" "$data/small.mid"
python3 bench/make_big_midi.py --sysex-mb 16 "$data/sysex16.mid"

# Wall time and peak resident memory of each run, from the child's rusage.
python3 - "$mididis" "$rounds" "$data" <<'EOF'
import os, shutil, statistics, subprocess, sys, time

mididis, rounds, data = sys.argv[1], int(sys.argv[2]), sys.argv[3]
big, small, sysex = (os.path.join(data, n) for n in ("big.mid", "small.mid", "sysex16.mid"))

# GNU time measures peak memory from a small parent; the rusage of a child of
# this script would count the Python pages it held before exec.
gnutime = shutil.which("time")

def run(cmd):
    """Seconds and peak RSS in kB of one run, output thrown away."""
    with open(os.devnull, "wb") as null:
        t = time.perf_counter()
        p = subprocess.run(([gnutime, "-f", "%M"] if gnutime else []) + cmd,
                           stdout=null, stderr=subprocess.PIPE)
        dt = time.perf_counter() - t
    err = p.stderr.decode(errors="replace")
    if p.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(cmd), p.returncode, err))
    return dt, int(err.split()[-1]) if gnutime else 0

print("mididis: %s" % mididis)
print("big file: %s, %.1f MB" % (big, os.path.getsize(big) / 1e6))
a, b = [], []
for i in range(rounds):
    a.append(run([mididis, big])[0])
    b.append(run(["midicsv", big])[0])
ma, mb = statistics.median(a), statistics.median(b)
print("mididis runs (s): " + " ".join("%.3f" % x for x in a))
print("midicsv runs (s): " + " ".join("%.3f" % x for x in b))
print("median mididis %.3f s, midicsv %.3f s, ratio mididis/midicsv %.3f (target <= 0.5)"
      % (ma, mb, ma / mb))

rs = min(run([mididis, small])[1] for _ in range(3))
rb = min(run([mididis, big])[1] for _ in range(3))
if not gnutime:
    print("GNU time (Debian package time) is missing: no memory figures")
print("peak RSS: 1 MB file %d kB, 50 MB file %d kB, difference %d kB" % (rs, rb, rb - rs))

st, sr = min(run([mididis, sysex]) for _ in range(3))
print("one 16 MB SysEx event: %.3f s, peak RSS %d kB (%s, %.1f MB)"
      % (st, sr, sysex, os.path.getsize(sysex) / 1e6))
EOF
