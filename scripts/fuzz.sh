#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz and runs each for
# SECONDS (default 60) on a scratch copy of its committed corpus. Fails when
# any target crashes, leaks, hangs or fails one of its own checks; the input
# that did it is left in build-fuzz/fuzz-artifacts/.
#
#   scripts/fuzz.sh [SECONDS]
#
# CXX may name another clang++; FUZZ_JOBS sets the build's parallelism.
set -eu

seconds=${1:-60}
case $seconds in
  '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
cxx=${CXX:-clang++}
jobs=${FUZZ_JOBS:-8}
targets="fuzz_search fuzz_lookup fuzz_menu fuzz_decoder fuzz_input fuzz_theme"

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DVREX_FUZZ=ON \
  -DVREX_BENCH=OFF -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" --target $targets

# Longest input per target: several search blocks for a file, a table and a
# long key stream for the lookup, a few hundred keys for a menu walk, a
# string longer than the decoder's buffer, two hundred keys in reads.
max_len() {
  case $1 in
    fuzz_search) echo 4096 ;;
    fuzz_lookup) echo 512 ;;
    fuzz_menu) echo 600 ;;
    fuzz_decoder) echo 700 ;;
    fuzz_input) echo 400 ;;
    fuzz_theme) echo 2048 ;;
  esac
}

artifacts=$build/fuzz-artifacts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$artifacts"

failed=""
for target in $targets; do
  corpus=$work/$target
  mkdir -p "$corpus"
  cp "$root/tests/fuzz/corpus/$target/"* "$corpus/" 2>/dev/null || true
  echo "== $target: ${seconds}s"
  if "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
      -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$target-" "$corpus" >"$work/$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$work/$target.log" || true
  else
    echo "$target FAILED; its output ends:" >&2
    tail -n 40 "$work/$target.log" >&2
    failed="$failed $target"
  fi
done

if [ -n "$failed" ]; then
  echo "fuzzing failed:$failed (inputs in $artifacts)" >&2
  exit 1
fi
echo "fuzzing passed: $targets"
