#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Corpus round trip of midiasm: every file f below the folder goes through
# `mididis OPTS f | midiasm > g` (with the default options, with -n -v -t,
# with -m, and with whole-file bars, -t -g, -t -g -n -v -u and, with times
# in seconds as comments and folding, -e -t -g -n -F40, which midiasm reads
# with -g), and mididis must print g as it printed f. With -m (system-
# exclusive packets kept apart) midicsv must also list g event for event as
# f. With -r, g must read back to the same text as without -r.
#
# Each file is sorted into one outcome:
#   identical    the same text, nothing reported;
#   explained    mididis reported channel messages it cannot print (a data
#                byte above 127) or numbers of more than 4 bytes, and the
#                text it printed reads back exactly; or a track without its
#                end-of-track event got one, and every line that differs
#                is such an appended end of track;
#   damaged      mididis stopped with an error (cut off, two files joined,
#                a bad byte, more tracks than announced); the text before
#                the damage must read back exactly;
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

# mididis's reports of what it read past and left out of the text.
# (FILE: track N, byte OFFSET, tick T: words)
unprinted=': track [0-9]+, byte [0-9]+, tick -?[0-9]+: (channel message data byte|variable-length number)'

# Prints the reasons why the texts $1 and $2 differ, or fails when a
# difference is not one of the explained kinds: only an end of track that
# the rewritten file has and the text did not.
explain() {
    diff "$1" "$2" | awk '
        /^> [0-9:]+ Meta TrkEnd( # [0-9.]+)?$/ { eot = 1; next }
        /^[<>] / { bad = 1; exit }
        END {
            if (bad) exit 1
            if (eot) print "track without its end-of-track event: one appended"
        }'
}

identical=0 explained=0 damaged=0 notmidi=0 disagree=0
# Every regular file below the folder, subfolders and dot files too, as the
# comparison with midicsv takes them.
while IFS= read -r -d '' f; do
    name=${f#"$corpus"/}
    outcome=identical reasons=""
    for opts in "" "-n -v -t" "-m" "-t -g" "-t -g -n -v -u" "-e -t -g -n -F40"; do
        bars=""
        case " $opts " in *" -g "*) bars=-g ;; esac
        # shellcheck disable=SC2086
        limited "$mididis" $opts "$f" > "$work/f.txt" 2> "$work/f.err"
        st=$? left_out=""
        if [ $st -ne 0 ] && ! grep -qvE "$unprinted" "$work/f.err"; then
            # Events the text cannot carry were reported and left out: the
            # rest of the text is whole.
            st=0 left_out="reported and left out: $(sed -E 's/^.*: track [0-9]+, byte [0-9]+, tick -?[0-9]+: //' "$work/f.err" | sort -u | paste -sd ';')"
        fi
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
            # The text before the damage reads back exactly; tracks beyond
            # the header's count are the damage, and midiasm leaves them out.
            before=$work/f.txt
            if grep -qE ': byte [0-9]+: more track chunks' "$work/f.err"; then
                head -c "$(wc -c < "$work/g.txt")" "$work/f.txt" > "$work/before.txt"
                before=$work/before.txt
            fi
            if [ "$(head -c "$(wc -c < "$before")" "$work/g.txt")" != "$(cat "$before")" ]; then
                outcome=disagree reasons="[${opts:-no options}] the text before the damage does not read back"
                break
            fi
            outcome=damaged reasons=$(head -1 "$work/f.err")
            continue
        fi
        if cmp -s "$work/f.txt" "$work/g.txt" && [ $ast -eq 0 ] && [ ! -s "$work/asm.err" ]; then
            if [ -n "$left_out" ]; then
                [ $outcome = identical ] && outcome=explained
                reasons=$(printf '%s\n%s' "$reasons" "$left_out" | sed '/^$/d' | sort -u | paste -sd ';')
            elif [ "$opts" = "-m" ] && ! cmp -s <(limited midicsv "$f" 2>&1) <(limited midicsv "$work/g.mid" 2>&1); then
                outcome=disagree reasons="midicsv lists the rewritten file differently"
                break
            fi
        elif why=$(explain "$work/f.txt" "$work/g.txt") && [ $ast -eq 0 ] && [ ! -s "$work/asm.err" ]; then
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
