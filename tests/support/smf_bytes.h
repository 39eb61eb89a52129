// Builders of Standard MIDI File bytes for tests: a header chunk, a track
// chunk around an event body, and concatenation.
#ifndef SMF_BYTES_H
#define SMF_BYTES_H

#include <cstddef>
#include <vector>

typedef std::vector<unsigned char> Bytes;

inline Bytes header(int format = 0, int ntrks = 1, int division = 96)
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, (unsigned char)(format >> 8), (unsigned char)format,
            (unsigned char)(ntrks >> 8), (unsigned char)ntrks, (unsigned char)(division >> 8),
            (unsigned char)division};
}

inline Bytes track(const Bytes &body)
{
    size_t n = body.size();
    Bytes t = {'M', 'T', 'r', 'k', (unsigned char)(n >> 24), (unsigned char)(n >> 16),
               (unsigned char)(n >> 8), (unsigned char)n};
    t.insert(t.end(), body.begin(), body.end());
    return t;
}

inline Bytes cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

#endif
