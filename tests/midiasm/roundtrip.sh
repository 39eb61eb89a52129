#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Corpus round trip of midiasm: every file f below the folder goes through
# `mididis OPTS f | midiasm > g` (with the default options, with -n -v -t,
# with -m, and with whole-file bars, -t -g and -t -g -n -v -u, which midiasm
# reads with -g), and mididis must print g as it printed f. With -m (system-
# exclusive packets kept apart) midicsv must also list g event for event as
# f. With -r, g must read back to the same text as without -r.
#
# Each file is sorted into one outcome:
#   identical    the same text, nothing reported;
#   explained    midiasm reported and mended what the file format cannot
#                hold (a channel data byte above 127 written as the nearest
#                valid value, a key signature outside -7..7), or a track
#                without its end-of-track event got one; every line that
#                differs is one of these;
#   damaged      mididis stopped with an error (cut off, two files joined,
#                a bad byte); the text before the damage must read back
#                exactly;
#   not MIDI     mididis found no MIDI header (a README, another format).
# Anything else is a disagreement, and only that fails the test.
#
# Usage: roundtrip.sh MIDIDIS MIDIASM CORPUS_DIR [-r]
# Exit 77 (skipped) when the folder is unset or absent, holds no MIDI file,
# or midicsv is not installed.
set -u
mididis=$1 midiasm=$2 corpus=${3:-} runstat=${4:-}
if [ -z "$corpus" ] || [ ! -d "$corpus" ]; then
    echo "corpus folder '$corpus' not set or absent: test skipped"
    exit 77
fi
if ! command -v midicsv >/dev/null; then
    echo "midicsv is not installed: test skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each run of a program on a file is time-limited, as in the comparison with
# midicsv: one that runs longer is stopped and the file is a disagreement.
limit=${ROUNDTRIP_LIMIT:-300} # seconds; the environment may set another
limited() {
    timeout -k 10 "$limit" "$@"
    local rc=$?
    [ $rc -eq 124 ] || [ $rc -eq 137 ] && echo "${1##*/}" >> "$work/timed-out"
    return $rc
}

# The reports midiasm gives when it mends what a MIDI file may hold but the
# notation's fields may not.
mended='^<stdin>:[0-9]+: ((Value|Note|Controller|Program number) must be between 0 and 127|Value must be between 0 and 16383|Key Sig must be between -7 and 7): '

