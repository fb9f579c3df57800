#!/usr/bin/env bash
# install_test.sh BUILD_DIR SAMPLE_WRITER SOURCE_DIR VERSION CPACK FLAGS
# (VERSION: the package's, with its Debian revision; FLAGS: "hardened" where
# the build has dpkg-buildflags' hardening flags, "plain" where it has not)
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
flags=$6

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
# Nothing sets Depends by hand: the C library and the terminfo library in
# it show that dpkg-shlibdeps computed it from the program, which links no
# curses screen library.
depends=$(field Depends)
echo "Depends: $depends"
[[ $depends == *libc6* ]] || fail "Depends does not name libc6"
[[ $depends == *libtinfo6* ]] || fail "Depends does not name the terminfo library, libtinfo6"
[[ $depends != *libncurses* ]] || fail "Depends names a curses screen library"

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
# Built with dpkg-buildflags' hardening: fortified functions, the stack
# protector, relocations read-only and bound at start, position-independent.
if [ "$flags" = hardened ]; then
  need readelf
  symbols=$(readelf --dyn-syms -W "$program")
  grep -q '__snprintf_chk' <<<"$symbols" || fail "the program is not built with _FORTIFY_SOURCE"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "the program is not built with the stack protector"
  readelf -lW "$program" | grep -q GNU_RELRO || fail "the program has no read-only relocations"
  readelf -dW "$program" | grep -q 'BIND_NOW\|Flags:.*NOW' || fail "the program's symbols are not bound at start"
  readelf -hW "$program" | grep -q 'Type:.*DYN' && readelf -dW "$program" | grep -q 'FLAGS_1.*PIE' \
    || fail "the program is not a position-independent executable"
fi
gzip -dc "$root/usr/share/man/man1/vrex-setup.1.gz" | cmp -s - "$source/docs/vrex-setup.1" \
  || fail "the installed manual page is not docs/vrex-setup.1"

# --- the bash completion, asking the unpacked program -------------------------
helpers=/usr/share/bash-completion/bash_completion
[ -r "$helpers" ] || fail "bash-completion is not installed (scripts/deps.sh installs it)"
# complete WORDS...: what the completion offers for the last word, the words
# as bash splits them ("=" a word of its own).
complete_words() {
  bash -c 'source "$1"; source "$2"; shift 2; program=$1; shift
           COMP_WORDS=(vrex-setup "$@"); COMP_CWORD=$#
           COMP_LINE="vrex-setup $*"; COMP_LINE=${COMP_LINE// = /=}; COMP_POINT=${#COMP_LINE}
           _vrex_setup "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
           echo "${COMPREPLY[*]}"' \
    _ "$helpers" "$root/usr/share/bash-completion/completions/vrex-setup" "$program" "$@"
}
expect_completion() {
  local want=$1 got
  shift
  got=$(complete_words "$@")
  [ "$got" = "$want" ] || fail "the completion offers '$got' for '$*', not '$want'"
}
expect_completion "--render" --re
expect_completion "svg html ansi" --render ''
expect_completion "html" --render = h
expect_completion "--export" --list --ex
# An option given is not offered again, but --set, which repeats.
expect_completion "" --render svg --re
expect_completion "" --render = svg --re
expect_completion "--set" --set Help=1E --se
expect_completion "high-contrast" --import hi
# Standard input and the shipped themes, then the files.
offered=$(complete_words --import '')
[[ $offered == "- classic green-screen high-contrast monochrome paper"* ]] \
  || fail "the completion offers '$offered' after --import"
# The names --set offers are those --list shows, in its order.
"$sample_writer" "$tmp/names.exe" || fail "could not write the sample target"
names=$("$program" --list "$tmp/names.exe" | awk '{ printf "%s%s=", sep, $1; sep = " " }')
expect_completion "$names" --set ''
expect_completion "Help=" --set He
# The themes are installed where the program finds them.
[ "$("$program" --themes | wc -l)" = 5 ] || fail "--themes of the unpacked program: $("$program" --themes 2>&1)"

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
