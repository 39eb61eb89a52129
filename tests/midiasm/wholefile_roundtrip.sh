#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Corpus round trip of whole-file bars: for every MIDI file f of the corpus
# folder, `mididis -t -g f | midiasm -g > g` must give a g whose events are
# f's: mididis prints g exactly as f in absolute ticks (and with -t -g), with
# the same exit status, and midiasm reports nothing.
# Usage: wholefile_roundtrip.sh MIDIDIS MIDIASM CORPUS_DIR [mididis options]
# Exit 77 (skipped) when the corpus folder is not set or missing.
set -u
mididis=$1 midiasm=$2 corpus=${3:-}
shift 3
extra=("$@")
if [ -z "$corpus" ] || [ ! -d "$corpus" ]; then
    echo "corpus folder not set or missing: skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pass=0 fail=0
for f in "$corpus"/*; do
    [ -f "$f" ] || continue
    name=$(basename "$f")
    "$mididis" -t -g "${extra[@]}" "$f" > "$work/f.txt" 2>/dev/null
    "$midiasm" -g "$work/f.txt" "$work/g.mid" 2> "$work/asm.err"
    if [ $? -ne 0 ] || [ -s "$work/asm.err" ]; then
        echo "FAIL $name: midiasm -g: $(head -3 "$work/asm.err")"; fail=$((fail + 1)); continue
    fi
    "$mididis" "$f" > "$work/f.abs" 2>/dev/null
    st=$?
    "$mididis" "$work/g.mid" > "$work/g.abs" 2>/dev/null
    if [ $? -ne $st ] || ! cmp -s "$work/f.abs" "$work/g.abs"; then
        echo "FAIL $name: the events differ"
        diff "$work/f.abs" "$work/g.abs" | head -5; fail=$((fail + 1)); continue
    fi
    "$mididis" -t -g "${extra[@]}" "$work/g.mid" > "$work/g.txt" 2>/dev/null
    if ! cmp -s "$work/f.txt" "$work/g.txt"; then
        echo "FAIL $name: the bars read back differently"
        diff "$work/f.txt" "$work/g.txt" | head -5; fail=$((fail + 1)); continue
    fi
    pass=$((pass + 1))
done
echo "wholefile roundtrip${extra[*]:+ ${extra[*]}}: $pass passed, $fail failed"
[ $fail -eq 0 ] && [ $pass -gt 0 ]
