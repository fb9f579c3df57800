#!/usr/bin/env bash
# Runs the program on a sample target in real terminal emulators, each at
# 80 x 25 cells with a fixed font on a virtual X display (Xvfb), and measures
# from screenshots of the window what a user sees:
#   - colours: the picker (PICK > COMMON > SELECT) shows all 128 attributes;
#     the background of blank and diamond cells and the diamonds' foreground
#     against the VGA colours, CIE Delta E 1976 mean and worst over the 16;
#   - blink: screenshots over 1.5 s of the first screen, where the PICK group
#     is highlighted, with the window focused and with another window
#     focused; the cells with the blink bit that show a glyph must change
#     and no other cell may.
# The cells expected come from the program's own in-memory frame
# (term_probe frame). Each run also records what the terminal answers
# to the program's questions (term_probe answers, asked before the program
# starts) and what the program chose, from the bytes it sent (script(1)
# between the emulator and the program): direct colour (38;2), the palette
# set to the VGA colours (the set sent, then SGR 90-97, or 38;5 with an
# entry 0-15 where the description names them so, drawn), 256 colours
# (38;5), or the ANSI colours declared. The chosen mode must be what the
# declaration and the answers show (direct where an answer shows it or tmux
# is in between, else 256 where one shows 256), and its targets apply:
# direct and the palette, mean <= 1 and worst <= 2; 256 colours, mean <= 3.5
# and worst <= 8; 16 or 8 colours, none; blinking seen everywhere, focused or
# not. The palette (term_probe palette) must answer after the program as it
# did before it, entry by entry.
#
# Usage: scripts/check_terminals.sh [--light] [--report] [PROGRAM]
#   PROGRAM    the program measured (default build-run/vrex-setup, scripts/run.sh's)
#   --light    xterm (TERM xterm-256color and its default, xterm), st and
#              rxvt-unicode (its own TERM, and TERM=xterm and xterm-256color
#              as over ssh, where it must show the same cells) only,
#              installed through scripts/deps.sh terminals
#   --report   print only; otherwise exits 1 when a target that applies is missed
# The full list adds the other emulators, every emulator with TERM=xterm and
# COLORTERM unset (as over ssh), xterm with a Solarized palette, and tmux
# and GNU screen in their default configurations inside xterm. Emulators of
# the full list that are not installed are left out, named.
# TOOLS_BUILD is the build directory of term_probe and vrex-sample-target
# (default build-run; built there when missing). CHECK_TERMINALS_KEEP=DIR keeps
# the screenshots there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
light=0
report=0
program=build-run/vrex-setup
for arg in "$@"; do
  case $arg in
    --light) light=1 ;;
    --report) report=1 ;;
    -*) echo "usage: $0 [--light] [--report] [PROGRAM]" >&2; exit 2 ;;
    *) program=$arg ;;
  esac
done
[ -x "$program" ] || { echo "check_terminals: no program at $program" >&2; exit 2; }
program=$(realpath "$program")

scripts/deps.sh terminals
tools=${TOOLS_BUILD:-build-run}
if [ ! -x "$tools/term_probe" ] || [ ! -x "$tools/vrex-sample-target" ]; then
  scripts/deps.sh build
  cmake -S . -B "$tools" >/dev/null
  cmake --build "$tools" -j"$(nproc)" --target term_probe vrex-sample-target >/dev/null
fi
probe=$(realpath "$tools/term_probe")

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  tmux -L vrex-check kill-server 2>/dev/null || true
  # GNU screen keeps a session whose window went (it detaches), the program
  # in it: every session of this run's own socket folder is ended.
  if [ -d "${SCREENDIR:-}" ] && command -v screen >/dev/null; then
    for session in $(screen -ls 2>/dev/null | awk '$1 ~ /^[0-9]+\./ { print $1 }'); do
      screen -S "$session" -X quit 2>/dev/null || true
    done
  fi
  wait 2>/dev/null || true
  if [ -n "${CHECK_TERMINALS_KEEP:-}" ]; then
    mkdir -p "$CHECK_TERMINALS_KEEP" && cp -r "$tmp"/. "$CHECK_TERMINALS_KEEP"/
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

"$tools/vrex-sample-target" "$tmp/vrex.exe" >/dev/null
"$probe" frame "$tmp/vrex.exe" >"$tmp/start.frame"
pick_keys=(Return c s)
"$probe" frame "$tmp/vrex.exe" enter,c,s >"$tmp/pick.frame"

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
for ((i = 0; i < 100; i++)); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; echo "check_terminals: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
# The emulators start as a new user's would: no settings of one's own.
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset COLORTERM TERM_PROGRAM VTE_VERSION WINDOWID
export NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb

