#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every line mididis prints reads back to the same event.

Random MIDI files holding every kind of event (channel messages with and
without running status, their data bytes and channels often at the edges
0, 127 and 16383; every meta type 0x00-0x7F, the fixed-size kinds with every
length from none to beyond their own, key signatures of every key and mode,
time signatures of every exponent byte, ends of track inside a track and
with data; system-exclusive messages whole and in continuation packets, Arb
packets) go through mididis OPTS | midiasm [-r] | mididis OPTS under each
option set, and the two texts must be the same; midiasm must report nothing
and end with status 0. A file written without running status must also come
back byte for byte through mididis -m | midiasm. A failing file is kept and
its command printed.

usage: property_roundtrip.py MIDIDIS MIDIASM [FILES [SEED]]
"""
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from smf_bytes import smf, varlen  # noqa: E402

OPTION_SETS = ["", "-m", "-n", "-v", "-t", "-f", "-f20", "-n -v -t -m -f30"]


def data(rng, n=None, top=255):
    if n is None:
        n = rng.choice([0, 1, 2, 3, 5, rng.randrange(0, 200)])
    return bytes(rng.randrange(0, top + 1) for _ in range(n))


EXACT = {0x00: 2, 0x2F: 0, 0x51: 3, 0x54: 5, 0x58: 4, 0x59: 2}


def meta(rng, mtype):
    """A meta event of `mtype`; a fixed-size kind gets its own length half of
    the time and any length from 0 to 3 beyond it otherwise."""
    exact = EXACT.get(mtype)
    if exact is None:
        body = data(rng)
    elif rng.random() < 0.5:
        body = data(rng, rng.randrange(0, exact + 4))
    elif mtype == 0x59:  # the named form and its edges, and every other key and mode
        key = rng.choice([-7, 7, 0, rng.randrange(-7, 8), rng.randrange(-128, 128)])
        mode = rng.choice([0, 1, rng.randrange(0, 256)])
        body = bytes([key & 0xFF, mode])
    elif mtype == 0x58:  # every exponent byte, also those no denominator reads back to
        body = bytes([rng.randrange(0, 256), rng.choice([0, 2, 127, 128, rng.randrange(0, 256)]),
                      rng.randrange(0, 256), rng.randrange(0, 256)])
    else:
        body = data(rng, exact)
    return b"\xff" + bytes([mtype]) + varlen(len(body)) + body


def sysex(rng):
    """A whole message in one packet, or one split into continuation
    packets; every one ends in F7 so that a merging reader can close it."""
    if rng.random() < 0.5:
        body = data(rng) + b"\xf7"
        return [b"\xf0" + varlen(len(body)) + body]
    first = bytes(b for b in data(rng) if b != 0xF7)
    packets = [b"\xf0" + varlen(len(first)) + first]
    for _ in range(rng.randrange(0, 2)):  # middle packets: not empty, not ending in F7
        mid = bytes(b for b in data(rng, rng.randrange(1, 30)) if b != 0xF7) or b"\x01"
        packets.append(b"\xf7" + varlen(len(mid)) + mid)
    last = data(rng, rng.randrange(0, 30)) + b"\xf7"
    packets.append(b"\xf7" + varlen(len(last)) + last)
    return packets


def track(rng, running):
    out = bytearray()
    status = 0
    time = 0

    def event(body, channel_status=0):
        nonlocal status, time
        delta = rng.choice([0, 0, 1, 10, 96, rng.randrange(0, 5000), rng.randrange(0, 1 << 20)])
        time += delta
        out.extend(varlen(delta))
        if channel_status and running and channel_status == status and rng.random() < 0.8:
            out.extend(body[1:])  # running status
        else:
            out.extend(body)
        if channel_status:
            status = channel_status

    metas = list(range(0x80))
    rng.shuffle(metas)
    for _ in range(rng.randrange(1, 60)):
        kind = rng.random()
        if kind < 0.45:
            hi = rng.choice([0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0])
            st = hi | rng.choice([0, 15, rng.randrange(0, 16)])
            n = 1 if hi in (0xC0, 0xD0) else 2
            edge = bytes(rng.choice([0, 127]) for _ in range(n))
            event(bytes([st]) + (edge if rng.random() < 0.3 else data(rng, n, 127)), st)
        elif kind < 0.75:
            # Half of them of the fixed-size kinds, whose forms have edges.
            if rng.random() < 0.5:
                mtype = rng.choice(sorted(EXACT))
            else:
                mtype = metas.pop() if metas else rng.randrange(0, 0x80)
            if mtype == 0x2F and rng.random() < 0.5:
                mtype = 0x01
            event(meta(rng, mtype))
        elif kind < 0.9:
            for p in sysex(rng):
                event(p)
        else:
            body = data(rng)
            event(b"\xf7" + varlen(len(body)) + body)
    event(b"\xff\x2f\x00")
    return bytes(out)


def midi_file(rng):
    """A file and whether its tracks use running status. Formats, track
    counts and divisions are the ones a file may hold: midiasm refuses the
    others."""
    fmt = rng.choice([0, 1, 1, 2])
    ntrks = 1 if fmt == 0 else rng.randrange(1, 4)
    division = rng.choice([96, 480, 1, 0x7FFF, 0xE728, 0xE250, 0xE801, 0xE3FF])
    running = rng.random() < 0.5
    return smf([track(rng, running) for _ in range(ntrks)], fmt, division), running


def run(cmd, data_in):
    p = subprocess.run(cmd, input=data_in, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.returncode, p.stdout, p.stderr


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    mididis, midiasm = sys.argv[1], sys.argv[2]
    files = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 20261222
    rng = random.Random(seed)
    checked = 0
    for i in range(files):
        mid, running = midi_file(rng)
        if not running:
            st1, text1, err1 = run([mididis, "-m"], mid)
            st2, mid2, err2 = run([midiasm], text1)
            if st1 != 0 or err1 or st2 != 0 or err2 or mid2 != mid:
                keep = tempfile.NamedTemporaryFile(prefix="property-", suffix=".mid", delete=False)
                keep.write(mid)
                keep.close()
                print("file %d (seed %d): mididis -m | midiasm does not give the same bytes: %s %s\n  kept as %s" %
                      (i, seed, err1.decode(errors="replace"), err2.decode(errors="replace"), keep.name))
                return 1
            checked += 1
        for opts in OPTION_SETS:
            for asm_opts in ([], ["-r"]):
                dis = [mididis] + opts.split()
                st1, text1, err1 = run(dis, mid)
                st2, mid2, err2 = run([midiasm] + asm_opts, text1)
                st3, text2, err3 = run(dis, mid2)
                if st1 != 0 or err1:
                    problem = "mididis failed on the generated file: " + err1.decode(errors="replace")
                elif st2 != 0 or err2:
                    problem = "midiasm reported: " + err2.decode(errors="replace")
                elif st3 != 0 or text1 != text2:
                    problem = "the texts differ " + err3.decode(errors="replace")
                else:
                    checked += 1
                    continue
                keep = tempfile.NamedTemporaryFile(prefix="property-", suffix=".mid", delete=False)
                keep.write(mid)
                keep.close()
                print("file %d (seed %d), mididis %s, midiasm %s: %s\n  kept as %s" %
                      (i, seed, opts or "(no options)", " ".join(asm_opts) or "(no options)", problem,
                       keep.name))
                a, b = text1.decode(errors="replace").splitlines(), text2.decode(errors="replace").splitlines()
                for n, (x, y) in enumerate(zip(a, b)):
                    if x != y:
                        print("  line %d:\n    %s\n    %s" % (n + 1, x, y))
                        break
                return 1
    print("%d round trips of %d random files under %d option sets: all the same text, and the same bytes "
          "without running status" % (checked, files, len(OPTION_SETS)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
