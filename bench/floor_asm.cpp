// SPDX-License-Identifier: MIT
// floor_asm: the least a text-to-MIDI assembler can cost. Reads the notation
// as mididis prints it without options and writes the MIDI file midiasm
// writes for the lines it knows: "MFile", "MTrk", "TrkEnd", "Meta TrkEnd"
// and the seven channel messages in their usual field order; any other line
// is skipped. Each track is built in memory and written with one call. The
// benchmark checks its output against midiasm's on a text of those lines
// only and times it on the whole text as the floor of midiasm. It trusts
// its input.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static unsigned char *Trk;
static size_t Tlen, Tcap;

static void put(const void *s, size_t n)
{
    const unsigned char *b = (const unsigned char *)s;
    while (n > 0) {
        ssize_t w = write(1, b, n);
        if (w <= 0)
            exit(1);
        b += w;
        n -= (size_t)w;
    }
}

static inline void room(size_t n)
{
    if (Tlen + n > Tcap)
        Trk = (unsigned char *)realloc(Trk, Tcap = (Tcap + n) * 2);
}

static inline void varlen(unsigned long v)
{
    unsigned char b[5];
    int n = 0;
    b[4] = v & 0x7f;
    n = 1;
    while (v >>= 7)
        b[4 - n++] = 0x80 | (v & 0x7f);
    memcpy(Trk + Tlen, b + 5 - n, (size_t)n);
    Tlen += (size_t)n;
}

static inline const char *number(const char *p, long *v)
{
    long x = 0;
    while (*p >= '0' && *p <= '9')
        x = x * 10 + (*p++ - '0');
    *v = x;
    return p;
}

// Skips blanks, a field name up to its '=', and reads the number after it.
static inline const char *fieldv(const char *p, long *v)
{
    while (*p == ' ')
        p++;
    while (*p != '=')
        p++;
    return number(p + 1, v);
}

int main(int argc, char **argv)
{
    int fd = argc > 1 ? open(argv[1], O_RDONLY) : 0;
    if (fd < 0)
        return 1;
    if (argc > 2) {
        int o = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (o < 0 || dup2(o, 1) < 0)
            return 1;
    }
    size_t cap = 1 << 20, len = 0;
    char *d = (char *)malloc(cap + 1);
    for (;;) {
        if (len == cap)
            d = (char *)realloc(d, (cap *= 2) + 1);
        ssize_t n = read(fd, d + len, cap - len);
        if (n <= 0)
            break;
        len += (size_t)n;
    }
    d[len] = '\0';
    const char *p = d, *end = d + len;
    long prev = 0;
    bool ended = false;
    while (p < end) {
        const char *eol = (const char *)memchr(p, '\n', (size_t)(end - p));
        if (eol == nullptr)
            eol = end;
        if (*p >= '0' && *p <= '9') {
            long t, a = 0, b = 0, c = 0;
            const char *q = number(p, &t) + 1;
            int status = -1, n = 0;
            switch (q[0]) {
            case 'O': status = q[1] == 'n' ? 0x90 : 0x80, n = 3; break;
            case 'P':
                status = q[1] == 'o' ? 0xa0 : q[1] == 'a' ? 0xb0 : q[1] == 'r' ? 0xc0 : 0xe0;
                n = status == 0xc0 ? 2 : 3;
                break;
            case 'C': status = 0xd0, n = 2; break;
            case 'M':
                if (q[5] == 'T' && q[6] == 'r') {
                    room(8);
                    varlen((unsigned long)(t - prev));
                    prev = t;
                    memcpy(Trk + Tlen, "\xff\x2f\x00", 3);
                    Tlen += 3;
                    ended = true;
                }
                break;
            }
            if (status >= 0) {
                q = fieldv(q, &a);
                q = fieldv(q, &b);
                if (n == 3)
                    q = fieldv(q, &c);
                room(8);
                varlen((unsigned long)(t - prev));
                prev = t;
                Trk[Tlen++] = (unsigned char)(status | (a - 1));
                if (status == 0xe0) {
                    Trk[Tlen++] = (unsigned char)(b & 0x7f);
                    Trk[Tlen++] = (unsigned char)(b >> 7);
                } else {
                    Trk[Tlen++] = (unsigned char)b;
                    if (n == 3)
                        Trk[Tlen++] = (unsigned char)c;
                }
            }
        } else if (p[0] == 'M' && p[1] == 'F') {
            long f, n, div;
            const char *q = number(p + 6, &f);
            q = number(q + 1, &n);
            number(q + 1, &div);
            unsigned char h[14] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, (unsigned char)f,
                                   (unsigned char)(n >> 8), (unsigned char)n,
                                   (unsigned char)(div >> 8), (unsigned char)div};
            put(h, sizeof h);
        } else if (p[0] == 'M' && p[1] == 'T') {
            Tlen = 8;
            room(0);
            prev = 0;
            ended = false;
        } else if (p[0] == 'T' && p[1] == 'r') {
            if (!ended) {
                room(4);
                memcpy(Trk + Tlen, "\x00\xff\x2f\x00", 4);
                Tlen += 4;
            }
            size_t l = Tlen - 8;
            memcpy(Trk, "MTrk", 4);
            Trk[4] = (unsigned char)(l >> 24), Trk[5] = (unsigned char)(l >> 16);
            Trk[6] = (unsigned char)(l >> 8), Trk[7] = (unsigned char)l;
            put(Trk, Tlen);
        }
        p = eol + 1;
    }
    return 0;
}
