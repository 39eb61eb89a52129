#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# midi_notes against python3-mido on the largest file of a MIDI folder: the
# time of one read (midi_notes: the notes and the tempo map, in Octave;
# mido: loading the file with mido.MidiFile, no pairing), each the median
# of 20 reads after one untimed read, and their ratio. A figure for people,
# not a test. From the repository, with the modules built:
#   bench/midi_notes_bench.sh build/plain/mex/oct ../shared/corpus/midi
set -eu
moddir=$(cd "$1" && pwd) folder=$2
file=$(find "$folder" -type f -name '*.mid' -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2-)
echo "largest file: $file ($(wc -c < "$file") bytes)"
ours=$(octave-cli --no-gui --norc --quiet --eval "addpath('$moddir'); f = '$file'; midi_notes (f);
  t = zeros (1, 20); for i = 1:20, tic; [N, T] = midi_notes (f); t(i) = toc; end
  printf ('%.6f %d\n', median (t), rows (N));" 2>/dev/null)
theirs=$(/usr/bin/python3 - "$file" <<'PY'
import statistics, sys, time
import mido
f = sys.argv[1]
mido.MidiFile(f)
t = []
for _ in range(20):
    s = time.perf_counter()
    mido.MidiFile(f)
    t.append(time.perf_counter() - s)
print("%.6f" % statistics.median(t))
PY
)
read -r t_ours notes <<< "$ours"
awk -v a="$t_ours" -v b="$theirs" -v n="$notes" 'BEGIN {
  printf "midi_notes %.2f ms (%d notes), mido.MidiFile %.2f ms: midi_notes is %.1f times as fast\n", a * 1000, n, b * 1000, b / a }'
