// SPDX-License-Identifier: MIT
// Standard output held back until the run has ended well, for the strict
// option of both programs: a run that stops at its first report must write
// nothing, not even to a pipe.
//
// held_open() makes an anonymous temporary file for the output to go to, in
// TMPDIR or else /tmp (null with errno set when none can be made);
// held_folder() names that folder, for messages about the held file.
// held_release() copies all that was written to the descriptor `to_fd` (0 on
// success, -1 with errno set). The temporary file vanishes when the process
// ends, however it ends.
#ifndef HELDOUT_H
#define HELDOUT_H

#include <cstdio>

FILE *held_open();
const char *held_folder();
// What a message about the held file says before the reason, after the folder.
extern const char Holding[];
int held_release(int from_fd, int to_fd);

#endif
