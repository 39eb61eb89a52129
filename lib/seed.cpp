// SPDX-License-Identifier: MIT
// A seed drawn at random; see seed.h.
#include "seed.h"

#include <chrono>
#include <random>

#ifdef _WIN32
#include <process.h>
#define process_id() ((unsigned long long)_getpid())
#else
#include <unistd.h>
#define process_id() ((unsigned long long)getpid())
#endif

unsigned long long random_seed()
{
    unsigned long long s = 0;
    try {
        std::random_device rd;
        s = (unsigned long long)rd() << 32 ^ rd();
    } catch (...) { // no random device: what differs between runs
    }
    s ^= (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count() * 6364136223846793005ULL;
    s ^= process_id() * 0x9E3779B97F4A7C15ULL;
    return s;
}
