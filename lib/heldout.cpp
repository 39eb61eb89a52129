// SPDX-License-Identifier: MIT
// Held standard output; see heldout.h.
#include "heldout.h"

#include <unistd.h>

#include <cerrno>

FILE *held_open() { return std::tmpfile(); }

int held_release(int from_fd, int to_fd)
{
    // Writing leaves the offset at the end, so rewind; bytes still in a stdio buffer are missed
    // unless flushed before.
    if (lseek(from_fd, 0, SEEK_SET) < 0)
        return -1;
    static char buf[1 << 16];
    for (;;) {
        ssize_t n = read(from_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file gives 0 and a read error -1, already the results to return.
        if (n <= 0)
            return (int)n;
        // A write may be partial: after 1000 of 4096 bytes, the next starts at buf + 1000.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(to_fd, buf + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return -1;
            done += w;
        }
    }
}
