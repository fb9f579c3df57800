#!/usr/bin/env bash
# lintian_test.sh BUILD_DIR SOURCE_DIR VERSION CPACK
# (VERSION: the package's, with its Debian revision)
#
# Builds the Debian package and has lintian check it: any error or warning
# fails the test (informational and pedantic tags are shown, and do not).
# Then the documents lintian asks for are checked for what it does not
# check: the changelog is compressed with gzip -9n and its latest entry is
# this version by the package's maintainer, and the copyright file carries
# the text and the copyright line of LICENSE.
set -uo pipefail

build=$1
source=$2
version=$3
cpack=$4

. "$(dirname "$0")/package_lib.sh"
need lintian dpkg-deb dpkg-parsechangelog gzip od

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

build_package "$cpack" "$build" "$tmp/pkg"

# --- lintian -------------------------------------------------------------------
# It warns on its own when run as root; that line is not about the package.
report=$(lintian --display-info --pedantic --fail-on error,warning "$deb" 2>&1)
status=$?
report=$(grep -v '^running with root privileges' <<<"$report")
[ -n "$report" ] && echo "$report"
if [ $status -ne 0 ] || grep -q '^[EW]: ' <<<"$report"; then
  fail "lintian reports errors or warnings (status $status)"
fi

# --- the documents ---------------------------------------------------------------
root=$tmp/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
doc=$root/usr/share/doc/vrex-setup
changelog=$doc/changelog.Debian.gz

gzip -t "$changelog" || fail "changelog.Debian.gz is not a sound gzip file"
# The gzip header: flags (byte 3) without a stored name, time stamp (bytes
# 4-7) zero, extra flags (byte 8) 2 for the best compression.
read -r -a header < <(od -An -tu1 -N9 "$changelog")
(( (header[3] & 8) == 0 )) || fail "changelog.Debian.gz stores a file name (gzip without -n)"
[ "${header[4]}${header[5]}${header[6]}${header[7]}" = 0000 ] \
  || fail "changelog.Debian.gz stores a time stamp (gzip without -n)"
[ "${header[8]}" = 2 ] || fail "changelog.Debian.gz is not compressed with gzip -9"

gzip -dc "$changelog" >"$tmp/changelog"
entry() { dpkg-parsechangelog -l "$tmp/changelog" -S "$1"; }
[ "$(entry Version)" = "$version" ] \
  || fail "the latest changelog entry is for $(entry Version), the package is $version"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[ "$(entry Maintainer)" = "$maintainer" ] \
  || fail "the latest changelog entry is by '$(entry Maintainer)', the maintainer is '$maintainer'"

copyright=$doc/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not in the machine-readable format"
# LICENSE's "Copyright (c) YEARS HOLDER" is the Copyright field; the text
# after it is the licence's, each line indented and an empty one written ".".
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qxF "Copyright: $holder" "$copyright" || fail "the copyright file does not say 'Copyright: $holder'"
sed -n '/^License: Expat$/,/^$/p' "$copyright" | sed '1d; /^$/d; s/^ //; s/^\.$//' >"$tmp/licence"
sed '1,/^Copyright (c) /d' "$source/LICENSE" | sed '/./,$!d' >"$tmp/license"
cmp -s "$tmp/licence" "$tmp/license" || {
  diff "$tmp/license" "$tmp/licence"
  fail "the copyright file's licence text is not LICENSE's"
}

echo "PASS: lintian reports no error or warning, and the changelog and copyright file are sound"
