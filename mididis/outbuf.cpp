// SPDX-License-Identifier: MIT
// mididis's output buffer; see outbuf.h.
#include "outbuf.h"

#include <cstdio>

char Obuf[OBUF_SIZE];
size_t Olen = 0;

void outflush()
{
    if (Olen > 0)
        std::fwrite(Obuf, 1, Olen, stdout);
    Olen = 0;
}
