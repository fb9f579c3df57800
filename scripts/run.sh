#!/usr/bin/env bash
# Builds the program and the sample-target tool (nothing else) in build-run,
# writes a sample target when there is none yet, says where it is and starts
# vrex-setup on it; the path is said again once the program has ended, since
# the full screen covers it while the program runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
build=build-run
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target vrex-setup vrex-sample-target
target=$PWD/sample/vrex.exe
mkdir -p sample
[ -f "$target" ] || "$build/vrex-sample-target" "$target"
echo "Sample target: $target"
status=0
"$build/vrex-setup" "$target" || status=$?
echo "Sample target: $target"
exit "$status"
