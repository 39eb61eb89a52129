#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds the README's section on the programs to its shape and its examples to
# what the programs do: the section opens with a table of every option that
# `mididis -h` and `midiasm -h` list and has its reference headings; the
# example with its output, run on a file made with midiasm, prints that
# output; every grep for a bar number names the bar the grep shows (bars
# count from 0 in the text, from 1 in words); and no example that picks note
# starts with ' On ' lets the note ends written as On ... v=0 through.
# Usage: check_readme.sh README.md MIDIDIS MIDIASM [PAGE...]
set -u
readme=$1 dis=$2 asm=$3
shift 3
pages=("$@")
fail=0
bad() { echo "FAIL: $*"; fail=1; }

section=$(awk '/^## The programs$/ { on = 1; next } on && /^## / { exit } on' "$readme")
[ -n "$section" ] || { echo "FAIL: $readme has no section '## The programs'"; exit 1; }

# The headings, in this order, after the options table.
want=("Files and streams" "What a failed run leaves" "Reports and exit status" "Round trips")
got=$(printf '%s\n' "$section" | sed -n 's/^### //p')
last=0
for h in "${want[@]}"; do
    n=$(printf '%s\n' "$got" | grep -n -x -F -- "$h" | cut -d: -f1)
    if [ -z "$n" ]; then bad "no heading '### $h' in '## The programs'"
    elif [ "$n" -le "$last" ]; then bad "heading '### $h' out of order"
    else last=$n; fi
done
head_part=$(printf '%s\n' "$section" | awk '/^### / { exit } { print }')
printf '%s\n' "$head_part" | grep -q '^| option |' && printf '%s\n' "$head_part" | grep -q '^|---' ||
    bad "'## The programs' does not open with an options table (| option | ...)"

# Every option of the help texts has its row (upper and lower case are one option).
cells=$(printf '%s\n' "$head_part" | awk -F'|' '/^\| `/ { print tolower($2) }')
for prog in "$dis" "$asm"; do
    opts=$("$prog" -h | awk '/^ +-/ { o = $1; sub(/,$/, "", o); sub(/\[.*/, "", o); print tolower(o) }')
    [ -n "$opts" ] || bad "$prog -h lists no option"
    for o in $opts; do
        printf '%s\n' "$cells" | grep -q -F -- "\`$o\`" || bad "option $o of $(basename "$prog") has no row in the table"
    done
done

# The example whose output the README shows, on a file whose bar 12 (11:) holds
# two note starts, one ended by On v=0, the other by Off, between other bars.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/song.txt" <<'EOF'
MFile 1 2 96
MTrk
0 TimeSig 4/4 24 8
0 Tempo 500000
TrkEnd
MTrk
3840 On ch=1 n=g4 v=90
3936 On ch=1 n=g4 v=0
4224 On ch=1 n=c5 v=90
4320 On ch=1 n=c5 v=0
4320 On ch=1 n=e5 v=90
4416 Off ch=1 n=e5 v=0
4608 On ch=1 n=g5 v=90
4704 On ch=1 n=g5 v=0
TrkEnd
EOF
"$asm" "$work/song.txt" "$work/song.mid" || bad "midiasm song.txt"
mkdir "$work/bin"
ln -s "$dis" "$work/bin/mididis"
ln -s "$asm" "$work/bin/midiasm"
ran=0
while IFS= read -r n; do
    cmd=$(printf '%s\n' "$section" | sed -n "${n}s/^\\$ //p")
    printf '%s\n' "$cmd" | grep -q "\^[0-9][0-9]*:" || continue
    expect=$(printf '%s\n' "$section" | awk -v n="$n" 'NR > n && /^```/ { exit } NR > n')
    out=$(cd "$work" && PATH="$work/bin:$PATH" bash -c "$cmd")
    [ "$out" = "$expect" ] || bad "the README's '$cmd' prints"$'\n'"$out"$'\n'"not"$'\n'"$expect"
    ran=$((ran + 1))
done < <(printf '%s\n' "$section" | grep -n '^\$ mididis' | cut -d: -f1)
[ "$ran" -gt 0 ] || bad "no example with its output that greps a bar in '## The programs'"

# A grep for bar N of the text ('^N:' or /^N:/) is bar N+1 in the words around it
# (its line, the six lines before, the two after), and never bar N.
for f in "$readme" "${pages[@]}"; do
    while IFS=: read -r line num; do
        near=$(awk -v a=$((line - 6)) -v b=$((line + 2)) 'NR >= a && NR <= b' "$f" | tr '\n' ' ')
        printf '%s\n' "$near" | grep -q -i "bar $((num + 1))\\b" ||
            bad "$(basename "$f"):$line greps bar $num of the text, but the words do not call it bar $((num + 1))"
        printf '%s\n' "$near" | grep -q -i "bar ${num}\\b" &&
            bad "$(basename "$f"):$line greps bar $num of the text and calls it bar $num (bars count from 0)"
    done < <(grep -n -o "['/]\^[0-9][0-9]*:" "$f" | sed "s/:['/]^/:/; s/:\$//")
done

# A grep for note starts must drop the note ends written as On ... v=0.
for f in "$readme" "${pages[@]}"; do
    while IFS=: read -r line _; do
        awk -v a="$line" -v b=$((line + 1)) 'NR >= a && NR <= b' "$f" | grep -q 'v=0' ||
            bad "$(basename "$f"):$line picks note starts with ' On ' but keeps the note ends On ... v=0"
    done < <(grep -n -E "grep (-[a-z]+ )*'?[^|]*( On |\\bOn\\b)" "$f")
done

[ "$fail" -eq 0 ] && echo "README and pages: ok"
exit "$fail"
