#!/usr/bin/env bash
# Installs the Debian packages that are missing: `deps.sh build` those the
# program needs to build, `deps.sh test` (the default) also those the tests,
# fuzzers, sanitizer runs and package checks need (chromium draws the HTML
# picture, bash-completion runs the completion), `deps.sh bench` those the
# benchmarks need (scripts/bench.sh), `deps.sh terminals` those
# scripts/check_terminals.sh --light needs (a virtual X display, screenshots,
# typed keys, xterm, st and rxvt-unicode), `deps.sh screenshot` those
# docs/make_screenshot.sh needs (a virtual X display, xterm, typed keys and
# ImageMagick's import).
set -euo pipefail
# The build's: dpkg-dev for the hardening flags (dpkg-buildflags) and the
# package's Depends (dpkg-shlibdeps), file for the package's step that finds
# the program in it.
packages=(cmake g++ make pkg-config libncurses-dev dpkg-dev file)
case "${1:-test}" in
  build) ;;
  test)
    packages+=(libgtest-dev libbenchmark-dev libvterm-dev valgrind clang libclang-rt-14-dev
               groff-base mandoc tmux screen mosh lintian librsvg2-bin libpng-dev ncurses-term
               chromium fonts-dejavu-core bash-completion) ;;
  bench) packages+=(libbenchmark-dev libvterm-dev dialog valgrind) ;;
  terminals)
    packages+=(xvfb x11-apps x11-utils xdotool xfonts-base fonts-dejavu-core xterm stterm rxvt-unicode) ;;
  screenshot) packages+=(xvfb xterm xdotool imagemagick x11-utils xfonts-base) ;;
  *) echo "usage: $0 [build|test|bench|terminals|screenshot]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
