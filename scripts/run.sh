#!/usr/bin/env bash
# Builds everything, writes a sample target and starts vrex-setup on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
mkdir -p sample
[ -f sample/vrex.exe ] || build/vrex-sample-target sample/vrex.exe
exec build/vrex-setup sample/vrex.exe
