#!/usr/bin/env bash
# Runs whole sessions of the built program under valgrind's memcheck, each in
# a pseudo-terminal driven by the end-to-end tests, and fails on any report:
# a memory error or a leak makes the program exit with 99, which the tests
# see as a wrong exit code, and every valgrind log is checked as well.
#
# Usage: scripts/valgrind_e2e.sh [BUILD_DIR] [GTEST_FILTER]
# BUILD_DIR is a build with the tests (default build-test, as scripts/test.sh makes).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
filter=${2:-"Sessions/SessionTest.*/NormalModeArrows:Sessions/SessionTest.*/DeclineKeepsTheFile:Terminals/PickerColoursTest.*/SixteenColours:SignalMoments/SignalAtMomentTest.*/PickerTerm:SignalMoments/SignalAtMomentTest.*/QuestionInt:Resizes/ResizeTest.*/InThePicker:FailedSaves/FailedSaveTest.*/ShortWrite:BadTargets/BadTargetTest.*/MarkerAcrossABlockBoundary:BadTargets/BadTargetTest.*/PathWithBlanks"}

command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
tests="$build/tests/test_e2e"
[ -x "$tests" ] || { echo "$tests is not built" >&2; exit 2; }

logs=$(mktemp -d "${TMPDIR:-/tmp}/vrex-valgrind-XXXXXX")
trap 'rm -rf "$logs"' EXIT

# ncurses keeps its colour-pair and capability-string caches in tsearch trees,
# whose nodes glibc links through pointers with a tag in their low bit: to
# memcheck these blocks look only "possibly" lost. Nothing else is excused.
cat >"$logs/ncurses.supp" <<'SUPP'
{
   ncurses-caches-in-tsearch-nodes
   Memcheck:Leak
   match-leak-kinds: possible
   fun:malloc
   fun:tsearch
}
{
   tinfo-tiparm-cache
   Memcheck:Leak
   match-leak-kinds: possible
   fun:*alloc
   ...
   fun:_nc_tiparm
}
{
   tinfo-tiparm-cache-public
   Memcheck:Leak
   match-leak-kinds: possible
   fun:*alloc
   ...
   fun:tiparm
}
SUPP

export VREX_E2E_WRAPPER="valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,possible --suppressions=$logs/ncurses.supp --log-file=$logs/memcheck.%p.log"
# Under valgrind the program runs many times slower; every wait is stretched.
export VREX_E2E_TIME_SCALE=${VREX_E2E_TIME_SCALE:-10}

status=0
"$tests" --gtest_filter="$filter" || status=$?

runs=$(find "$logs" -name 'memcheck.*.log' | wc -l)
if [ "$runs" -eq 0 ]; then
  echo "valgrind_e2e: no program ran under valgrind" >&2
  exit 1
fi
reports=0
for log in "$logs"/memcheck.*.log; do
  if ! grep -q 'ERROR SUMMARY: 0 errors' "$log"; then
    echo "=== $log" >&2
    cat "$log" >&2
    reports=$((reports + 1))
  fi
done
echo "valgrind_e2e: $runs program runs under memcheck, $reports with reports"
if [ "$reports" -ne 0 ] || [ "$status" -ne 0 ]; then exit 1; fi
