// SPDX-License-Identifier: MIT
// efopen(): open a file or report why not and exit 1; used by mididis and
// midiasm alike so that both give the same two lines.
#include "efopen.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

FILE *efopen(const char *name, const char *mode)
{
    errno = 0;
    FILE *f = std::fopen(name, mode);
    if (f != nullptr)
        return f;
    int e = errno;
    std::fprintf(stderr, "*** ERROR *** Cannot open '%s'!\n", name);
    // No error number, or one the system has no text for.
    const char *reason = e != 0 ? std::strerror(e) : nullptr;
    if (reason == nullptr || *reason == '\0' || std::strncmp(reason, "Unknown error", 13) == 0)
        reason = "Unknown error!";
    std::fprintf(stderr, "************* Reason: %s\n", reason);
    std::exit(1);
}
