#!/usr/bin/env bash
# Builds and runs every test: once as released (build-test), once under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), whole
# sessions of the program under valgrind, each fuzzer for a minute
# (FUZZ_SECONDS) on its corpus (build-fuzz), and the release build in
# xterm, st and rxvt-unicode (scripts/check_terminals.sh). Each build has a
# folder of its own, apart from scripts/run.sh's (build-run) and the
# README's install build (build), so that no run rebuilds another's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVREX_SANITIZE=ON -DBUILD_TESTING=ON -DVREX_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

FUZZ_JOBS=$jobs scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVREX_BENCH=ON >/dev/null
cmake --build build-test -j"$jobs"
scripts/valgrind_e2e.sh build-test
ctest --test-dir build-test --output-on-failure -j"$jobs"
TOOLS_BUILD=build-test scripts/check_terminals.sh --light build-test/vrex-setup
