#!/usr/bin/env bash
# KW's benchmarks, run in one go on one machine and reported as ratios against
# the programs a user would otherwise run over the same text:
#
#   1. layout throughput: kwbench in the reader's own set-up (the build's
#      default set-up: its KW.cfg, its text fonts TEXT8.FNT and TEXT16.FNT, the
#      reading view's framed text window) against fold -s -w 40, fmt -w 40 and
#      wc -w over a 44 MB DOS text (ten copies of the King James text, CR LF),
#      whole processes in alternating pairs, the yardsticks under LC_ALL=C.UTF-8;
#   2. instructions per byte laid out, counted with callgrind, and the
#      reader's page scan of 1000 pages against laying out the same pages;
#   3. a whole scripted run of the real program, headless: start, open a text
#      of about 1000 pages, scan to the end, quit, against
#      fold -s -w 40 FILE | wc -l;
#   4. memory: peak resident set while laying out / reading and scanning a
#      1 GiB text, and heap allocations per laid-out page, per page turn and
#      per scanned page;
#   5. scale: layout time for 1, 10 and 100 MB (and the 1 GiB text), with a
#      plot.
#
# Usage: bench/run.sh [--quick] [--runs N] [--work DIR] [--build DIR] [--update-docs]
#
#   --quick        fewer runs, no 1 GiB text (a quick look, not for the docs)
#   --runs N       timed runs per command (default 10; --quick: 3)
#   --work DIR     where the texts, fonts and raw results go (default /tmp/kw-bench)
#   --build DIR    the Release build directory (default build-bench)
#   --update-docs  write the table into docs/performance.md and the plot into
#                  docs/img/perf-scale.svg
#
# Needs about 1.3 GB of free space in the work directory (the 1 GiB text is
# made once and kept there).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=10
quick=0
work=/tmp/kw-bench
build=build-bench
update_docs=0
while (($#)); do
  case "$1" in
    --quick) quick=1; runs=3 ;;
    --runs) runs="$2"; shift ;;
    --work) work="$2"; shift ;;
    --build) build="$2"; shift ;;
    --update-docs) update_docs=1 ;;
    -h|--help) sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
if ((quick && update_docs)); then
  echo "bench/run.sh: --quick results are not written into the docs" >&2
  exit 2
fi

log() { printf '== %s\n' "$*" >&2; }

# --- Tools ---------------------------------------------------------------------
scripts/deps.sh
need=()
for tool in hyperfine:hyperfine valgrind:valgrind python3:python3 fold:coreutils fmt:coreutils \
  bible:bible-kjv; do
  command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