# The window that takes the focus away from the terminal, far from it.
xmessage -geometry +1180+980 -buttons "" focus 2>/dev/null &
pids+=($!)
holder=""
for ((i = 0; i < 50; i++)); do
  holder=$(xdotool search --onlyvisible --maxdepth 1 --class Xmessage 2>/dev/null | head -n1 || true)
  [ -n "$holder" ] && break
  sleep 0.1
done
[ -n "$holder" ] || { echo "check_terminals: no window to take the focus" >&2; exit 1; }
rootwin=$(($(xwininfo -root | awk '/Window id:/ { print $4; exit }')))

fixed='-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso10646-1'
mkdir -p "$XDG_CONFIG_HOME/lxterminal"
printf '[general]\nfontname=DejaVu Sans Mono 12\ngeometry_columns=80\ngeometry_rows=25\n' \
  >"$XDG_CONFIG_HOME/lxterminal/lxterminal.conf"

# xterm's default palette given Solarized's colours, as a user's theme would.
solarized="-xrm XTerm*color0:#073642 -xrm XTerm*color1:#dc322f -xrm XTerm*color2:#859900 -xrm XTerm*color3:#b58900"
solarized+=" -xrm XTerm*color4:#268bd2 -xrm XTerm*color5:#d33682 -xrm XTerm*color6:#2aa198 -xrm XTerm*color7:#eee8d5"
solarized+=" -xrm XTerm*color8:#002b36 -xrm XTerm*color9:#cb4b16 -xrm XTerm*color10:#586e75 -xrm XTerm*color11:#657b83"
solarized+=" -xrm XTerm*color12:#839496 -xrm XTerm*color13:#6c71c4 -xrm XTerm*color14:#93a1a1 -xrm XTerm*color15:#fdf6e3"
xterm="xterm -geometry 80x25+0+0 -fn $fixed -xrm XTerm*cursorBlink:false"
# The multiplexers' servers and sockets stay in the scratch directory.
export TMUX_TMPDIR=$tmp/tmux SCREENDIR=$tmp/screen
mkdir -p "$TMUX_TMPDIR" "$SCREENDIR" && chmod 700 "$TMUX_TMPDIR" "$SCREENDIR"

