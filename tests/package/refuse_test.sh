#!/usr/bin/env bash
# refuse_test.sh BUILD_DIR CPACK
#
# The package cannot come out broken: where dpkg-shlibdeps (which computes
# Depends) or file (with which CPack finds the program) is not on PATH,
# cpack stops with a message naming it and makes no .deb; and a release
# build configured without dpkg-buildflags is refused as unhardened.
set -uo pipefail

build=$1
cpack=$2

. "$(dirname "$0")/package_lib.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# What cpack said, its line breaks (CMake wraps its messages) undone.
said() { tr -s ' \n' '  ' <"$tmp/log"; }

# A PATH of everything this machine has but the one tool.
path_without() {
  local dir=$tmp/without-$1 f
  mkdir -p "$dir"
  for f in /usr/local/bin/* /usr/bin/* /bin/*; do
    [ "$(basename "$f")" = "$1" ] || ln -sf "$f" "$dir/$(basename "$f")"
  done
  echo "$dir"
}

for tool in dpkg-shlibdeps file; do
  out=$tmp/out-$tool
  PATH=$(path_without "$tool") "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$tmp/log" 2>&1
  status=$?
  [ $status -ne 0 ] || { cat "$tmp/log"; fail "cpack made a package without $tool (status 0)"; }
  said | grep -q "cannot make the Debian package: $tool not found" \
    || { cat "$tmp/log"; fail "cpack without $tool did not say so"; }
  if compgen -G "$out/*.deb" >/dev/null; then fail "a .deb was made without $tool"; fi
  echo "refused without $tool"
done

# The check as cpack reads it, for a release build that found no dpkg-buildflags.
sed -e 's/^\(  set(vrex_hardened\) .*)$/\1 OFF)/' -e 's/^\(  set(vrex_hardening_wanted\) .*)$/\1 ON)/' \
    "$build/PackageChecks.cmake" >"$tmp/unhardened.cmake"
grep -q 'set(vrex_hardened OFF)' "$tmp/unhardened.cmake" && grep -q 'set(vrex_hardening_wanted ON)' "$tmp/unhardened.cmake" \
  || fail "the check's hardening lines are not where expected"
if cmake -DCPACK_GENERATOR=DEB -P "$tmp/unhardened.cmake" >"$tmp/log" 2>&1; then
  fail "an unhardened release build would be packaged"
fi
said | grep -q "built without the hardening flags" || { cat "$tmp/log"; fail "the unhardened build's refusal says no reason"; }
echo "refused an unhardened release build"
echo "PASS: the package is refused where it would come out broken"
