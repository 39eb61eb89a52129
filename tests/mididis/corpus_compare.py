#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks mididis against an independent MIDI parser (midicsv) on real files.

Usage: corpus_compare.py MIDIDIS CORPUS_DIR

For every file of the folder both programs are run (mididis with -m, so that
system-exclusive packets stay apart as midicsv keeps them) and their output
is turned into the same event tuples: track number, absolute time, event
kind and values (channels counted from 0, keys, values, text bytes, meta and
system-exclusive data). Each file is sorted into one outcome:

  identical  the same tuples;
  explained  the same tuples once a known difference of form is allowed
             for (the reason is printed): TimeSig and SMPTE bytes, which
             mididis prints signed and midicsv unsigned; text meta types
             8-15, which midicsv lists as unknown meta events; meta events
             of a fixed-size kind that mididis prints as bytes (another
             length, a key or mode beyond the named form); an end of track
             inside a track, after which midicsv reads nothing of it;
             channel messages with a data byte above 127, which mididis
             reports and prints as read, as midicsv lists them; but a
             pitch bend whose low byte is above 127 mididis prints as
             msb * 128 + lsb, midicsv as msb * 128 | lsb, which is 128
             less where the high byte is odd;
  damaged    mididis stopped with an error (cut off, two files joined, a
             bad byte): every event it printed before must agree with
             midicsv's events;
  not MIDI   mididis found no MIDI header (a README, another format).

Anything else is a disagreement, and only that fails the test. Exit status
77 (skipped) when the folder is unset or absent, holds no MIDI file, or
midicsv is not installed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77

TEXT_META = {"Text": 1, "Copyright": 2, "TrkName": 3, "SeqName": 3, "InstrName": 4,
             "Lyric": 5, "Marker": 6, "Cue": 7, "Unrec": 8}
CSV_TEXT = {"Text_t": 1, "Copyright_t": 2, "Title_t": 3, "Instrument_name_t": 4,
            "Lyric_t": 5, "Marker_t": 6, "Cue_point_t": 7}
CSV_CHANNEL = {"Note_off_c": "off", "Note_on_c": "on", "Poly_aftertouch_c": "popr",
               "Control_c": "par", "Program_c": "prch", "Channel_aftertouch_c": "chpr",
               "Pitch_bend_c": "pb"}
DIS_CHANNEL = {"Off": "off", "On": "on", "PoPr": "popr", "Par": "par", "PrCh": "prch",
               "ChPr": "chpr", "Pb": "pb"}
# Meta events of a fixed size: their length, and the kind midicsv lists them as.
FIXED = {0x00: (2, "seqnr"), 0x2F: (0, "eot"), 0x51: (3, "tempo"), 0x54: (5, "smpte"),
         0x58: (4, "timesig"), 0x59: (2, "keysig")}
# mididis's report of a channel message with a data byte above 127: track
# and tick.
HIGH_DATA = re.compile(r": track (\d+), byte \d+, tick (-?\d+): channel message data byte")
# mididis's report of track chunks beyond the header's count.
MORE_TRACKS = re.compile(r": byte \d+: more track chunks")


def unescape_notation(s):
    """Bytes of a quoted notation string (without its quotes)."""
    out, i = bytearray(), 0
    while i < len(s):
        c = s[i]
        if c != "\\":
            out.append(ord(c))
            i += 1
            continue
        e = s[i + 1]
        if e == "0":
            out.append(0)
            i += 2
        elif e == "n":
            out.append(10)
            i += 2
        elif e == "r":
            out.append(13)
            i += 2
        elif e == "x":
            out.append(int(s[i + 2:i + 4], 16))
            i += 4
        else:
            out.append(ord(e))
            i += 2
    return bytes(out)


