#!/usr/bin/env bash
# Corpus round trip of midiasm: for every MIDI file f of the corpus folder,
# `mididis f | midiasm > g` must give a g that mididis prints exactly as f
# (with the default options and with -n -v -t) and that midicsv lists event
# for event as f. With -r, g must read back to the same text as without -r.
# Usage: roundtrip.sh MIDIDIS MIDIASM CORPUS_DIR [-r]
# Exit 77 (skipped) when the corpus folder is not set or missing.
set -u
mididis=$1 midiasm=$2 corpus=${3:-} runstat=${4:-}
if [ -z "$corpus" ] || [ ! -d "$corpus" ]; then
    echo "corpus folder not set or missing: skipped"
    exit 77
fi
command -v midicsv >/dev/null || { echo "midicsv not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pass=0 fail=0
for f in "$corpus"/*; do
    [ -f "$f" ] || continue
    name=$(basename "$f")
    ok=1
    for opts in "" "-n -v -t"; do
        # shellcheck disable=SC2086
        "$mididis" $opts "$f" > "$work/f.txt" 2> "$work/f.err"
        st=$?
        # shellcheck disable=SC2086
        if ! "$mididis" $opts "$f" | "$midiasm" $runstat > "$work/g.mid" 2> "$work/asm.err"; then
            echo "FAIL $name [$opts]: midiasm failed: $(head -3 "$work/asm.err")"; ok=0; continue
        fi
        # shellcheck disable=SC2086
        "$mididis" $opts "$work/g.mid" > "$work/g.txt" 2> "$work/g.err"
        if [ $? -ne $st ] || ! cmp -s "$work/f.txt" "$work/g.txt"; then
            echo "FAIL $name [$opts]: mididis of the rewritten file differs"
            diff "$work/f.txt" "$work/g.txt" | head -5; ok=0; continue
        fi
        if [ -n "$runstat" ]; then
            "$mididis" $opts "$f" | "$midiasm" > "$work/plain.mid" 2>/dev/null
            if ! cmp -s <("$mididis" "$work/plain.mid") <("$mididis" "$work/g.mid"); then
                echo "FAIL $name [$opts]: -r reads back differently"; ok=0; continue
            fi
        fi
        if [ -z "$opts" ]; then
            # midicsv's first column is the track number, its header has the
            # file's track count: both agree when the events do.
            midicsv "$f" > "$work/f.csv" 2>/dev/null
            midicsv "$work/g.mid" > "$work/g.csv" 2>/dev/null
            if ! cmp -s "$work/f.csv" "$work/g.csv"; then
                echo "FAIL $name: midicsv differs"
                diff "$work/f.csv" "$work/g.csv" | head -5; ok=0
            fi
        fi
    done
    if [ $ok = 1 ]; then pass=$((pass + 1)); else fail=$((fail + 1)); fi
done
echo "roundtrip${runstat:+ $runstat}: $pass passed, $fail failed"
[ $fail -eq 0 ] && [ $pass -gt 0 ]
