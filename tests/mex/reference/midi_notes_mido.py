#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The notes of MIDI files as python3-mido reads them, for comparison with
# midi_notes: mido parses each file and converts ticks to seconds
# (mido.tick2second, segment by segment of the tempo map), and the notes
# are paired by midi_notes's documented rules, written here again: a
# note-on with velocity 0 is a note-off; a note-off ends the earliest
# sounding note of its key and channel in its track (none: ignored); notes
# still sounding end at their track's last event. The tempo map is the whole
# file's (later change at one tick wins, in track order), each track's own
# in format 2. mido reads an SMPTE division as a negative number and knows
# no frames: those files are timed here by frames and ticks per frame.
# mido reads the tracks the header announces and nothing after them, as
# midi_notes does (with its warning) for a file that holds more.
#
# Usage: midi_notes_mido.py OUT_DIR FILE...  (or import it: notes_of(path))
# Writes OUT_DIR/<index>.txt per file: "ok" then one line per note
# "onset offset channel key velocity track", or "refused <reason>".
import os
import sys

import mido


def seconds_of(changes, div):
    """A function tick -> seconds for the sorted (tick, tempo) changes."""
    points = []  # (tick, seconds, tempo) where each tempo starts
    t, s, tempo = 0, 0.0, 500000
    for tick, new in changes:
        s += mido.tick2second(tick - t, div, tempo)
        t, tempo = tick, new
        points.append((t, s, tempo))

    def at(tick):
        base = (0, 0.0, 500000)
        for p in points:
            if p[0] <= tick:
                base = p
            else:
                break
        return base[1] + mido.tick2second(tick - base[0], div, base[2])
    return at


def notes_of(path):
    mid = mido.MidiFile(path)
    div = mid.ticks_per_beat
    tracks = []
    for tr in mid.tracks:
        tick, evs = 0, []
        for msg in tr:
            tick += msg.time
            evs.append((tick, msg))
        tracks.append((evs, tick))
    if div < 0:  # SMPTE: -frames per second in the high byte
        fps, tpf = -(div >> 8), div & 0xff
        rate = 30000 / 1001 if fps == 29 else fps
        clocks = [lambda tick: tick / (rate * tpf)] * len(tracks)
    else:
        if div == 0:
            raise ValueError("division 0")
        def changes(sel):
            c = [(tick, i, k, msg.tempo) for i, (evs, _) in enumerate(tracks) if sel(i)
                 for k, (tick, msg) in enumerate(evs) if msg.type == 'set_tempo']
            c.sort()
            one = {}
            for tick, _, _, tempo in c:
                one[tick] = tempo
            return sorted(one.items())
        if mid.type == 2:
            clocks = [seconds_of(changes(lambda i, j=j: i == j), div) for j in range(len(tracks))]
        else:
            whole = seconds_of(changes(lambda i: True), div)
            clocks = [whole] * len(tracks)
    notes = []
    for j, (evs, last) in enumerate(tracks):
        at = clocks[j]
        sounding = {}
        for tick, msg in evs:
            if msg.type == 'note_on' and msg.velocity > 0:
                sounding.setdefault((msg.channel, msg.note), []).append((tick, msg.velocity))
            elif msg.type in ('note_on', 'note_off'):
                q = sounding.get((msg.channel, msg.note))
                if q:
                    on, vel = q.pop(0)
                    notes.append((at(on), at(tick), msg.channel + 1, msg.note, vel, j + 1))
        for (ch, key), q in sounding.items():
            for on, vel in q:
                notes.append((at(on), at(last), ch + 1, key, vel, j + 1))
    return notes


def main():
    out = sys.argv[1]
    for i, path in enumerate(sys.argv[2:], 1):
        with open(os.path.join(out, "%d.txt" % i), "w") as f:
            try:
                notes = notes_of(path)
            except Exception as e:  # mido refuses the file: an outcome, not a failure
                f.write("refused %s: %s\n" % (type(e).__name__, str(e).replace("\n", " ")))
                continue
            f.write("ok\n")
            for n in notes:
                f.write("%.17g %.17g %d %d %d %d\n" % n)


if __name__ == "__main__":
    main()
