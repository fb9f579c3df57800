#!/usr/bin/env bash
# Makes docs/screen.png, the picture of the program's screen at the top of
# the README, from the real program in a real terminal: xterm at 80 x 25
# cells with the fixed 10x20 font, on a virtual X display (Xvfb), the keys
# typed with xdotool and the window captured with ImageMagick's import.
# The moment shown: PICK > COMMON > SELECT chosen (keys Enter, c, s), so the
# preview with the pick windows, the PICK and COMMON bars and the colour
# picker are all on the screen, and two steps in the picker (Down, Left)
# show the candidate colour in the preview.
#
# Usage: docs/make_screenshot.sh [BUILD_DIR]   (default: build-run, scripts/run.sh's; built if needed)
# Installs the Debian packages it needs through scripts/deps.sh screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-run}
out=docs/screen.png

scripts/deps.sh screenshot

if [ ! -x "$build/vrex-setup" ] || [ ! -x "$build/vrex-sample-target" ]; then
  scripts/deps.sh build
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target vrex-setup vrex-sample-target
fi
program=$(realpath "$build/vrex-setup")

tmp=$(mktemp -d)
xvfb_pid=""
xterm_pid=""
# Runs on every way out, and keeps the script's own exit status: a process
# that has already ended (xterm does once the program is left) is no failure,
# and Xvfb is always stopped.
cleanup() {
  local status=$?
  set +e
  if [ -n "$xterm_pid" ]; then
    kill "$xterm_pid" 2>/dev/null
    wait "$xterm_pid" 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$build/vrex-sample-target" "$tmp/vrex.exe"

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for ((i = 0; i < 100; i++)); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log"; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"

# The terminal writes its window's id, then runs the program on the sample.
cat >"$tmp/inside.sh" <<EOF
#!/bin/sh
echo "\$WINDOWID" > "$tmp/window.tmp" && mv "$tmp/window.tmp" "$tmp/window"
cd "$tmp" && exec "$program" vrex.exe
EOF
LANG=C.UTF-8 LC_ALL=C.UTF-8 xterm -tn xterm-256color -geometry 80x25+0+0 -u8 \
  -fn '-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso10646-1' \
  -bg black -fg grey -b 4 -bc -xrm 'XTerm*cursorBlink: false' \
  -title vrex-setup -e sh "$tmp/inside.sh" 2>"$tmp/xterm.log" &
xterm_pid=$!
for ((i = 0; i < 100; i++)); do
  [ -s "$tmp/window" ] && break
  sleep 0.1
done
[ -s "$tmp/window" ] || { cat "$tmp/xterm.log"; echo "xterm did not start" >&2; exit 1; }
window=$(cat "$tmp/window")

# Without a window manager the keyboard goes where the focus is put.
sleep 1
xdotool windowfocus --sync "$window"
xdotool key --delay 300 Return c s Down Left
sleep 1
import -window "$window" -strip "$tmp/screen.png"

# Leave without saving: the picker, two bars, the root bar, then N.
xdotool key --delay 200 Escape Escape Escape Escape n
for ((i = 0; i < 50; i++)); do
  kill -0 "$xterm_pid" 2>/dev/null || break
  sleep 0.1
done
mv "$tmp/screen.png" "$out"
echo "wrote $out ($(identify -format '%wx%h' "$out"))"
