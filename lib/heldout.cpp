// SPDX-License-Identifier: MIT
// Held standard output; see heldout.h.
#include "heldout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

static char Held_folder[PATH_MAX];

// The folder a user's temporary files go to: TMPDIR, as every program that
// makes them takes it, else the system's.
static const char *temp_folder()
{
    const char *d = std::getenv("TMPDIR");
    return d != nullptr && *d != '\0' ? d : "/tmp";
}

FILE *held_open()
{
    const char *dir = temp_folder();
    std::strncpy(Held_folder, dir, sizeof Held_folder - 1);
    Held_folder[sizeof Held_folder - 1] = '\0';
    int fd = -1;
#ifdef O_TMPFILE
    // A file without a name vanishes however the process ends.
    fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd < 0) { // a system or file system without unnamed files
        std::string name = std::string(dir) + "/.held-output-XXXXXX";
        fd = mkstemp(name.data());
        if (fd < 0)
            return nullptr;
        unlink(name.c_str());
    }
    FILE *f = fdopen(fd, "w+b");
    if (f == nullptr) {
        int e = errno;
        close(fd);
        errno = e;
    }
    return f;
}

const char *held_folder() { return Held_folder; }

const char Holding[] = "holding standard output until the run ends: ";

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
