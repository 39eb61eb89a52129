// SPDX-License-Identifier: MIT
// floor_dis: the least a MIDI-to-text printer can cost. Maps a Standard
// MIDI File (a named file) and prints its channel messages exactly as
// mididis prints them without options ("TICK On ch=N n=N v=N" and the other
// six), skipping every other event, with a hand-written integer formatter
// and one output buffer. The benchmark checks its output against mididis's channel lines
// and times it as the floor of mididis. It trusts its input: no checks
// beyond staying inside the buffer.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static char Out[1 << 16];
static size_t Olen;

static void flush()
{
    for (size_t o = 0; o < Olen;) {
        ssize_t n = write(1, Out + o, Olen - o);
        if (n <= 0)
            exit(1);
        o += (size_t)n;
    }
    Olen = 0;
}

static const char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930"
                           "31323334353637383940414243444546474849505152535455565758596061"
                           "62636465666768697071727374757677787980818283848586878889909192"
                           "93949596979899";

static inline char *num(char *p, unsigned long v)
{
    char b[24];
    char *e = b + sizeof b, *q = e;
    while (v >= 100) {
        q -= 2;
        memcpy(q, Pairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        q -= 2;
        memcpy(q, Pairs + 2 * v, 2);
    } else {
        *--q = (char)('0' + v);
    }
    while (q < e)
        *p++ = *q++;
    return p;
}

static inline char *lit(char *p, const char *s)
{
    while (*s)
        *p++ = *s++;
    return p;
}

int main(int argc, char **argv)
{
    int fd = argc > 1 ? open(argv[1], O_RDONLY) : 0;
    if (fd < 0)
        return 1;
    struct stat st;
    if (fstat(fd, &st) != 0)
        return 1;
    size_t len = (size_t)st.st_size;
    const unsigned char *d = (const unsigned char *)mmap(nullptr, len, PROT_READ, MAP_PRIVATE, fd, 0);
    if (d == MAP_FAILED)
        return 1;
    size_t pos = 14;
    static const char *const kw[7] = {" Off ch=", " On ch=", " PoPr ch=", " Par ch=", " PrCh ch=",
                                      " ChPr ch=", " Pb ch="};
    while (pos + 8 <= len) {
        size_t tl = (size_t)d[pos + 4] << 24 | d[pos + 5] << 16 | d[pos + 6] << 8 | d[pos + 7];
        size_t p = pos + 8, end = p + tl < len ? p + tl : len;
        pos = end;
        unsigned long t = 0;
        int status = 0;
        while (p < end) {
            unsigned long dt = 0;
            int c;
            do {
                c = d[p++];
                dt = dt << 7 | (c & 0x7f);
            } while ((c & 0x80) && p < end);
            t += dt;
            if (p >= end)
                break;
            c = d[p];
            if (c & 0x80) {
                p++;
                if (c >= 0xf0) {
                    if (c == 0xff)
                        p++;
                    unsigned long l = 0;
                    int b;
                    do {
                        b = d[p++];
                        l = l << 7 | (b & 0x7f);
                    } while ((b & 0x80) && p < end);
                    p += l;
                    continue;
                }
                status = c;
            }
            int hi = (status >> 4) - 8;
            int a = d[p++], b = 0;
            if (hi != 4 && hi != 5)
                b = d[p++];
            if (Olen > sizeof Out - 64)
                flush();
            char *o = Out + Olen;
            o = num(o, t);
            o = lit(o, kw[hi]);
            o = num(o, (unsigned long)(status & 15) + 1);
            switch (hi) {
            case 0: case 1: case 2:
                o = lit(o, " n="), o = num(o, a), o = lit(o, " v="), o = num(o, b);
                break;
            case 3:
                o = lit(o, " c="), o = num(o, a), o = lit(o, " v="), o = num(o, b);
                break;
            case 4:
                o = lit(o, " p="), o = num(o, a);
                break;
            case 5:
                o = lit(o, " v="), o = num(o, a);
                break;
            default:
                o = lit(o, " v="), o = num(o, (unsigned long)b * 128 + a);
            }
            *o++ = '\n';
            Olen = (size_t)(o - Out);
        }
    }
    flush();
    return 0;
}