def parse_mididis(text, notes):
    """Event tuples of mididis output (absolute times); the known differences
    of form it meets go into the set `notes`."""
    # mididis runs without -F here, so every record is one line.
    lines = text.split("\n")
    events, track = [], 0
    ended = False  # an end of track inside this track: midicsv reads no further
    for line in lines:
        if not line:
            continue
        if ended and line != "TrkEnd":
            continue
        if line.startswith("MFile"):
            f = [int(x) for x in line.split()[1:]]
            div = f[2] if len(f) == 3 else ((f[2] & 0xFF) << 8) | f[3]
            events.append((0, 0, "header", f[0], f[1], div))
            continue
        if line == "MTrk":
            track += 1
            continue
        if line == "TrkEnd":
            if ended:
                ended = False
                continue
            if not events or events[-1][2] != "eot":
                # midicsv reads on past the end of such a track: only the
                # events up to here can be compared.
                notes.add("a track without its end-of-track event, which midicsv reads past")
                notes.cut = min(getattr(notes, "cut", len(events)), len(events))
            continue
        t, rest = line.split(" ", 1)
        time = int(t)
        if '"' in rest:
            head, q = rest.split('"', 1)
            assert q.endswith('"'), line
            data = unescape_notation(q[:-1])
            w = head.split()
            typ = TEXT_META[w[1]] if w[1] in TEXT_META else int(w[1], 16)
            events.append((track, time, "text", typ, data))
            continue
        w = rest.split()
        k = w[0]
        if k in DIS_CHANNEL:
            vals = [int(x.split("=")[1]) for x in w[1:]]
            vals[0] -= 1
            events.append((track, time, DIS_CHANNEL[k]) + tuple(vals))
        elif k == "SysEx":
            events.append((track, time, "sysex", bytes(int(x, 16) for x in w[1:])))
        elif k == "Arb":
            events.append((track, time, "packet", bytes(int(x, 16) for x in w[1:])))
        elif k == "SeqSpec":
            events.append((track, time, "seqspec", bytes(int(x, 16) for x in w[1:])))
        elif k == "Meta" and w[1] == "TrkEnd":
            events.append((track, time, "eot"))
        elif k == "Meta" and int(w[1], 16) in FIXED:
            typ, b = int(w[1], 16), bytes(int(x, 16) for x in w[2:])
            size, kind = FIXED[typ]
            if typ == 0x2F and not b:
                notes.add("an end of track inside a track, after which midicsv reads nothing of it")
                events.append((track, time, "eot"))
                ended = True
            elif typ == 0x59 and len(b) == 2:
                notes.add("key signatures beyond the named form, printed as bytes")
                events.append((track, time, "keysig", b[0] - 256 * (b[0] > 127), "minor" if b[1] else "major"))
            elif typ == 0x58 and len(b) == 4:
                notes.add("TimeSig exponent bytes above 127, printed as bytes")
                events.append((track, time, "timesig") + tuple(b))
            else:
                # midicsv reads such an event as its kind, with bytes from
                # wherever they are: only the kind can be compared.
                notes.add("fixed-size meta events of another length, printed as bytes")
                events.append((track, time, "fixed", kind))
        elif k == "Meta":
            events.append((track, time, "meta", int(w[1], 16), bytes(int(x, 16) for x in w[2:])))
        elif k == "SeqNr":
            events.append((track, time, "seqnr", int(w[1])))
        elif k == "Tempo":
            events.append((track, time, "tempo", int(w[1])))
        elif k == "SMPTE":
            if any(int(x) < 0 for x in w[1:]):
                notes.add("SMPTE bytes above 127, printed signed")
            events.append((track, time, "smpte") + tuple(int(x) & 0xFF for x in w[1:]))
        elif k == "TimeSig":
            n, d = w[1].split("/")
            if int(n) < 0 or int(w[2]) < 0 or int(w[3]) < 0:
                notes.add("TimeSig bytes above 127, printed signed")
            # The reader hands the four bytes over as signed 8-bit values,
            # midicsv as unsigned ones: compare the bytes.
            events.append((track, time, "timesig", int(n) & 0xFF, int(d).bit_length() - 1,
                           int(w[2]) & 0xFF, int(w[3]) & 0xFF))
        elif k == "KeySig":
            events.append((track, time, "keysig", int(w[1]), w[2]))
        else:
            raise ValueError("unknown mididis line: " + line)
    return events


def unescape_csv(s):
    """Bytes of a midicsv string (without its quotes): "" is a quote, \\\\ a
    backslash, \\ooo an octal byte; other characters are Latin-1 bytes."""
    out, i = bytearray(), 0
    while i < len(s):
        c = s[i]
        if c == '"' and s[i + 1:i + 2] == '"':
            out.append(34)
            i += 2
        elif c == "\\" and s[i + 1:i + 2] == "\\":
            out.append(92)
            i += 2
        elif c == "\\" and re.match(r"[0-7]{3}", s[i + 1:i + 4]):
            out.append(int(s[i + 1:i + 4], 8))
            i += 4
        else:
            out.append(ord(c))
            i += 1
    return bytes(out)