done
if ((${#need[@]})); then
  log "installing ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

# --- Release build ---------------------------------------------------------------
log "building (Release) in $build"
mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKW_TESTS=OFF -DKW_WERROR=OFF \
  > "$build/bench-build.log" 2>&1 &&
  cmake --build "$build" -j"$(nproc)" --target kw kwbench kw_default_drive \
    >> "$build/bench-build.log" 2>&1 ||
  { cat "$build/bench-build.log" >&2; exit 1; }
kw=$root/$build/kw
kwbench=$root/$build/bench/kwbench
setup=$root/$build/dos/KW   # the default set-up: KW.cfg and its fonts
# The two text fonts measured, by their files (KW.cfg gives their places in the list).
f8="--text-font TEXT8.FNT"    # 8 pixels, proportional
f16="--text-font TEXT16.FNT"  # 16 pixels, proportional
# The yardsticks' locale, stated: wc -w is faster under C.UTF-8 than under C.
yard="env LC_ALL=C.UTF-8"

# --- Texts and fonts -------------------------------------------------------------
mkdir -p "$work"
work=$(cd "$work" && pwd)
res=$work/results
rm -rf "$res"
mkdir -p "$res"

kjv=$work/kjv.txt          # the King James text as the bible program prints it
kjv1=$work/kjv-1.txt       # the same with CR LF line ends (4.4 MB)
kjv2=$work/kjv-2.txt       # two copies (for the callgrind difference)
text44=$work/kjv-44.txt    # ten copies: the 44 MB DOS text
if [ ! -s "$kjv" ]; then
  log "printing the King James text"
  bible -f "Gen1:1-Rev22:21" > "$kjv.tmp"
  mv "$kjv.tmp" "$kjv"
fi
[ -s "$kjv1" ] || sed 's/$/\r/' "$kjv" > "$kjv1"
[ -s "$kjv2" ] || cat "$kjv1" "$kjv1" > "$kjv2"
[ -s "$text44" ] || for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$kjv1"; done > "$text44"

# A text of exactly `bytes` bytes made of copies of the DOS text.
make_text() {  # path bytes
  local path=$1 bytes=$2
  if [ ! -s "$path" ] || [ "$(stat -c %s "$path")" -ne "$bytes" ]; then
    local copies=$(((bytes + $(stat -c %s "$kjv1") - 1) / $(stat -c %s "$kjv1")))
    # head closes the pipe once it has its bytes: cat's broken pipe is expected.
    (set +o pipefail; for ((i = 0; i < copies; ++i)); do cat "$kjv1"; done | head -c "$bytes" > "$path")
  fi
}
sizes=(1000000 10000000 100000000)
for b in "${sizes[@]}"; do make_text "$work/scale-$b.txt" "$b"; done
gib=1073741824
if ((!quick)); then
  log "making the 1 GiB text (once)"
  make_text "$work/gib.txt" "$gib"
fi

# The program's drive: C:\KW with the fonts and KW.cfg, and one text in the
# root, which the file selector shows right after the <KW> directory.
make_drive() {  # dir text-file (linked in as the drive's only text)
  local dir=$1 text=$2
  rm -rf "$dir"
  mkdir -p "$dir/KW"
  cp "$setup"/* "$dir/KW/"
  ln "$text" "$dir/BOOK.TXT" 2>/dev/null || cp "$text" "$dir/BOOK.TXT"
}
kw_args() {  # dir
  printf '%s\n' --ui=headless "--drive=C:$1" '--exe=C:\KW\KW.EXE'
}
run_kw() {  # dir keys
  local dir=$1 keys=$2
  rm -f "$dir/BOOK.KWP" "$dir/KW/KW.SAV"
  mapfile -t args < <(kw_args "$dir")
  "$kw" "${args[@]}" "--keys=$keys" >/dev/null
}

# Peak resident set of a command, in KiB (bench/peak_rss.c, linked statically
# so that the copy of it that the kernel counts before exec stays small).
peak_bin=$root/$build/peak_rss
gcc -O2 -static -o "$peak_bin" bench/peak_rss.c 2>/dev/null || gcc -O2 -o "$peak_bin" bench/peak_rss.c
peak_rss() { "$peak_bin" "$@"; }

# --- 1. Layout throughput -----------------------------------------------------------
log "layout throughput: 44 MB, $runs alternating pairs each"
python3 bench/pairs.py "$res/throughput.json" "$runs" 2 \
  "kw-p8=$kwbench $f8 --repeat 1 $text44" \
  "kw-f16=$kwbench $f16 --repeat 1 $text44" \
  "fold=$yard fold -s -w 40 $text44" \
  "wc=$yard wc -w $text44" \
  "wc-c=env LC_ALL=C wc -w $text44" \
  "fmt=$yard fmt -w 40 $text44" \
  -- kw-p8/fold kw-f16/fold kw-p8/wc kw-f16/wc
"$kwbench" $f8 --repeat "$runs" "$text44" > "$res/kwbench-p8.txt"
"$kwbench" $f16 --repeat "$runs" "$text44" > "$res/kwbench-f16.txt"
"$kwbench" $f8 --repeat 3 --draw "$text44" > "$res/kwbench-p8-draw.txt"

# --- 2. Instructions per byte, and the scan ---------------------------------------
log "instructions per byte (callgrind)"
count_ir() {  # out font-option text
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$kwbench" $2 --repeat 1 "$3" \
    2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p' > "$1"
}
count_ir "$res/ir-p8-1.txt" "$f8" "$kjv1"
count_ir "$res/ir-p8-2.txt" "$f8" "$kjv2"
count_ir "$res/ir-f16-1.txt" "$f16" "$kjv1"
count_ir "$res/ir-f16-2.txt" "$f16" "$kjv2"
stat -c %s "$kjv1" > "$res/ir-bytes.txt"
log "page scan of 1000 pages against their layout"
"$kwbench" $f8 --scan --repeat "$((runs * 5))" "$kjv1" > "$res/scan-p8.txt"
"$kwbench" $f16 --scan --repeat "$((runs * 5))" "$kjv1" > "$res/scan-f16.txt"

# --- 3. Whole scripted run ------------------------------------------------------------
log "scripted run: start, open, scan to the end, quit"
# Calibrate: scan a 2 MB text (the table stops at 1000 pages) and cut the text
# at the end of the line on which page 999 begins.
head -c 2000000 "$kjv1" > "$work/calibrate.txt"
make_drive "$work/drive-cal" "$work/calibrate.txt"
run_kw "$work/drive-cal" "{Down}{Enter}>q"
start999=$(sed -n '1001p' "$work/drive-cal/BOOK.KWP" | tr -d '\r')
python3 - "$work/calibrate.txt" "$start999" "$work/book.txt" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
cut = data.index(b'\n', int(sys.argv[2])) + 1
open(sys.argv[3], 'wb').write(data[:cut])
EOF
make_drive "$work/drive-book" "$work/book.txt"
run_kw "$work/drive-book" "{Down}{Enter}>q"
head -1 "$work/drive-book/BOOK.KWP" | tr -d '\r' > "$res/book-pages.txt"
stat -c %s "$work/book.txt" > "$res/book-bytes.txt"
book=$work/drive-book
prep="rm -f $book/BOOK.KWP $book/KW/KW.SAV"
kwcmd="$kw --ui=headless --drive=C:$book --exe='C:\\KW\\KW.EXE'"
hyperfine --style basic --warmup 3 --runs "$((runs * 3))" --prepare "$prep" \
  --export-json "$res/scripted.json" \
  -n kw-scan "$kwcmd '--keys={Down}{Enter}>q'" \
  -n kw-open "$kwcmd '--keys={Down}{Enter}q'" \
  -n fold-wc "$yard sh -c 'fold -s -w 40 $work/book.txt | wc -l'" >&2

# --- 4. Memory --------------------------------------------------------------------------
log "memory and allocations"
peak_rss /bin/true > "$res/rss-floor.txt"
peak_rss "$kwbench" $f8 --repeat 1 "$work/scale-1000000.txt" > "$res/rss-kwbench-1mb.txt"
if ((!quick)); then
  "$kwbench" $f8 --repeat 1 "$work/gib.txt" > "$res/kwbench-gib.txt"
  peak_rss "$kwbench" $f8 --repeat 1 "$work/gib.txt" > "$res/rss-kwbench-gib.txt"
  make_drive "$work/drive-gib" "$work/gib.txt"
  mapfile -t args < <(kw_args "$work/drive-gib")
  rm -f "$work/drive-gib/BOOK.KWP" "$work/drive-gib/KW/KW.SAV"
  # Open, scan (to the end of the page table), last page, read 50 pages on, quit.
  peak_rss "$kw" "${args[@]}" "--keys={Down}{Enter}>+$(printf ' %.0s' $(seq 50))q" \
    > "$res/rss-kw-gib.txt"
fi
mapfile -t args < <(kw_args "$book")
# The program's own floor: as a plain PC it ends right after start-up.
peak_rss "$kw" "${args[@]}" --model=pc "--keys=q" > "$res/rss-kw-floor.txt" 2>/dev/null || true
ldd "$kw" | wc -l > "$res/kw-libs.txt"
rm -f "$book/BOOK.KWP" "$book/KW/KW.SAV"
peak_rss "$kw" "${args[@]}" "--keys={Down}{Enter}>q" > "$res/rss-kw-book.txt"

# Heap allocations of the whole program (valgrind's count), as differences
# between key scripts of the same length, so that only the pages differ. Each
# script runs on a drive of its own, made beforehand and left to settle: the
# host lists a folder again while its times are too recent to tell a change
# by, so a folder written just before a run would add listings at random.
allocs() {  # dir keys
  mapfile -t args < <(kw_args "$1")
  valgrind --tool=memcheck "$kw" "${args[@]}" "--keys=$2" 2>&1 >/dev/null |
    sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' | tr -d ,
}
polls=$(printf '{poll}%.0s' $(seq 200))
spaces=$(printf ' %.0s' $(seq 200))
minus=$(printf -- '-%.0s' $(seq 200))
head -c 20000 "$kjv1" > "$work/short.txt"
for name in open forward scan-book back; do make_drive "$work/alloc-$name" "$work/book.txt"; done
make_drive "$work/alloc-scan-short" "$work/short.txt"
sleep 3
{
  echo "open $(allocs "$work/alloc-open" "{Down}{Enter}{poll}${polls}q")"
  echo "forward $(allocs "$work/alloc-forward" "{Down}{Enter}{poll}${spaces}q")"
  echo "scan-book $(allocs "$work/alloc-scan-book" "{Down}{Enter}>${polls}q")"
  echo "back $(allocs "$work/alloc-back" "{Down}{Enter}>${minus}q")"
  echo "scan-short $(allocs "$work/alloc-scan-short" "{Down}{Enter}>${polls}q")"
} > "$res/allocs.txt"
make_drive "$work/drive-short" "$work/short.txt"
run_kw "$work/drive-short" "{Down}{Enter}>q"
head -1 "$work/drive-short/BOOK.KWP" | tr -d '\r' > "$res/short-pages.txt"

# --- 5. Scale ---------------------------------------------------------------------------
log "scale: 1, 10, 100 MB"
for b in "${sizes[@]}"; do
  "$kwbench" $f8 --repeat "$runs" "$work/scale-$b.txt" > "$res/scale-p8-$b.txt"
  "$kwbench" $f16 --repeat "$runs" "$work/scale-$b.txt" > "$res/scale-f16-$b.txt"
done

# --- Report -------------------------------------------------------------------------------
{
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "commit: $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo "cpu: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores"
  echo "system: $(uname -sr)"
  echo "runs: $runs"
} > "$res/machine.txt"
python3 bench/report.py "$res"
if ((update_docs)); then
  python3 bench/report.py "$res" --update-docs "$root/docs/performance.md" \
    --svg "$root/docs/img/perf-scale.svg" >/dev/null
  log "docs/performance.md and docs/img/perf-scale.svg updated"
fi
