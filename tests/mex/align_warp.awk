# SPDX-License-Identifier: MIT
# A copy of a MIDI file, as mididis prints it, played with another tempo
# map: the ground truth of the alignment test and benchmark, whose true
# note times are then midi_notes of the copy. Run as
#   mididis f.mid | awk -f align_warp.awk | midiasm > copy.mid
# Every tempo of the file is scaled, beat by beat (a beat is a quarter
# note), by a factor: a new factor from FACTORS every BARS bars of four
# beats (the tempo 25 % faster or slower), a ritardando over the two bars
# before 40 % of the file (up to 1.8 times slower), a held pause (one beat
# 5 times as long) at 70 %, and a ritardando over the last two bars. The
# file's own Tempo lines are dropped and the new map is written into the
# first track, in time order, with its end moved to the file's last tick.
# Only files whose division counts ticks per quarter note are handled.
BEGIN {
    if (BARS == "")
        BARS = 2
    split("1 1.25 0.8 1.2 0.75 1.1 0.85 1.25", F, " ")
    nf = 8
    tracks = 0
}
{ line[NR] = $0 }
$1 == "MFile" { ppq = $4 }
$1 == "MTrk" { tracks++ }
$1 ~ /^[0-9]+$/ {
    if ($1 + 0 > last)
        last = $1 + 0
    if ($2 == "Tempo") {
        tempo_tick[++ntempo] = $1 + 0
        tempo_value[ntempo] = $3 + 0
        drop[NR] = 1
    }
    if (tracks == 1 && $2 == "Meta" && $3 == "TrkEnd")
        end_line = NR
}
# The file's tempo at tick t: of several changes at one tick the last
# holds; 500000 before the first.
function tempo_at(t,    i, v, best) {
    v = 500000
    best = -1
    for (i = 1; i <= ntempo; i++)
        if (tempo_tick[i] <= t && tempo_tick[i] >= best) {
            best = tempo_tick[i]
            v = tempo_value[i]
        }
    return v
}
function factor(b,    f, r0, p, lb) {
    lb = int(last / ppq)
    f = F[int(b / (4 * BARS)) % nf + 1]
    r0 = int(0.4 * lb) - 8
    if (b >= r0 && b < r0 + 8)
        f *= 1 + 0.8 * (b - r0 + 1) / 8
    p = int(0.7 * lb)
    if (b == p)
        f *= 5
    if (b >= lb - 8)
        f *= 1 + 0.8 * (b - lb + 9) / 8
    return f
}
END {
    if (ppq !~ /^[0-9]+$/ || ppq + 0 <= 0) {
        print "align_warp.awk: the division is not in ticks per quarter note" > "/dev/stderr"
        exit 1
    }
    # The new map: a change at every beat and at every change of the file.
    n = 0
    for (b = 0; b * ppq <= last; b++)
        at[++n] = b * ppq
    for (i = 1; i <= ntempo; i++)
        if (tempo_tick[i] % ppq != 0)
            at[++n] = tempo_tick[i]
    # Sorted by insertion: the list is nearly in order.
    for (i = 2; i <= n; i++) {
        v = at[i]
        for (j = i - 1; j >= 1 && at[j] > v; j--)
            at[j + 1] = at[j]
        at[j + 1] = v
    }
    k = 1
    tracks = 0
    for (r = 1; r <= NR; r++) {
        s = line[r]
        split(s, w, " ")
        if (w[1] == "MTrk")
            tracks++
        if (drop[r])
            continue
        if (tracks == 1 && w[1] == "TrkEnd")
            for (; k <= n; k++)
                printf "%d Tempo %d\n", at[k], int(tempo_at(at[k]) * factor(int(at[k] / ppq)) + 0.5)
        if (tracks == 1 && w[1] ~ /^[0-9]+$/) {
            t = (r == end_line) ? last : w[1] + 0
            while (k <= n && at[k] <= t) {
                printf "%d Tempo %d\n", at[k], int(tempo_at(at[k]) * factor(int(at[k] / ppq)) + 0.5)
                k++
            }
            if (r == end_line)
                sub(/^[0-9]+/, last, s)
        }
        print s
    }
}
