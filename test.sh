#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything three times (plain; AddressSanitizer + UndefinedBehaviorSanitizer; -m32)
# and runs every test. Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"
. ./tools/deps.sh
install_deps $DEPS_BUILD $DEPS_OCTAVE $DEPS_TEST || exit 1

jobs=$(nproc 2>/dev/null || echo 2)
corpus=${MIDI_CORPUS_DIR:-}
if [ -z "$corpus" ] && [ -d ../shared/corpus/midi ]; then corpus=$(cd ../shared/corpus/midi && pwd); fi

cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DMIDI_CORPUS_DIR="$corpus"
cmake --build build/plain -j "$jobs"
ctest --test-dir build/plain --output-on-failure -j "$jobs"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DWITH_OCTAVE=OFF -DMIDI_CORPUS_DIR="$corpus"
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

# The i386 build: programs and C++ tests compiled with -m32, GoogleTest from source.
cmake -S . -B build/m32 -DM32=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIDI_CORPUS_DIR="$corpus"
cmake --build build/m32 -j "$jobs"
ctest --test-dir build/m32 --output-on-failure -j "$jobs"
