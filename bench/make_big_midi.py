#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Builds large MIDI files for the converters' benchmarks.

Usage:
  make_big_midi.py [--mb N] [--corpus DIR] OUT.mid   format-1 file of >= N MB (default 50)
  make_big_midi.py --sysex-mb N OUT.mid              one track holding one N MB SysEx event
  make_big_midi.py --timesigs N OUT.mid              N time signatures in random order

The format-1 file is made of the track chunks of the corpus's MIDI files,
repeated until the size is reached; without a corpus (or when it holds no
readable track) synthetic tracks of notes, controllers and meta events are
used. Output is deterministic for a given corpus.
"""
import argparse
import os
import struct
import sys


def varlen(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def chunk(tag, body):
    return tag + struct.pack(">I", len(body)) + body


def corpus_tracks(folder):
    """Every MTrk chunk (tag, length and body) of the folder's .mid files."""
    tracks = []
    if not folder or not os.path.isdir(folder):
        return tracks
    for name in sorted(os.listdir(folder)):
        if not name.lower().endswith((".mid", ".midi")):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        if data[:4] != b"MThd" or len(data) < 14:
            continue
        pos = 8 + struct.unpack(">I", data[4:8])[0]
        while pos + 8 <= len(data):
            tag = data[pos:pos + 4]
            length = struct.unpack(">I", data[pos + 4:pos + 8])[0]
            end = pos + 8 + length
            if end > len(data):
                break
            if tag == b"MTrk":
                tracks.append(data[pos:end])
            pos = end
    return tracks


def synthetic_track(seed):
    ev = bytearray()
    name = b"Track %02d" % (seed % 100)
    ev += b"\x00\xff\x03" + varlen(len(name)) + name
    ev += b"\x00\xff\x51\x03\x07\xa1\x20"
    ev += b"\x00\xff\x58\x04\x04\x02\x18\x08"
    chan = seed % 16
    for i in range(20000):
        key = 36 + (i * 7 + seed) % 60
        ev += varlen(i % 5 * 24) + bytes([0x90 | chan, key, 64 + i % 60])
        ev += varlen(48) + bytes([0x80 | chan, key, 0])
        if i % 50 == 0:
            ev += b"\x00" + bytes([0xB0 | chan, 7, i % 128])
            ev += b"\x00" + bytes([0xE0 | chan, i % 128, 64])
    ev += b"\x00\xff\x2f\x00"
    return chunk(b"MTrk", bytes(ev))


def join_tracks(tracks, least):
    """Track chunks of at least `least` bytes, each made of several input
    tracks' events; an inner end of track becomes an empty text event."""
    out, body = [], b""
    for t in tracks:
        b = t[8:]
        if b.endswith(b"\xff\x2f\x00"):
            b = b[:-3] + b"\xff\x01\x00"
        body += b
        if len(body) >= least:
            out.append(body)
            body = b""
    if body:
        out.append(body)
    return [chunk(b"MTrk", b[:-3] + b"\xff\x2f\x00" if b.endswith(b"\xff\x01\x00") else b)
            for b in out]


def write_big(out, mb, folder):
    tracks = corpus_tracks(folder) or [synthetic_track(s) for s in range(8)]
    # Some readers take the track count as signed 16 bits: keep it well
    # below 32768 by building tracks of at least 64 kB.
    tracks = join_tracks(tracks, 64 * 1024)
    target = mb * 1000 * 1000
    chosen, size, i = [], 14, 0
    while size < target:
        t = tracks[i % len(tracks)]
        chosen.append(t)
        size += len(t)
        i += 1
    with open(out, "wb") as f:
        f.write(chunk(b"MThd", struct.pack(">HHH", 1, len(chosen), 96)))
        for t in chosen:
            f.write(t)
    return size


def write_sysex(out, mb):
    n = mb * 1024 * 1024
    body = bytes((i * 31) & 0x7F for i in range(256)) * (n // 256) + bytes(n % 256)
    data = body[:n - 1] + b"\xf7"
    ev = b"\x00\xf0" + varlen(len(data)) + data + b"\x00\xff\x2f\x00"
    with open(out, "wb") as f:
        f.write(chunk(b"MThd", struct.pack(">HHH", 0, 1, 96)))
        f.write(chunk(b"MTrk", ev))
    return 14 + 8 + len(ev)


def write_timesigs(out, n):
    """N time signatures, one per bar of a random order (fixed seed), in
    tracks of rising ticks: a file built like chain_timesigs.py's, without
    its order."""
    import random
    rank = list(range(n))
    random.Random(1).shuffle(rank)
    runs, cur = [], [0]
    for i in range(1, n):
        if rank[i] > rank[cur[-1]]:
            cur.append(i)
        else:
            runs.append(cur)
            cur = [i]
    runs.append(cur)
    tracks = []
    for run in runs:
        body, prev = b"", 0
        for i in run:
            tick = (rank[i] + 1) * 384
            body += varlen(tick - prev) + b"\xff\x58\x04" + bytes([3 + i % 2, 2, 24, 8])
            prev = tick
        tracks.append(chunk(b"MTrk", body + b"\x00\xff\x2f\x00"))
    with open(out, "wb") as f:
        f.write(chunk(b"MThd", struct.pack(">HHH", 1, len(tracks), 96)))
        for t in tracks:
            f.write(t)
    return 14 + sum(len(t) for t in tracks)


def main():
    ap = argparse.ArgumentParser(description="Build large MIDI files for benchmarks.")
    ap.add_argument("out")
    ap.add_argument("--mb", type=int, default=50, help="least size of the format-1 file in MB")
    ap.add_argument("--corpus", default="", help="folder of MIDI files whose tracks are used")
    ap.add_argument("--sysex-mb", type=int, default=0,
                    help="write one N MB system-exclusive event instead")
    ap.add_argument("--timesigs", type=int, default=0,
                    help="write N time signatures in random order instead")
    a = ap.parse_args()
    if a.timesigs:
        size = write_timesigs(a.out, a.timesigs)
    elif a.sysex_mb:
        size = write_sysex(a.out, a.sysex_mb)
    else:
        size = write_big(a.out, a.mb, a.corpus)
    print("%s: %d bytes" % (a.out, size))


if __name__ == "__main__":
    main()