# Prints the reasons why the texts $1 and $2 differ, or fails when a
# difference is not one of the explained kinds.
explain() {
    diff "$1" "$2" | awk '
        /^[<>] / {
            line = substr($0, 3)
            if ($0 ~ /^> [0-9:]+ Meta TrkEnd$/) { eot = 1; next }
            if ($0 ~ /^> /) { mended_line++; next }
            n = split(line, w, " ")
            high = 0
            for (i = 3; i <= n; i++) {
                if (split(w[i], kv, "=") != 2 || kv[1] == "ch") continue
                v = kv[2]
                if (v ~ /^[a-g]/) { # a note name: semitone, sharp, octave
                    v = index("c d ef g a b", substr(kv[2], 1, 1)) - 1
                    o = substr(kv[2], 2)
                    if (o ~ /^#/) { v++; o = substr(o, 2) }
                    v += 12 * o
                }
                if (v + 0 > (w[2] == "Pb" ? 16383 : 127)) high = 1
            }
            if (!high) { bad = 1; exit }
            data_line++
        }
        END {
            if (bad || data_line != mended_line) exit 1
            if (data_line) print "channel data above the notation range, written as the nearest valid value"
            if (eot) print "track without its end-of-track event: one appended"
        }'
}

identical=0 explained=0 damaged=0 notmidi=0 disagree=0
# Every regular file below the folder, subfolders and dot files too, as the
# comparison with midicsv takes them.
while IFS= read -r -d '' f; do
    name=${f#"$corpus"/}
    outcome=identical reasons=""
    for opts in "" "-n -v -t" "-m" "-t -g" "-t -g -n -v -u"; do
        bars=""
        case " $opts " in *" -g "*) bars=-g ;; esac
        # shellcheck disable=SC2086
        limited "$mididis" $opts "$f" > "$work/f.txt" 2> "$work/f.err"
        st=$?
        if ! grep -q '^MFile' "$work/f.txt"; then
            outcome="not MIDI" reasons=$(head -1 "$work/f.err")
            break
        fi
        # shellcheck disable=SC2086
        limited "$midiasm" $runstat $bars < "$work/f.txt" > "$work/g.mid" 2> "$work/asm.err"
        ast=$?
        # shellcheck disable=SC2086
        limited "$mididis" $opts "$work/g.mid" > "$work/g.txt" 2> "$work/g.err"
        if [ $st -ne 0 ]; then
            # The text before the damage reads back exactly.
            if [ "$(head -c "$(wc -c < "$work/f.txt")" "$work/g.txt")" != "$(cat "$work/f.txt")" ]; then
                outcome=disagree reasons="[${opts:-no options}] the text before the damage does not read back"
                break
            fi
            outcome=damaged reasons=$(head -1 "$work/f.err")
            continue
        fi
        if cmp -s "$work/f.txt" "$work/g.txt" && [ $ast -eq 0 ] && [ ! -s "$work/asm.err" ]; then
            if [ "$opts" = "-m" ] && ! cmp -s <(limited midicsv "$f" 2>&1) <(limited midicsv "$work/g.mid" 2>&1); then
                outcome=disagree reasons="midicsv lists the rewritten file differently"
                break
            fi
        elif why=$(explain "$work/f.txt" "$work/g.txt") && ! grep -qvE "$mended" "$work/asm.err"; then
            [ -s "$work/asm.err" ] && [ -z "$why" ] && why="key signature outside -7..7, kept as it is"
            [ $outcome = identical ] && outcome=explained
            reasons=$(printf '%s\n%s' "$reasons" "$why" | sed '/^$/d' | sort -u | paste -sd ';')
            continue
        else
            outcome=disagree reasons="[${opts:-no options}] mididis prints the rewritten file differently: $(head -2 "$work/asm.err" | paste -sd ' ')"
            diff "$work/f.txt" "$work/g.txt" | head -4
            break
        fi
        if [ -n "$runstat" ]; then
            # shellcheck disable=SC2086
            limited "$midiasm" $bars < "$work/f.txt" > "$work/plain.mid" 2>/dev/null
            if ! cmp -s <(limited "$mididis" "$work/plain.mid" 2>&1) <(limited "$mididis" "$work/g.mid" 2>&1); then
                outcome=disagree reasons="[${opts:-no options}] -r reads back differently"
                break
            fi
        fi
    done
    if [ -s "$work/timed-out" ]; then
        outcome=disagree reasons="$(sort -u "$work/timed-out" | paste -sd ' ') ran for over $limit s"
        rm -f "$work/timed-out"
    fi
    case $outcome in
    identical) identical=$((identical + 1)) ;;
    explained) explained=$((explained + 1)); echo "explained  $name: $reasons" ;;
    damaged) damaged=$((damaged + 1)); echo "damaged    $name: $reasons (the text before it reads back)" ;;
    "not MIDI") notmidi=$((notmidi + 1)); echo "not MIDI   $name: $reasons" ;;
    *) disagree=$((disagree + 1)); echo "DISAGREE   $name: $reasons" ;;
    esac
done < <(find "$corpus" -type f -print0 | LC_ALL=C sort -z)
echo "roundtrip${runstat:+ $runstat}: $identical identical, $explained explained, $damaged damaged," \
     "$notmidi not MIDI, $disagree disagreeing"
if [ $((identical + explained + damaged + disagree)) -eq 0 ]; then
    echo "no MIDI file in '$corpus': test skipped"
    exit 77
fi
[ $disagree -eq 0 ]
