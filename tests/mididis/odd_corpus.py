#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a small folder of the kinds of file real collections hold besides
clean MIDI files, for the corpus scripts to sort: two files joined into one,
channel data bytes above 127, text meta types 8-15, a cut-off file (also one
with data bytes above 127), one cut at a chunk boundary, more tracks than the
header announces, a track without its end-of-track event, one with an end of
track inside it, a key signature outside -7..7, one of mode 0xFF, fixed-size
meta events of other lengths, a system-exclusive message in two packets, a
file that is not MIDI, and a README. Also one clean file.

usage: odd_corpus.py FOLDER
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from smf_bytes import smf as smf_of, varlen  # noqa: E402


def smf(*tracks, fmt=1, division=96):
    return smf_of(tracks, fmt, division)



EOT = b"\x00\xff\x2f\x00"
NOTES = b"\x00\x90\x3c\x40\x60\x80\x3c\x00\x00\xff\x51\x03\x07\xa1\x20" + EOT


def text_meta(t, s):
    return b"\x00\xff" + bytes([t]) + varlen(len(s)) + s


FILES = {
    "clean.mid": smf(NOTES, b"\x00\xc0\x05\x10\xb0\x07\x64" + EOT),
    "joined.mid": smf(NOTES) + smf(NOTES, NOTES),
    # Each kind of channel message; a key above 127 (a note name under -n);
    # a pitch bend low byte above 127, whose value is in range (midicsv's
    # differs: the high byte is odd).
    "high-data-bytes.mid": smf(b"\x00\x90\x3c\xc8\x10\xb0\x87\x10\x10\xe0\x00\xff\x00\xc0\x80"
                               b"\x00\x80\xcc\x40\x00\xa0\x3c\x80\x00\xd0\xff\x00\xe0\xff\x11" + EOT),
    "text-types.mid": smf(b"".join(text_meta(t, b"type %d \xe9" % t) for t in range(1, 16)) + EOT),
    "cut-off.mid": smf(NOTES, NOTES)[:-9],
    "high-data-cut-off.mid": smf(b"\x00\x90\x3c\xc8\x00\xc0\x80" + NOTES, NOTES)[:-9],
    "no-end-of-track.mid": smf(NOTES[:-4], fmt=0),
    "key-outside.mid": smf(b"\x00\xff\x59\x02\x09\x00" + EOT),
    "key-mode-ff.mid": smf(b"\x00\xff\x59\x02\x01\xff" + NOTES),
    "cut-at-chunk.mid": smf(NOTES, NOTES)[:14 + 8 + len(NOTES)],
    "extra-track.mid": smf(NOTES, NOTES)[:11] + b"\x01" + smf(NOTES, NOTES)[12:],
    "end-inside-track.mid": smf(NOTES + NOTES),
    "odd-length-metas.mid": smf(b"\x00\xff\x51\x02\x07\xa1\x00\xff\x58\x05\x04\x02\x18\x08\x00" + NOTES),
    "split-sysex.mid": smf(b"\x00\xf0\x03\x43\x12\x00\x10\xf7\x02\x40\xf7" + EOT),
    "not-midi.mid": b"RIFF\x10\x00\x00\x00RMIDdata",
    "README": b"These files were collected from many places.\n",
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    # Made anew: nothing a killed run left may count as one of the files.
    shutil.rmtree(sys.argv[1], ignore_errors=True)
    os.makedirs(sys.argv[1])
    for name, data in FILES.items():
        with open(os.path.join(sys.argv[1], name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