# name | package | command line (INSIDE: the script that runs the program) |
# ssh (TERM=xterm and COLORTERM unset inside, as over ssh) or term=TYPE
# (that TERM and COLORTERM unset inside) | the mode the
# program must choose there, where that is known (empty: not checked) |
# the mode whose colour targets apply, where not the chosen one (tmux maps
# direct colour to what the terminal outside it shows)
emulators=(
  "xterm -tn xterm-256color|xterm|xterm -tn xterm-256color -geometry 80x25+0+0 -fn $fixed -xrm XTerm*cursorBlink:false -e sh INSIDE||direct"
  "xterm|xterm|$xterm -e sh INSIDE||direct"
  "st|stterm|stterm -g 80x25+0+0 -f DejaVu~Sans~Mono:pixelsize=16 -e sh INSIDE||palette"
  "rxvt-unicode|rxvt-unicode|urxvt -geometry 80x25+0+0 -fn xft:DejaVu~Sans~Mono:pixelsize=16 -e sh INSIDE||palette"
  # xterm's TERMs, common over ssh: rxvt-unicode ignores REP, which their
  # descriptions have, and must still show every cell.
  "rxvt-unicode, TERM=xterm|rxvt-unicode|urxvt -geometry 80x25+0+0 -fn xft:DejaVu~Sans~Mono:pixelsize=16 -e sh INSIDE|term=xterm|palette"
  "rxvt-unicode, TERM=xterm-256color|rxvt-unicode|urxvt -geometry 80x25+0+0 -fn xft:DejaVu~Sans~Mono:pixelsize=16 -e sh INSIDE|term=xterm-256color|palette"
  "st, TERM=xterm|stterm|stterm -g 80x25+0+0 -f DejaVu~Sans~Mono:pixelsize=16 -e sh INSIDE|term=xterm|palette"
)
if [ $light -eq 0 ]; then
  others=(
    "xfce4-terminal|xfce4-terminal|xfce4-terminal --disable-server --geometry 80x25+0+0 --font DejaVu~Sans~Mono~12 -x sh INSIDE"
    "lxterminal|lxterminal|lxterminal --no-remote -e sh INSIDE"
    "gnome-terminal|gnome-terminal|dbus-run-session -- gnome-terminal --wait --geometry 80x25+0+0 -- sh INSIDE"
    "sakura|sakura|sakura -c 80 -r 25 --font DejaVu~Sans~Mono~12 -x sh~INSIDE"
    "konsole|konsole|konsole --nofork --separate --hide-menubar --hide-tabbar -p TerminalColumns=80 -p TerminalRows=25 -p Font=DejaVu~Sans~Mono,12 -p ShowTerminalSizeHint=false -e sh INSIDE"
    "kitty|kitty|kitty -o font_family=DejaVu~Sans~Mono -o font_size=12 -o remember_window_size=no -o initial_window_width=80c -o initial_window_height=25c -o cursor_blink_interval=0 sh INSIDE"
    "alacritty|alacritty|alacritty -o window.dimensions.columns=80 -o window.dimensions.lines=25 -o font.size=12 -o font.normal.family=DejaVu~Sans~Mono -e sh INSIDE"
  )
  emulators+=("${others[@]}")
  # xterm's own run is already TERM=xterm, and so is one of rxvt-unicode's.
  # st's TERM=xterm run is in the light list already.
  for entry in "${others[@]}"; do
    IFS='|' read -r name package cmdline _ <<<"$entry"
    emulators+=("$name, TERM=xterm (ssh)|$package|$cmdline|ssh|")
  done
  emulators+=(
    "xterm, Solarized palette|xterm|$xterm $solarized -e sh INSIDE||direct"
    # tmux's status line takes a row: one more keeps its window at 80 x 25.
    "tmux in xterm|tmux|${xterm/80x25/80x26} -e tmux -L vrex-check new-session sh INSIDE||direct"
    "GNU screen in xterm|screen|$xterm -e screen -q sh INSIDE||8"
    # PuTTY's terminal, TERM=xterm as PuTTY sends it: it prints the body of a
    # DCS string, so it must be asked none.
    "pterm (PuTTY)|pterm|pterm -geometry 80x25+0+0 -e sh INSIDE||8"
    # tmux where the terminal outside declares 256 colours and answers nothing more.
    "tmux in rxvt-unicode|tmux|urxvt -geometry 80x26+0+0 -fn xft:DejaVu~Sans~Mono:pixelsize=16 -e tmux -L vrex-check new-session sh INSIDE||direct|256"
  )
fi

# Screenshot of window $1 into $2 (XWD).
shot() { timeout 10 xwd -silent -id "$1" -out "$2"; }

# The largest visible top-level window other than the holder, once there is one.
terminal_window() {
  local best="" best_area=0 w WIDTH HEIGHT X Y SCREEN WINDOW
  for w in $(xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null); do
    [ "$w" = "$holder" ] || [ "$w" = "$rootwin" ] && continue
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    if ((WIDTH * HEIGHT > best_area && WIDTH >= 320 && HEIGHT >= 200)); then
      best=$w
      best_area=$((WIDTH * HEIGHT))
    fi
  done
  echo "$best"
}

# Takes screenshots of window $1 into $2-N.xwd, N = 1..8, over about 1.5 s.
burst() {
  local i
  for ((i = 1; i <= 8; i++)); do
    shot "$1" "$2-$i.xwd"
    sleep 0.18
  done
}

value() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }

summary=()
missed=0
n=0
for entry in "${emulators[@]}"; do
  IFS='|' read -r name package cmdline setup expect targets <<<"$entry"
  n=$((n + 1))
  dir=$tmp/$n
  mkdir -p "$dir"
  echo
  echo "== $name"
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    echo "not installed (apt-get install $package)"
    summary+=("| $name | | | | | not installed | | | | |")
    continue
  fi
  cp "$tmp/vrex.exe" "$dir/vrex.exe"
  ssh_env=""
  [ "$setup" = ssh ] && ssh_env="TERM=xterm; export TERM; unset COLORTERM"
  [ "${setup#term=}" != "$setup" ] && ssh_env="TERM=${setup#term=}; export TERM; unset COLORTERM"
  # What the terminal answers is asked before the program starts; script(1)
  # keeps the bytes the program sends.
  cat >"$dir/inside.sh" <<EOF
#!/bin/sh
$ssh_env
infocmp -x 2>/dev/null | grep -Eq '(^|[[:space:]])(RGB|Tc)[,=#]' && rgb=1 || rgb=0
{ echo "term \$TERM"; echo "colorterm \${COLORTERM:--}"; echo "colors \$(tput colors 2>/dev/null || echo 0)"
  echo "rgb \$rgb"; echo "size \$(stty size | tr ' ' x)"; echo "tmux \${TMUX:+1}"; } >"$dir/env.tmp"
