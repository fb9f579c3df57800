#!/usr/bin/env bash
# install_test.sh BUILD_DIR SAMPLE_WRITER SOURCE_DIR VERSION CPACK
# (VERSION: the package's, with its Debian revision)
#
# Builds the Debian package from the build tree, unpacks it into a temporary
# root (no root rights needed), checks its control fields and its files, and
# runs the unpacked program on a sample target in a pseudo-terminal of
# 80 x 25 cells made by tmux: the menu must appear, Esc must lead to the
# closing question, N must end the program with status 0 and leave the
# target byte for byte as it was.
set -uo pipefail

build=$1
sample_writer=$2
source=$3
version=$4
cpack=$5

. "$(dirname "$0")/package_lib.sh"
need dpkg-deb dpkg-shlibdeps tmux cmp

tmp=$(mktemp -d)
socket=vrex-package-$$
export TMUX_TMPDIR=$tmp
unset TMUX
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# --- the package -----------------------------------------------------------
build_package "$cpack" "$build" "$tmp/pkg"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vrex-setup ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# Nothing sets Depends by hand: the C library and ncursesw in it show that
# dpkg-shlibdeps computed it from the program.
depends=$(field Depends)
echo "Depends: $depends"
[[ $depends == *libc6* ]] || fail "Depends does not name libc6"
[[ $depends == *libncursesw* ]] || fail "Depends does not name the ncursesw library"

# Exactly the program, its manual page, the bash completion, the copyright
# file, the changelog, the lintian overrides and the themes, owned by root.
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $NF }' <<<"$listing" | sort)
expected=$'./usr/bin/vrex-setup
./usr/share/bash-completion/completions/vrex-setup
./usr/share/doc/vrex-setup/changelog.Debian.gz
./usr/share/doc/vrex-setup/copyright
./usr/share/lintian/overrides/vrex-setup
./usr/share/man/man1/vrex-setup.1.gz
./usr/share/vrex-setup/themes/classic.theme
./usr/share/vrex-setup/themes/green-screen.theme
./usr/share/vrex-setup/themes/high-contrast.theme
./usr/share/vrex-setup/themes/monochrome.theme
./usr/share/vrex-setup/themes/paper.theme'
[ "$files" = "$expected" ] || fail "the package holds other files than expected:"$'\n'"$files"
if awk '$2 != "root/root"' <<<"$listing" | grep -q .; then
  fail "files not owned by root/root:"$'\n'"$listing"
fi

# --- unpacked into a temporary root -----------------------------------------
root=$tmp/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
program=$root/usr/bin/vrex-setup
[ -x "$program" ] || fail "usr/bin/vrex-setup is not an executable file"
gzip -dc "$root/usr/share/man/man1/vrex-setup.1.gz" | cmp -s - "$source/docs/vrex-setup.1" \
  || fail "the installed manual page is not docs/vrex-setup.1"

# --- the bash completion, asking the unpacked program -------------------------
# complete WORDS...: what the completion offers for the last word.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vrex_setup "$1"; echo "${COMPREPLY[*]}"' \
    _ "$root/usr/share/bash-completion/completions/vrex-setup" "$program" "$@"
}
[ "$(complete_words --re)" = "--render" ] || fail "the completion offers '$(complete_words --re)' for --re"
[ "$(complete_words --render '')" = "svg html ansi" ] || fail "the completion offers '$(complete_words --render '')' after --render"
[ "$(complete_words --list --ex)" = "--export" ] || fail "the completion offers '$(complete_words --list --ex)' for --ex"

# --- the unpacked program in a pseudo-terminal -------------------------------
target=$tmp/vrex.exe
"$sample_writer" "$target" || fail "could not write the sample target"
cp "$target" "$tmp/original.exe"

printf '#!/bin/sh\ncd %q || exit 99\n%q vrex.exe\necho $? > %q\n' \
  "$tmp" "$program" "$tmp/status.tmp" >"$tmp/run.sh"
printf 'mv %q %q\n' "$tmp/status.tmp" "$tmp/status" >>"$tmp/run.sh"
tmux -f /dev/null -L "$socket" new-session -d -x 80 -y 25 "sh $tmp/run.sh" </dev/null \
  || fail "tmux could not start a session"

screen_text() { tmux -L "$socket" capture-pane -p 2>/dev/null; }
# wait_for TEXT: waits up to 20 s for TEXT to appear on the screen.
wait_for() {
  local i
  for ((i = 0; i < 200; i++)); do
    screen_text | grep -qF -- "$1" && return 0
    [ -e "$tmp/status" ] && break
    sleep 0.1
  done
  echo "screen:"
  screen_text
  fail "'$1' did not appear on the screen"
}

wait_for "PICK  MARK  BODY  STATUS  ERROR  REQUEST  EDITOR  HELP"
wait_for "ADRESS:8000"
tmux -L "$socket" send-keys Escape
wait_for "Save setup?"
tmux -L "$socket" send-keys n

for ((i = 0; i < 200; i++)); do
  [ -e "$tmp/status" ] && break
  sleep 0.1
done
[ -e "$tmp/status" ] || fail "the program did not end after the answer"
status=$(cat "$tmp/status")
[ "$status" = 0 ] || fail "the program ended with status $status"
cmp "$target" "$tmp/original.exe" || fail "the target changed although the answer was N"

echo "PASS: the package installs and its program runs on the sample target"
