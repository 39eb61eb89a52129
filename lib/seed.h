// SPDX-License-Identifier: MIT
// A seed the system draws at random, for what must not be foreseen from
// outside (the time signatures' tree priorities, temporary files' names):
// the standard library's random device, else the clock and the process.
// Portable: no call that only some systems have.
#ifndef SEED_H
#define SEED_H

unsigned long long random_seed();

#endif
