// SPDX-License-Identifier: MIT
// efopen(); see efopen.h. Used by mididis and midiasm alike so that both
// word a file that cannot be opened the same way.
#include "efopen.h"

#include "cmdline.h"

#include <cerrno>
#include <cstdlib>

FILE *efopen(const char *name, const char *mode)
{
    errno = 0;
    FILE *f = std::fopen(name, mode);
    if (f != nullptr)
        return f;
    file_error(name, "", errno);
    std::exit(1);
}
