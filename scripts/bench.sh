#!/usr/bin/env bash
# Builds the benchmarks (Release) and measures the figures side by side with
# their references, then prints them as a markdown table.
#   scripts/bench.sh            everything (the in-process benchmarks too)
#   scripts/bench.sh --quick    fewer runs, no in-process benchmarks
# BENCH_DIR sets where the 1 GiB search file is written (default: /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
quick=0
[ "${1:-}" = "--quick" ] && quick=1

scripts/deps.sh bench

build=$root/build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVREX_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
# VREX_BENCH_PROGRAM measures another build of the program against the same references.
program=${VREX_BENCH_PROGRAM:-$build/vrex-setup}
bench=$build/bench
driver=$bench/pty_driver
target=$bench/sample-target.exe
runs=20
[ $quick -eq 1 ] && runs=8

work=$(mktemp -d "${BENCH_DIR:-/tmp}/vrex-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
big=$work/search-1g.bin
small=$work/search-1m.bin

rel() { echo "${1#"$root"/}"; }
get() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# verdict VALUE BOUND, or verdict A B BOUND for the ratio A / B: always on
# the figure itself, never the printed ratio, which is rounded (1.054 must
# miss a bound of 1.05).
verdict() {
  if [ $# -eq 3 ]; then
    awk -v a="$1" -v b="$2" -v lim="$3" 'BEGIN { print (a / b <= lim ? "met" : "missed") }'
  else
    awk -v v="$1" -v lim="$2" 'BEGIN { print (v <= lim ? "met" : "missed") }'
  fi
}

echo "Writing the search files (1 GiB and 1 MiB, no findable block) ..." >&2
"$bench/search_file" make "$big" 1024
"$bench/search_file" make "$small" 1
cat "$big" >/dev/null  # into the page cache

echo "1. Search ..." >&2
"$bench/search_file" check >"$work/check.txt"
"$driver" run --runs "$runs" -- \
  /bin/cat "$big" ::: \
  @pipe /bin/grep -c -F "Colors setup" "$big" ::: \
  "$program" "$big" ::: \
  "$program" "$small" ::: \
  "$bench/search_file" chunked "$big" >"$work/search.txt"
cat_ms=$(get "$work/search.txt" cmd1_ms)
grep_ms=$(get "$work/search.txt" cmd2_ms)
search_ms=$(get "$work/search.txt" cmd3_ms)
rss_big=$(get "$work/search.txt" cmd3_peak_rss_kb)
rss_small=$(get "$work/search.txt" cmd4_peak_rss_kb)
chunked_ms=$(get "$work/search.txt" cmd5_ms)
same_result=$(tail -n 1 "$work/check.txt")
search_found=$("$program" "$big" || true)

echo "2. Start-up ..." >&2
# The first frame, in the colours declared, with an emulator that answers
# no question; then with libvterm's answers (DA1 only: it gives no name, so
# no second round and no repaint follow), what answering costs.
"$driver" startup --runs "$runs" --quit esc,n --answers 0 -- "$program" "$target" >"$work/start.txt"
"$driver" startup --runs "$runs" --quit esc,n -- "$program" "$target" >"$work/start_answered.txt"
"$driver" startup --runs "$runs" --quit q -- "$bench/ref_minimal_ncurses" >"$work/start_ref.txt"
"$driver" startup --runs "$runs" -- /usr/bin/dialog --infobox "Colour setup" 5 30 >"$work/start_dialog.txt"
start_ms=$(get "$work/start.txt" first_frame_ms)
ref_ms=$(get "$work/start_ref.txt" first_frame_ms)
dialog_ms=$(get "$work/start_dialog.txt" first_frame_ms)
answered_ms=$(get "$work/start_answered.txt" first_frame_ms)
ref_rss=$(get "$work/start_ref.txt" peak_rss_kb)

echo "3. Per key ..." >&2
# Walk the root bar, open and close sub-bars, open the picker on MARK SELECT,
# move over the palette, close it, leave the menu (the closing question is
# answered by the quit key).
keys=right,right,right,right,right,right,right,home,down,right,down,esc,esc,right,down,enter
keys=$keys,left,left,left,left,down,down,down,right,right,up,esc,esc,esc
"$driver" session --keys "$keys" --quit n -- "$program" "$target" >"$work/keys.txt"
"$driver" session --keys "$keys" --quit q -- "$bench/ref_minimal_ncurses" --repaint >"$work/keys_ref.txt"
nkeys=$(get "$work/keys.txt" keys)
cells=$(get "$work/keys.txt" cells_total)
bytes=$(get "$work/keys.txt" bytes_total)
cpu_key=$(get "$work/keys.txt" cpu_us_median)
full_bytes=$(get "$work/keys_ref.txt" bytes_total)
full_cpu=$(get "$work/keys_ref.txt" cpu_us_median)
# Peak RSS moves by some 100 KB from run to run: the median of five sessions,
# as start-up takes the median of its runs.
rss_runs=("$(get "$work/keys.txt" peak_rss_kb)")
for _ in 2 3 4 5; do
  "$driver" session --keys "$keys" --quit n -- "$program" "$target" >"$work/keys_rss.txt"
  rss_runs+=("$(get "$work/keys_rss.txt" peak_rss_kb)")
done
session_rss=$(printf '%s\n' "${rss_runs[@]}" | sort -n | sed -n 3p)
bytes_per_cell=$(ratio "$bytes" "$cells")
# The same session where the terminal keeps a palette and answers for it
# (set to the VGA colours, drawn with its 16 entries), and with direct colour.
for t in palette direct; do
  "$driver" session --terminal "$t" --keys "$keys" --quit n -- "$program" "$target" >"$work/keys_$t.txt"
done
palette_cells=$(get "$work/keys_palette.txt" cells_total)
palette_bytes=$(get "$work/keys_palette.txt" bytes_total)
direct_cells=$(get "$work/keys_direct.txt" cells_total)
direct_bytes=$(get "$work/keys_direct.txt" bytes_total)

echo "6. Terminal size ..." >&2
# The program draws the same 80 x 25 screen on any terminal: its memory and
# start-up must not grow with the terminal (400 x 150 against 80 x 25), and
# start-up stays under the minimal ncursesw program's, whose windows do grow.
big_size=150x400
rss_big_runs=()
for _ in 1 2 3 4 5; do
  "$driver" session --size "$big_size" --keys "$keys" --quit n -- "$program" "$target" >"$work/keys_big.txt"
  rss_big_runs+=("$(get "$work/keys_big.txt" peak_rss_kb)")
done
session_rss_big=$(printf '%s\n' "${rss_big_runs[@]}" | sort -n | sed -n 3p)
"$driver" startup --size "$big_size" --runs "$runs" --quit esc,n --answers 0 -- "$program" "$target" >"$work/start_big.txt"
"$driver" startup --size "$big_size" --runs "$runs" --quit q -- "$bench/ref_minimal_ncurses" >"$work/start_ref_big.txt"
start_big_ms=$(get "$work/start_big.txt" first_frame_ms)
ref_big_ms=$(get "$work/start_ref_big.txt" first_frame_ms)

echo "7. Instructions per key (callgrind) ..." >&2
# Instructions do not move with the machine's load, as CPU time does: the
# session of figure 3 under callgrind, less one that starts, presses its
# last key (Esc, to the question) and quits, over the 28 keys between. Each
# key comes within a blink phase of the one before, and a key starts the
# phase afresh, so no blinking falls between them.
instructions() {  # instructions of the program in a session with keys $1
  VREX_E2E_WRAPPER="valgrind --tool=callgrind --callgrind-out-file=$work/callgrind.out" \
    "$driver" session --keys "$1" --quit "$2" -- "$program" "$target" >/dev/null
  awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out"
}
ir_session=$(instructions "$keys" n)
ir_base=$(instructions esc n)
ir_key=$(( (ir_session - ir_base) / 28 ))

echo "5. Idle ..." >&2
# Nobody types: first with the PICK group (the largest element) highlighted
# as the program starts, then at the closing question, where nothing blinks.
idle_s=5
# Blinking costs most where every element has a colour of its own: a copy of
# the sample whose 21 colours all differ.
distinct=$work/distinct-colours.exe
cp "$target" "$distinct"
block=$(( $(grep -obUa "Colors setup" "$distinct" | head -n 1 | cut -d: -f1) + 12 ))
printf '\x1e\x1f\x30\x3f\x4f\x5f\x70\x71\x17\x2f\x0f\x1b\x31\x3e\x4e\x5e\x74\x79\x2e\x6f\x07' |
  dd of="$distinct" bs=1 seek="$block" conv=notrunc status=none
"$driver" idle --seconds "$idle_s" --quit esc,n -- "$program" "$distinct" >"$work/idle_blink.txt"
"$driver" idle --keys esc --seconds "$idle_s" --quit n -- "$program" "$target" >"$work/idle_question.txt"
blink_bps=$(get "$work/idle_blink.txt" bytes_per_s)
blink_cpu=$(get "$work/idle_blink.txt" cpu_ms_per_s)
blink_wake=$(get "$work/idle_blink.txt" wakeups_per_s)
blink_changed=$(get "$work/idle_blink.txt" cells_changed)
for t in palette direct; do
  "$driver" idle --terminal "$t" --seconds "$idle_s" --quit esc,n -- "$program" "$distinct" >"$work/idle_blink_$t.txt"
done
palette_bps=$(get "$work/idle_blink_palette.txt" bytes_per_s)
direct_bps=$(get "$work/idle_blink_direct.txt" bytes_per_s)
question_wake=$(get "$work/idle_question.txt" wakeups_per_s)
question_bps=$(get "$work/idle_question.txt" bytes_per_s)

date_text=$(date -u +%Y-%m-%d)
cpu_model=$(lscpu | awk -F: '/Model name/ { gsub(/^ +/, "", $2); print $2; exit }')
echo
echo "Measured $date_text on $cpu_model, $(nproc) CPUs, $(. /etc/os-release && echo "$PRETTY_NAME"), $(uname -r)."
echo
echo "| Figure | vrex-setup | Reference | Ratio | Target | |"
echo "|---|---|---|---|---|---|"
echo "| 1. Search, 1 GiB page-cached, no findable block | ${search_ms} ms | \`grep -c -F\` ${grep_ms} ms | $(ratio "$search_ms" "$grep_ms") | ≤ 0.55 | $(verdict "$search_ms" "$grep_ms" 0.55) |"
echo "| | | \`cat\` to /dev/null ${cat_ms} ms | $(ratio "$search_ms" "$cat_ms") | ≤ 3 | $(verdict "$search_ms" "$cat_ms" 3) |"
rss_gap=$(( rss_big > rss_small ? rss_big - rss_small : rss_small - rss_big ))
echo "| | peak RSS 1 GiB: ${rss_big} KB | 1 MiB: ${rss_small} KB | ${rss_gap} KB apart | ≤ 100 KB | $(verdict "$rss_gap" 100) |"
echo "| | result: $search_found | block-wise search: $same_result | | equal | $(echo "$same_result" | grep -q ' 0 differ' && echo met || echo missed) |"
echo "| 2. Start-up to the first complete frame, 80 × 25 pty | ${start_ms} ms | minimal ncursesw ${ref_ms} ms | $(ratio "$start_ms" "$ref_ms") | ≤ 1.2 | $(verdict "$start_ms" "$ref_ms" 1.2) |"
echo "| | | \`dialog --infobox\` ${dialog_ms} ms | $(ratio "$start_ms" "$dialog_ms") | ≤ 1 | $(verdict "$start_ms" "$dialog_ms" 1) |"
echo "| | with libvterm answering (DA1 only) ${answered_ms} ms | minimal ncursesw ${ref_ms} ms | $(ratio "$answered_ms" "$ref_ms") | | |"
echo "| 3. Per key, scripted session of $nkeys keys | ${bytes} bytes for ${cells} changed cells | | ${bytes_per_cell} bytes/cell | ≤ 2.5 | $(verdict "$bytes" "$cells" 2.5) |"
echo "| | the palette set to the VGA colours: ${palette_bytes} bytes for ${palette_cells} changed cells | | $(ratio "$palette_bytes" "$palette_cells") bytes/cell | | |"
echo "| | direct colour: ${direct_bytes} bytes for ${direct_cells} changed cells | | $(ratio "$direct_bytes" "$direct_cells") bytes/cell | | |"
echo "| | median CPU ${cpu_key} µs/key | | | ≤ 100 µs | $(verdict "$cpu_key" 100) |"
echo "| | ${bytes} bytes, ${cpu_key} µs/key | full repaint per key: ${full_bytes} bytes, ${full_cpu} µs/key | bytes $(ratio "$bytes" "$full_bytes"), CPU $(ratio "$cpu_key" "$full_cpu") | | |"
echo "| 4. Peak RSS (the session above, median of 5) | ${session_rss} KB | minimal ncursesw ${ref_rss} KB | $(ratio "$session_rss" "$ref_rss") | ≤ 1.1 | $(verdict "$session_rss" "$ref_rss" 1.1) |"
echo "| 6. The terminal's size: peak RSS of the session above at 400 × 150 | ${session_rss_big} KB | at 80 × 25 ${session_rss} KB | $(ratio "$session_rss_big" "$session_rss") | ≤ 1.05 | $(verdict "$session_rss_big" "$session_rss" 1.05) |"
echo "| | start-up at 80 × 25 ${start_ms} ms | minimal ncursesw ${ref_ms} ms | $(ratio "$start_ms" "$ref_ms") | ≤ 0.9 | $(verdict "$start_ms" "$ref_ms" 0.9) |"
echo "| | start-up at 400 × 150 ${start_big_ms} ms | minimal ncursesw ${ref_big_ms} ms | $(ratio "$start_big_ms" "$ref_big_ms") | ≤ 0.5 | $(verdict "$start_big_ms" "$ref_big_ms" 0.5) |"
echo "| 7. Instructions per key (callgrind, the session above) | ${ir_key} | | | ≤ 50000 | $(verdict "$ir_key" 50000) |"
echo "| 5. Idle, the PICK group blinking, 21 colours all different, ${idle_s} s without a key | ${blink_bps} bytes/s to the terminal | | | ≤ 1536 bytes/s | $(verdict "$blink_bps" 1536) |"
echo "| | the palette set to the VGA colours: ${palette_bps} bytes/s; direct colour: ${direct_bps} bytes/s | | | | |"
echo "| | ${blink_cpu} ms CPU per s (${blink_wake} wake-ups/s, ${blink_changed} cells changed on the screen) | | | ≤ 1 ms/s | $(verdict "$blink_cpu" 1) |"
echo "| | at the question, nothing blinking: ${question_wake} wake-ups/s, ${question_bps} bytes/s | | | 0 wake-ups/s | $(verdict "$question_wake" 0) |"
echo
echo "Orientation: 1 MiB reads with a per-block memchr + memcmp (\`search_file chunked\`): ${chunked_ms} ms."
echo
echo "Per key of the session (cells changed on the screen, bytes to the terminal, CPU µs):"
echo
echo '```'
grep '^key ' "$work/keys.txt" | awk '{ printf "%3d %-6s %5d cells %6d bytes %8.1f us\n", $2, $3, $4, $5, $6 }'
echo '```'
echo
d=$(rel "$driver"); p=$(rel "$program"); b=$(rel "$bench")
echo "Reproduce all of it with \`scripts/bench.sh\`; one figure at a time (F: a file from \`$b/search_file make F 1024\`):"
echo
echo "- search: \`$d run --runs $runs -- /bin/cat F ::: @pipe /bin/grep -c -F \"Colors setup\" F ::: $p F\`; same result as the block-wise search: \`$b/search_file check\`"
echo "- start-up: \`$d startup --runs $runs --quit esc,n --answers 0 -- $p $b/sample-target.exe\` (without \`--answers 0\`: libvterm answering); references: \`$d startup --runs $runs --quit q -- $b/ref_minimal_ncurses\` and \`$d startup --runs $runs -- /usr/bin/dialog --infobox \"Colour setup\" 5 30\`"
echo "- idle: \`$d idle --seconds $idle_s --quit esc,n -- $p D\` (D: the sample with 21 different colours, as the script writes it); at the question: \`$d idle --keys esc --seconds $idle_s --quit n -- $p $b/sample-target.exe\`"
echo "- per key and memory: \`$d session --keys $keys --quit n -- $p $b/sample-target.exe\`; full repaint: the same keys with \`--quit q -- $b/ref_minimal_ncurses --repaint\`; a terminal that keeps a palette, or direct colour: \`--terminal palette\` or \`--terminal direct\` after the mode (session and idle)"
echo "- the terminal's size: the same with \`--size $big_size\` after the mode (startup and session)"
echo "- instructions: \`VREX_E2E_WRAPPER=\"valgrind --tool=callgrind --callgrind-out-file=F\" $d session --keys K --quit Q -- $p $b/sample-target.exe\`, K Q the keys above and n, then esc and n; the difference of the two totals over 28"

if [ $quick -eq 0 ]; then
  echo >&2
  echo "In-process benchmarks ..." >&2
  for b in "$bench"/bench_*; do
    [ -x "$b" ] || continue
    echo
    echo "\`$(basename "$b")\`:"
    echo '```'
    VREX_BENCH_SEARCH_MIB=256 "$b" --benchmark_min_time=0.5 2>/dev/null | sed -n '/^Benchmark/,$p'
    echo '```'
  done
fi
