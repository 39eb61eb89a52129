# SPDX-License-Identifier: MIT
"""Bytes of Standard MIDI Files for the Python test scripts: variable-length
numbers and whole files from track bodies."""


def varlen(v):
    """A variable-length number: 7-bit groups, most significant first."""
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, 0x80 | (v & 0x7F))
        v >>= 7
    return bytes(out)


def smf(tracks, fmt=1, division=96):
    """A header chunk and one track chunk per body in `tracks`."""
    head = b"MThd" + (6).to_bytes(4, "big") + fmt.to_bytes(2, "big") + len(tracks).to_bytes(2, "big")
    head += division.to_bytes(2, "big")
    return head + b"".join(b"MTrk" + len(t).to_bytes(4, "big") + t for t in tracks)
