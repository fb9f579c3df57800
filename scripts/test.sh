#!/usr/bin/env bash
# Builds and runs every test: once as released, once under AddressSanitizer
# and UndefinedBehaviorSanitizer, whole sessions of the program under
# valgrind, each fuzzer for a minute (FUZZ_SECONDS) on its corpus, and the
# release build in xterm, st and rxvt-unicode (scripts/check_terminals.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVREX_SANITIZE=ON -DVREX_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

FUZZ_JOBS=$jobs scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
scripts/valgrind_e2e.sh build
ctest --test-dir build --output-on-failure -j"$jobs"
scripts/check_terminals.sh --light build/vrex-setup