def parse_midicsv(text, notes, events):
    """Appends the event tuples of midicsv output to `events`."""
    for line in text.split("\n"):
        if not line:
            continue
        m = re.match(r"(\d+), (\d+), (\w+)(?:, (.*))?$", line, re.S)
        assert m, line
        track, time, kind, rest = int(m.group(1)), int(m.group(2)), m.group(3), m.group(4)
        if kind in ("Start_track", "End_of_file"):
            continue
        if kind == "Header":
            f = [int(x) for x in rest.split(", ")]
            events.append((0, 0, "header", f[0], f[1], f[2] & 0xFFFF))
        elif kind in CSV_TEXT:
            assert rest.startswith('"') and rest.endswith('"'), line
            events.append((track, time, "text", CSV_TEXT[kind], unescape_csv(rest[1:-1])))
        elif kind in CSV_CHANNEL:
            events.append((track, time, CSV_CHANNEL[kind]) + tuple(int(x) for x in rest.split(", ")))
        elif kind == "End_track":
            events.append((track, time, "eot"))
        else:
            f = rest.split(", ") if rest else []
            if kind == "System_exclusive":
                events.append((track, time, "sysex", bytes([0xF0] + [int(x) for x in f[1:]])))
            elif kind == "System_exclusive_packet":
                events.append((track, time, "packet", bytes(int(x) for x in f[1:])))
            elif kind == "Sequencer_specific":
                events.append((track, time, "seqspec", bytes(int(x) for x in f[1:])))
            elif kind == "Unknown_meta_event" and 8 <= int(f[0]) <= 15:
                notes.add("text meta types 8-15, which midicsv lists as unknown meta events")
                events.append((track, time, "text", int(f[0]), bytes(int(x) for x in f[2:])))
            elif kind == "Unknown_meta_event":
                events.append((track, time, "meta", int(f[0]), bytes(int(x) for x in f[2:])))
            elif kind == "MIDI_port":
                events.append((track, time, "meta", 0x21, bytes([int(f[0])])))
            elif kind == "Channel_prefix":
                events.append((track, time, "meta", 0x20, bytes([int(f[0])])))
            elif kind == "Sequence_number":
                events.append((track, time, "seqnr", int(f[0])))
            elif kind == "Tempo":
                events.append((track, time, "tempo", int(f[0])))
            elif kind == "SMPTE_offset":
                events.append((track, time, "smpte") + tuple(int(x) & 0xFF for x in f))
            elif kind == "Time_signature":
                events.append((track, time, "timesig") + tuple(int(x) for x in f))
            elif kind == "Key_signature":
                events.append((track, time, "keysig", int(f[0]), f[1].strip('"')))
            else:
                raise ValueError("unknown midicsv record: " + line)


class Notes(set):
    """Known differences of form met in a file; `cut`, when set, is the
    number of events that can be compared."""


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return "event %d differs:\n  mididis %r\n  midicsv %r" % (i, x, y)
    return "mididis gives %d events, midicsv %d" % (len(a), len(b))


TIMEOUT = 300  # seconds for one program on one file


def corpus_files(folder):
    """Every regular file below folder (subfolders too), by name relative to it."""
    found = []
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        for n in sorted(names):
            path = os.path.join(root, n)
            if os.path.isfile(path):
                found.append(os.path.relpath(path, folder))
    return found