"$probe" answers "$dir/answers" 2>/dev/null || echo "shows nothing (term_probe failed)" >"$dir/answers"
"$probe" palette "$dir/palette-before" 2>/dev/null || true
mv "$dir/env.tmp" "$dir/env"
cd "$dir" && script -q -O "$dir/typescript" -c "exec '$program' vrex.exe"
"$probe" palette "$dir/palette-after" 2>/dev/null || true
EOF
  # Words of the command line; a ~ in a word stands for a space.
  args=()
  set -f
  for word in $cmdline; do
    word=${word//\~/ }
    args+=("${word//INSIDE/$dir/inside.sh}")
  done
  set +f
  "${args[@]}" >"$dir/emulator.log" 2>&1 &
  epid=$!
  pids+=($epid)

  problem=""
  win=""
  for ((i = 0; i < 200; i++)); do
    [ -s "$dir/env" ] && win=$(terminal_window) && [ -n "$win" ] && break
    kill -0 "$epid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$win" ] || problem="did not start"
  if [ -z "$problem" ]; then
    xdotool windowfocus "$win" 2>/dev/null || true
    problem="no first screen"
    for ((i = 0; i < 50; i++)); do
      if shot "$win" "$dir/first.xwd" && "$probe" grid "$tmp/start.frame" "$dir/first.xwd" >"$dir/grid.txt"; then
        problem=""
        break
      fi
      sleep 0.2
    done
  fi
  term=$(value "$dir/env" term 2>/dev/null || true)
  colorterm=$(value "$dir/env" colorterm 2>/dev/null || true)
  colors=$(value "$dir/env" colors 2>/dev/null || true)
  rgb=$(value "$dir/env" rgb 2>/dev/null || true)
  size=$(value "$dir/env" size 2>/dev/null || true)
  mode=8
  if [ "$colorterm" = truecolor ] || [ "$colorterm" = 24bit ] || [ "${rgb:-0}" = 1 ]; then
    mode=direct
  elif [ "${colors:-0}" -ge 256 ]; then
    mode=256
  elif [ "${colors:-0}" -ge 16 ]; then
    mode=16
  elif [ "${colors:-0}" -lt 8 ]; then
    mode=none
  fi
  echo "TERM=$term COLORTERM=$colorterm, terminfo: ${colors:-?} colours, RGB/Tc ${rgb:-?}; tty ${size:-?}: declares $mode"
  echo "answers to the questions:"
  sed 's/^/  /' "$dir/answers" 2>/dev/null || true
  answered=$(sed -n 's/^shows //p' "$dir/answers" 2>/dev/null | awk '{ a = ""; if ($2) a = a "direct,"; if ($4) a = a "256,"; if ($6) a = a "tmux,"; if ($8) a = a "a name,"; if ($10 < 2) a = a "DA1 missing,"; if ($12 == 16) a = a "the palette,"; sub(/,$/, "", a); print a == "" ? "nothing" : a }')

  blink_focused=- blink_unfocused=- mean=- worst=-
  if [ -z "$problem" ]; then
    cat "$dir/grid.txt"
    sleep 0.5
    burst "$win" "$dir/focused"
    "$probe" blink "$tmp/start.frame" "$dir"/focused-*.xwd >"$dir/blink-focused.txt" || true
    xdotool windowfocus "$holder" 2>/dev/null || true
    sleep 0.3
    burst "$win" "$dir/unfocused"
    "$probe" blink "$tmp/start.frame" "$dir"/unfocused-*.xwd >"$dir/blink-unfocused.txt" || true
    blink_focused=$(value "$dir/blink-focused.txt" blink)
    blink_unfocused=$(value "$dir/blink-unfocused.txt" blink)
    for f in focused unfocused; do
      printf 'blink, %s: %s (%s of %s blinking cells changed, %s other cells)\n' "$f" \
        "$(value "$dir/blink-$f.txt" blink)" "$(value "$dir/blink-$f.txt" blink_cells_changed)" \
        "$(value "$dir/blink-$f.txt" blink_cells)" \
        "$(awk '$1 == "other_cells_changed" { $1 = ""; print substr($0, 2) }' "$dir/blink-$f.txt")"
    done

    xdotool windowfocus "$win" 2>/dev/null || true
    sleep 0.3
    xdotool key --delay 250 "${pick_keys[@]}" 2>/dev/null || true
    problem="no picker"
    for ((i = 0; i < 25; i++)); do
      sleep 0.2
      if shot "$win" "$dir/picker.xwd" && "$probe" grid "$tmp/pick.frame" "$dir/picker.xwd" >/dev/null; then
        problem=""
        break
      fi
    done
    if [ -z "$problem" ]; then
      sleep 0.3
      shot "$win" "$dir/picker.xwd"
      "$probe" colours "$tmp/pick.frame" "$dir/picker.xwd" >"$dir/colours.txt" || problem="colours not measured"
      sed -n '2,$p' "$dir/colours.txt"
      mean=$(value "$dir/colours.txt" delta_e_mean)
      worst=$(value "$dir/colours.txt" delta_e_worst)
    fi
    # Leave without saving: the picker, two bars, the root bar, then N.
    xdotool key --delay 150 Escape Escape Escape Escape n 2>/dev/null || true
  fi
  for ((i = 0; i < 50; i++)); do
    kill -0 "$epid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$epid" 2>/dev/null || true
  wait "$epid" 2>/dev/null || true
  [ -n "$problem" ] && echo "not measured: $problem (see $dir/emulator.log)" && sed -n '1,5p' "$dir/emulator.log"

  # What the program chose, from what it sent (the probe sets a background
  # only, so 38;2 comes from the frames).
  chosen=$mode
  if grep -aq '38;2;' "$dir/typescript" 2>/dev/null; then
    chosen=direct
  elif grep -aqF $'\e]4;3;rgb:aa/55/00' "$dir/typescript" 2>/dev/null &&
    grep -aqE $'\e\\[([0-9]+;)*(9[0-7]|38;5;([0-9]|1[0-5]))[;m]' "$dir/typescript" 2>/dev/null; then
    chosen=palette
  elif grep -aq '38;5;' "$dir/typescript" 2>/dev/null; then
    chosen=256
  fi
  echo "the program chose: $chosen"
  # The palette as the terminal answers it, before the program and after.
  palette_back=-
  if grep -q 'entry 15 rgb:' "$dir/palette-before" 2>/dev/null; then
    if cmp -s "$dir/palette-before" "$dir/palette-after"; then
      palette_back=yes
    else
      palette_back=no
      echo "the palette after the program differs:"
      diff "$dir/palette-before" "$dir/palette-after" | sed 's/^/  /' || true
    fi
  fi
  echo "palette answered as before after the end: $palette_back"
  verdict=met
  note=""
  reasons=()
  if [ -n "$expect" ] && [ "$chosen" != "$expect" ]; then
    verdict=missed
    reasons+=("chose $chosen, not $expect")
  fi
  if [ -n "$problem" ] || [ -z "$mean" ] || [ "$mean" = - ]; then
    verdict=missed
    reasons+=("${problem:-colours not measured}")
  else
    case ${targets:-$chosen} in
      direct | palette) limits="1 2" ;;
      256) limits="3.5 8" ;;
      *) limits="" ;;
    esac
    [ -z "$limits" ] && note="no colour target for $chosen colours"
    [ -n "$targets" ] && note="the targets of $targets colours"
    if [ -n "$limits" ] && ! awk -v m="$mean" -v w="$worst" -v l="$limits" \
      'BEGIN { split(l, t, " "); exit !(m <= t[1] && w <= t[2]) }'; then
      verdict=missed
      reasons+=("colours")
    fi
    for f in focused unfocused; do
      b=blink_$f
      [ "${!b}" = yes ] || { verdict=missed; reasons+=("blink $f"); }
    done
  fi
  if [ "$palette_back" = no ]; then
    verdict=missed
    reasons+=("palette not given back")
  fi
  [ "$verdict" = missed ] && missed=$((missed + 1)) && verdict="missed: $(IFS=,; echo "${reasons[*]}" | sed 's/,/, /g')"
  [ "$verdict" = met ] && [ -n "$note" ] && verdict="met ($note)"
  summary+=("| $name | ${term:--} | $mode | ${answered:--} | $chosen | ${mean} / ${worst} | ${blink_focused} | ${blink_unfocused} | $palette_back | $verdict |")
done

echo
echo "Measured $(date -u +%Y-%m-%d) with $(realpath --relative-to="$root" "$program" 2>/dev/null || echo "$program"), 80 x 25 cells, Xvfb:"
echo
echo "| Emulator | TERM | Declares | Answers show | Chosen | Delta E76 mean / worst | Blink focused | Blink unfocused | Palette as before | Targets |"
echo "|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${summary[@]}"
if [ $missed -gt 0 ] && [ $report -eq 0 ]; then
  echo
  echo "check_terminals: $missed emulator(s) missed a target" >&2
  exit 1
fi
exit 0
