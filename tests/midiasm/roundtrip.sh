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
#   explained    mididis reported channel messages with a data byte above
#                127 (printed as read) or numbers of more than 4 bytes, and
#                the text it printed reads back exactly, or differs only at
#                such messages: a value above its range in the text (above
#                127, a pitch bend above 16383), the greatest value in the
#                rewritten file, the rest of the line the same, and midiasm
#                reported each clamp and nothing else; or a track without
#                its end-of-track event got one, and every other line that
#                differs is such an appended end of track;
#   damaged      mididis stopped with an error (cut off, two files joined,
#                a bad byte, more tracks than announced); the text before
#                the damage must read back exactly, or differ only at
#                channel messages of data above 127 as above;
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

# mididis's reports of bytes whose text does not read back to them: channel
# data above 127, printed as read, and numbers of more than 4 bytes.
# (FILE: track N, byte OFFSET, tick T: words)
unprinted=': track [0-9]+, byte [0-9]+, tick -?[0-9]+: (channel message data byte|variable-length number)'
high_data=': track [0-9]+, byte [0-9]+, tick -?[0-9]+: channel message data byte'
# midiasm's report of a value above its range, written as the greatest one.
clamp='^<stdin>:[0-9]+: [A-Z][a-z ]+ must be between 0 and (127|16383): [a-z]+=[^ ]+, (127|16383) written$'

# Prints the reasons why the texts $1 and $2 differ, or fails when a
# difference is not one of the explained kinds: an end of track that the
# rewritten file has and the text did not, or, where mididis reported data
# above 127 ($4 not empty), a channel line whose values above their range
# are the greatest ones in the rewritten file, each one of midiasm's clamp
# reports in the file $3 (that midiasm reported nothing else is the
# caller's to see).
explain() {
    diff "$1" "$2" | awk -v high="$4" -v clamps="$(grep -cE "$clamp" "$3")" '
        BEGIN { split("c c# d d# e f f# g g# a a# b", names, " ") }
        # A number, or a key as -n prints it (c5 is 60); -1 for anything else.
        function value(s,   i, name) {
            if (s ~ /^[0-9]+$/)
                return s + 0
            if (!match(s, /^[a-g]#?[0-9]+$/))
                return -1
            name = s ~ /#/ ? substr(s, 1, 2) : substr(s, 1, 1)
            for (i = 1; i <= 12; i++)
                if (names[i] == name)
                    return i - 1 + 12 * substr(s, length(name) + 1)
            return -1
        }
        # Line a of the text and b of the rewritten file: the same but for
        # values above the range in a that are the greatest in b.
        function clamped(a, b,   x, y, n, i, k, max, changed) {
            n = split(a, x, " ")
            if (split(b, y, " ") != n)
                return 0
            max = x[2] == "Pb" ? 16383 : 127
            for (i = 1; i <= n; i++) {
                if (x[i] == y[i])
                    continue
                k = index(x[i], "=")
                if (i < 3 || k == 0 || substr(x[i], 1, k) != substr(y[i], 1, k) ||
                    value(substr(x[i], k + 1)) <= max || value(substr(y[i], k + 1)) != max)
                    return 0
                changed++
            }
            values += changed
            return changed > 0
        }
        # The lines of a hunk pair off, each a clamped line.
        function hunk(   i) {
            if (nt != ng)
                bad = 1
            for (i = 1; i <= nt && !bad; i++)
                if (!clamped(t[i], g[i]))
                    bad = 1
            nt = ng = 0
        }
        /^> [0-9:]+ Meta TrkEnd( # [0-9.]+)?$/ { eot = 1; next }
        /^< / { t[++nt] = substr($0, 3); next }
        /^> / { g[++ng] = substr($0, 3); next }
        /^---$/ { next }
        { hunk() } # the next hunk: the last one is whole
        END {
            hunk()
            # Every value clamped was reported, and only those.
            if (bad || (values && high == "") || values != clamps)
                exit 1
            if (eot) print "track without its end-of-track event: one appended"
            if (values) print "values above 127 printed as read, written clamped by midiasm"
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
        st=$? reported="" high=""
        grep -qE "$high_data" "$work/f.err" && high=yes
        if [ $st -ne 0 ] && ! grep -qvE "$unprinted" "$work/f.err"; then
            # Bytes whose text does not read back to them were reported:
            # the text is whole all the same.
            st=0 reported="reported: $(sed -E 's/^.*: track [0-9]+, byte [0-9]+, tick -?[0-9]+: //' "$work/f.err" | sort -u | paste -sd ';')"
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
            # The text before the damage reads back exactly, or with the
            # clamps of data above 127; tracks beyond the header's count are
            # the damage, and midiasm leaves them out.
            before=$work/f.txt
            if grep -qE ': byte [0-9]+: more track chunks' "$work/f.err"; then
                head -n "$(wc -l < "$work/g.txt")" "$work/f.txt" > "$work/before.txt"
                before=$work/before.txt
            fi
            lines=$(wc -l < "$before")
            head -n "$lines" "$work/g.txt" > "$work/g-before.txt"
            grep -E "$clamp" "$work/asm.err" | awk -F: -v n="$lines" '$2 <= n' > "$work/clamps.err"
            if ! cmp -s "$before" "$work/g-before.txt" &&
                ! explain "$before" "$work/g-before.txt" "$work/clamps.err" "$high" > /dev/null; then
                outcome=disagree reasons="[${opts:-no options}] the text before the damage does not read back"
                break
            fi
            outcome=damaged reasons=$(grep -vE "$unprinted" "$work/f.err" | head -1)
            continue
        fi
        if cmp -s "$work/f.txt" "$work/g.txt" && [ $ast -eq 0 ] && [ ! -s "$work/asm.err" ]; then
            if [ -n "$reported" ]; then
                [ $outcome = identical ] && outcome=explained
                reasons=$(printf '%s\n%s' "$reasons" "$reported" | sed '/^$/d' | sort -u)
            elif [ "$opts" = "-m" ] && ! cmp -s <(limited midicsv "$f" 2>&1) <(limited midicsv "$work/g.mid" 2>&1); then
                outcome=disagree reasons="midicsv lists the rewritten file differently"
                break
            fi
        elif { [ $ast -eq 0 ] && [ ! -s "$work/asm.err" ]; } ||
            { [ $ast -eq 1 ] && [ -s "$work/asm.err" ] && ! grep -qvE "$clamp" "$work/asm.err"; } &&
            why=$(explain "$work/f.txt" "$work/g.txt" "$work/asm.err" "$high"); then
            [ $outcome = identical ] && outcome=explained
            reasons=$(printf '%s\n%s\n%s' "$reasons" "$reported" "$why" | sed '/^$/d' | sort -u)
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
    explained) explained=$((explained + 1)); echo "explained  $name: $(printf '%s' "$reasons" | paste -sd ';')" ;;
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
