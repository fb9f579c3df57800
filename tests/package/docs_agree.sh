#!/usr/bin/env bash
# docs_agree.sh PROGRAM SOURCE_DIR: the README, the manual page and the
# program's --help name the same options, and the README and the manual
# page the themes --themes lists. (The completion reads both from the
# program itself; the package test runs it.)
set -uo pipefail
program=$1
source=$2
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

options=$("$program" --help | sed -n 's/^  \(--[a-z]*\).*/\1/p' | grep -vx -- --)
[ -n "$options" ] || fail "--help lists no option"
page=$source/docs/vrex-setup.1
readme=$source/README.md
# The entries of the manual page's OPTIONS: the line after each .TP, with
# roff's \- as -.
manual=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed 's/\\-/-/g' | awk 'entry { print } { entry = /^\.TP/ }')
for option in $options; do
  grep -Eq "^\.(B|BI|BR) \"?$option( |\"|$)" <<<"$manual" || fail "the manual page's OPTIONS have no entry for $option"
  grep -Eq "^\| (\`[^\`]*\`, )*\`$option[\` ]" "$readme" || fail "the README's table of options has no row for $option"
done
# No option in the documents that the program does not have.
for option in $(grep '^| `--' "$readme" | cut -d'|' -f2 | grep -o '`--[a-z]*' | cut -c2-); do
  grep -qx -- "$option" <<<"$options" || fail "the README lists $option, which --help does not"
done

roff=$(sed 's/\\-/-/g' "$page")
themes=$("$program" --themes | cut -d' ' -f1)
[ -n "$themes" ] || fail "--themes lists no theme"
for theme in $themes; do
  grep -q "\`$theme\`" "$readme" || fail "the README does not name the theme $theme"
  grep -Eq "^\.BR? $theme( |,|$)" <<<"$roff" || fail "the manual page does not name the theme $theme"
done

[ $status -eq 0 ] && echo "PASS: the README, the manual page and --help agree"
exit $status
