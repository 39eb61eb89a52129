// SPDX-License-Identifier: MIT
// mididis's output buffer; see outbuf.h.
#include "outbuf.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// Holds pending output and passes it to stdout, keeping the first failure's errno.
char Obuf[OBUF_SIZE];
size_t Olen = 0;
int Out_errno = 0;

void outflush()
{
    if (Olen > 0 && std::fwrite(Obuf, 1, Olen, stdout) != Olen && Out_errno == 0)
        Out_errno = errno;
    // Emptied even after a failed write, because outroom() relies on a flush freeing the whole
    // buffer.
    Olen = 0;
}

void out_of_memory()
{
    outflush();
    std::fflush(stdout);
    std::fputs("mididis: Out of memory\n", stderr);
    std::exit(1);
}
