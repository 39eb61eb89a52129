// SPDX-License-Identifier: MIT
// mididis's output buffer. The printer assembles its text in one buffer
// through a local write pointer, and the text goes to stdout in large
// blocks: byte-wise stdio calls cost more than the printing.
//
// A writer asks outroom(n) for a position with n bytes of room, writes at
// most n bytes there and hands the new end back with outdone().
#ifndef OUTBUF_H
#define OUTBUF_H

#include <cstddef>
#include <cstring>

const size_t OBUF_SIZE = 1 << 16;
extern char Obuf[OBUF_SIZE];
extern size_t Olen; // bytes of Obuf not yet handed to stdout

// Hands the buffered text to stdout.
void outflush();
// errno of the first failed hand-over, 0 while none failed.
extern int Out_errno;

// Ends the run when memory runs out: the text so far goes out first, as
// before a report, then "mididis: Out of memory" on standard error, and the
// exit status is 1 (a named output file is left as it was).
[[noreturn]] void out_of_memory();
// The reader's report when its buffer for a long event cannot grow.
const char Reader_no_memory[] = "malloc error!";

// A write position with at least `n` (<= OBUF_SIZE) bytes of room behind it.
inline char *outroom(size_t n)
{
    if (OBUF_SIZE - Olen < n)
        outflush();
    return Obuf + Olen;
}

// Room left behind the write position p.
inline size_t outleft(const char *p) { return (size_t)(Obuf + OBUF_SIZE - p); }

// Ends a write at p.
inline void outdone(char *p) { Olen = (size_t)(p - Obuf); }

inline void outs(const char *s)
{
    size_t n = std::strlen(s);
    std::memcpy(outroom(n), s, n);
    Olen += n;
}

#endif
