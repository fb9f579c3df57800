#!/usr/bin/env bash
# man_lint.sh PAGE: the manual page source formats without a single warning,
# under groff with all warnings on and under mandoc's lint.
set -uo pipefail
page=$1
status=0

for tool in groff mandoc; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is not installed (scripts/deps.sh installs it)"
    status=1
  fi
done
[ $status -eq 0 ] || exit 1

# groff reports on standard error; -z formats without writing the result.
warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ] || ! groff -man -Tutf8 -z "$page" 2>/dev/null; then
  echo "FAIL: groff -ww -man warns about $page:"
  echo "$warnings"
  status=1
fi

# mandoc -Tlint prints every message down to style remarks, and fails on
# warnings and errors.
lint=$(mandoc -Tlint "$page" 2>&1)
if [ -n "$lint" ]; then
  echo "FAIL: mandoc -Tlint reports on $page:"
  echo "$lint"
  status=1
fi

[ $status -eq 0 ] && echo "PASS: $page formats cleanly under groff and mandoc"
exit $status
