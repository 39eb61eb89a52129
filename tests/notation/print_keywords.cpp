// SPDX-License-Identifier: MIT
// Prints the notation's keyword table, one entry a line: the spelling, a
// tab, the token code. check_keyword_copies.py compares the copies of the
// spellings in other files with it.
#include "notation.h"

#include <cstdio>

int main()
{
    for (int i = 0; i < KW_COUNT; i++)
        std::printf("%s\t%d\n", Keywords[i].name, Keywords[i].code);
    return 0;
}
