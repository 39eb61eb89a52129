#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark of midiasm: speed against csvmidi on the text of a >= 50 MB
# format-1 MIDI file (mididis prints the text, midicsv the CSV; the two
# programs are timed alternately and the ratio of the medians is printed),
# and the time to read one 16 MB hex SysEx line and one 16 MB string.
# Prints the figures; judges nothing (the target is a ratio of at most 0.5).
#
# Usage: bench/midiasm_bench.sh [MIDIASM [MIDIDIS [ROUNDS]]]
#   MIDIASM, MIDIDIS  the programs (default: builds build/bench, Release)
#   ROUNDS            timed runs of each program, alternating (default 5)
# Environment: MIDI_CORPUS_DIR, folder whose tracks make up the big file
# (default ../shared/corpus/midi when present, else synthetic tracks);
# BENCH_DIR, scratch folder for the generated files (default build/bench-data).
set -euo pipefail
cd "$(dirname "$0")/.."

midiasm=${1:-}
mididis=${2:-}
rounds=${3:-5}
if [ -z "$midiasm" ] || [ -z "$mididis" ]; then
  cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWITH_OCTAVE=OFF >/dev/null
  cmake --build build/bench --target midiasm mididis -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
  midiasm=${midiasm:-build/bench/midiasm/midiasm}
  mididis=${mididis:-build/bench/mididis/mididis}
fi
for p in midicsv csvmidi; do
  command -v $p >/dev/null || { echo "$p is not installed (Debian package midicsv)"; exit 1; }
done

corpus=${MIDI_CORPUS_DIR:-}
if [ -z "$corpus" ] && [ -d ../shared/corpus/midi ]; then corpus=../shared/corpus/midi; fi
data=${BENCH_DIR:-build/bench-data}
mkdir -p "$data"
[ -s "$data/big.mid" ] || python3 bench/make_big_midi.py --mb 50 --corpus "$corpus" "$data/big.mid"
"$mididis" "$data/big.mid" > "$data/big.txt"
midicsv "$data/big.mid" > "$data/big.csv"

python3 - "$midiasm" "$rounds" "$data" <<'PY'
import os, statistics, subprocess, sys, time

midiasm, rounds, data = sys.argv[1], int(sys.argv[2]), sys.argv[3]
j = lambda n: os.path.join(data, n)

def run(cmd):
    """Seconds of one run; its output file is thrown away afterwards."""
    t = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    dt = time.perf_counter() - t
    if p.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(cmd), p.returncode, p.stderr.decode(errors="replace")[:500]))
    return dt

print("midiasm: %s" % midiasm)
print("big file: %.1f MB MIDI, %.1f MB text, %.1f MB CSV" % tuple(
    os.path.getsize(j(n)) / 1e6 for n in ("big.mid", "big.txt", "big.csv")))
a, b = [], []
for i in range(rounds):
    a.append(run([midiasm, j("big.txt"), j("out-asm.mid")]))
    b.append(run(["csvmidi", j("big.csv"), j("out-csv.mid")]))
ma, mb = statistics.median(a), statistics.median(b)
print("midiasm runs (s): " + " ".join("%.3f" % x for x in a))
print("csvmidi runs (s): " + " ".join("%.3f" % x for x in b))
print("median midiasm %.3f s, csvmidi %.3f s, ratio midiasm/csvmidi %.3f (target <= 0.5)" % (ma, mb, ma / mb))

# One data field of 16 MB, as hex bytes and as a string.
n = 16 * 1024 * 1024
with open(j("sysex16.txt"), "w") as f:
    f.write("MFile 0 1 96\nMTrk\n0 SysEx f0")
    f.write(" 2a" * (n - 2))
    f.write(" f7\nTrkEnd\n")
with open(j("string16.txt"), "w") as f:
    f.write('MFile 0 1 96\nMTrk\n0 Meta Text "')
    f.write("abc\\x41" * (n // 8) + "abcdabcd" * (n // 16))
    f.write('"\nTrkEnd\n')
for name in ("sysex16", "string16"):
    t = min(run([midiasm, j(name + ".txt"), j("out-asm.mid")]) for _ in range(3))
    print("%s: %.1f MB text, one 16 MB data field, best of 3: %.3f s (target well under 2 s)"
          % (name, os.path.getsize(j(name + ".txt")) / 1e6, t))
for n in ("out-asm.mid", "out-csv.mid"):
    os.remove(j(n))
PY
