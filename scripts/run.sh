#!/usr/bin/env bash
# Builds the program and the sample-target tool (nothing else), writes a
# sample target when there is none yet, says where it is and starts
# vrex-setup on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vrex-setup vrex-sample-target
target=$PWD/sample/vrex.exe
mkdir -p sample
[ -f "$target" ] || build/vrex-sample-target "$target"
echo "Sample target: $target"
exec build/vrex-setup "$target"