def run_bounded(cmd, limit):
    """Runs cmd like subprocess.run(capture_output=True), but a program whose
    output passes `limit` bytes (midicsv loops on a file cut at a chunk
    boundary) is stopped and counts as failed (status -1)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(cmd, stdout=out, stderr=err)
        waited = 0.0
        while p.poll() is None:
            if out.tell() > limit or waited > TIMEOUT:
                p.kill()
                p.wait()
                if waited > TIMEOUT:
                    raise subprocess.TimeoutExpired(cmd, TIMEOUT)
                break
            time.sleep(0.01)
            waited += 0.01
        over = out.tell() > limit
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(cmd, -1 if over else p.returncode, out.read(limit + 1), err.read())


def compare(mididis, path):
    """Outcome, detail and number of events compared for one file."""
    dis = subprocess.run([mididis, "-m", path], capture_output=True, timeout=TIMEOUT)
    csv = run_bounded(["midicsv", path], max(16 << 20, 200 * os.path.getsize(path)))
    why = dis.stderr.decode(errors="replace").strip().split("\n")[0]
    text = dis.stdout.decode("latin-1")
    if not text.startswith("MFile"):
        return "not MIDI", why or "mididis prints nothing", 0
    notes = Notes()
    a = parse_mididis(text, notes)
    b = []
    try:
        if csv.returncode == 0:
            parse_midicsv(csv.stdout.decode("latin-1"), notes, b)
    except (ValueError, AssertionError, IndexError) as e:
        if not hasattr(notes, "cut"):
            raise
        b.append(("unreadable", str(e)))
    events = len(a)
    # A fixed-size meta event of another length: midicsv's event of that kind.
    for i, x in enumerate(a):
        if x[2] == "fixed" and i < len(b) and b[i][:2] == x[:2] and b[i][2] == x[3]:
            b[i] = x
    # Channel messages with data above 127: reported, and printed as read,
    # so the text is whole.
    errors = dis.stderr.decode(errors="replace").strip().split("\n") if dis.stderr else []
    high = [m for m in (HIGH_DATA.search(e) for e in errors) if m]
    if high:
        notes.add("channel data bytes above 127, reported and printed as read by mididis")
    # A pitch bend of such a report, whose low byte's bit 7 midicsv ORs
    # into the high byte's lowest bit.
    where = {(int(m.group(1)), int(m.group(2))) for m in high}
    for i, x in enumerate(a):
        if (x[2] == "pb" and x[:2] in where and i < len(b) and b[i][:4] == x[:4] and x[4] - b[i][4] == 128
                and x[4] % 128 == b[i][4] % 128):
            b[i] = x
            notes.add("pitch bends with a low byte above 127, which midicsv ORs into the high byte")
    complete = dis.returncode == 0 or (errors and len(high) == len(errors))
    if hasattr(notes, "cut"):
        a, b = a[:notes.cut], b[:notes.cut]
    if any(MORE_TRACKS.search(e) for e in errors):
        # midicsv reads only the tracks the header announces.
        notes.add("more track chunks than the header announces, which midicsv does not read")
        a = a[:len(b)]
        complete = True
    if not complete:
        # Only what mididis printed before the damage is compared.
        why = next((e for e in errors if not HIGH_DATA.search(e)), why)
        if b and a != b[:len(a)]:
            return "disagreeing", "before the damage: " + first_difference(a, b), events
        return "damaged", why + (" (midicsv reads none of it)" if not b else
                                 " (the events before it agree)"), events
    if csv.returncode != 0:
        return "disagreeing", "midicsv fails: " + csv.stderr.decode(errors="replace").strip(), events
    if a != b:
        return "disagreeing", first_difference(a, b), events
    if notes:
        return "explained", "; ".join(sorted(notes)), events
    return "identical", "", events


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    mididis, folder = sys.argv[1], sys.argv[2]
    if not folder or not os.path.isdir(folder):
        print("corpus folder %r not set or absent: test skipped" % folder)
        return SKIP
    if shutil.which("midicsv") is None:
        print("midicsv is not installed: test skipped")
        return SKIP
    files = corpus_files(folder)
    counts = {"identical": 0, "explained": 0, "damaged": 0, "not MIDI": 0, "disagreeing": 0}
    total = 0
    for name in files:
        try:
            outcome, detail, events = compare(mididis, os.path.join(folder, name))
        except subprocess.TimeoutExpired as e:
            outcome, detail, events = "disagreeing", "%s ran for over %d s" % (e.cmd[0], TIMEOUT), 0
        except Exception as e:  # a line the tables do not know: name the file, go on
            outcome, detail, events = "disagreeing", "cannot compare: %s: %s" % (type(e).__name__, e), 0
        total += events
        counts[outcome] += 1
        if outcome != "identical":
            print("%-11s %s: %s" % (outcome if outcome != "disagreeing" else "DISAGREE", name, detail))
    print("%d files, %d events compared: %s" % (len(files), total,
                                                 ", ".join("%d %s" % (n, k) for k, n in counts.items())))
    if counts["not MIDI"] == len(files):
        print("corpus folder %r holds no MIDI file: test skipped" % folder)
        return SKIP
    return 1 if counts["disagreeing"] else 0


if __name__ == "__main__":
    sys.exit(main())
