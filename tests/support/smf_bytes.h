// SPDX-License-Identifier: MIT
// Builders of Standard MIDI File bytes for tests: chunks, whole files, hex
// text, and concatenation. Shared by the reader, writer, program and
// long-width tests.
#ifndef SMF_BYTES_H
#define SMF_BYTES_H

#include <cstddef>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

// The bytes of "90 3c 40": hex pairs between blanks.
inline Bytes hex(const std::string &text)
{
    Bytes out;
    std::istringstream in(text);
    std::string b;
    while (in >> b)
        out.push_back((unsigned char)std::stoi(b, nullptr, 16));
    return out;
}

inline Bytes be32(unsigned long v)
{
    return {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8),
            (unsigned char)v};
}

inline Bytes cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes header(int format = 0, int ntrks = 1, int division = 96)
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, (unsigned char)(format >> 8), (unsigned char)format,
            (unsigned char)(ntrks >> 8), (unsigned char)ntrks, (unsigned char)(division >> 8),
            (unsigned char)division};
}

inline Bytes track(const Bytes &body) { return cat({{'M', 'T', 'r', 'k'}, be32(body.size()), body}); }

// A whole file: the header chunk and one track chunk per body.
inline Bytes smf(int format, int division, const std::vector<Bytes> &tracks)
{
    Bytes f = header(format, (int)tracks.size(), division);
    for (const Bytes &t : tracks)
        f = cat(f, track(t));
    return f;
}

// The end-of-track meta event at delta time 0.
inline const Bytes EOT = {0x00, 0xFF, 0x2F, 0x00};

// The text of a file's bytes, to compare with what a program wrote.
inline std::string str(const Bytes &b) { return std::string(b.begin(), b.end()); }

#endif
