#!/usr/bin/env bash
# KW's benchmarks, run in one go on one machine and reported as ratios against
# the programs a user would otherwise run over the same text:
#
#   1. layout throughput: kwbench in the reader's own set-up (the build's
#      default set-up: its KW.cfg, every text font of it by its role, the
#      reading view's framed text window) against fold -s -w 40, fmt -w 40 and
#      wc -w, whole processes in alternating pairs, the yardsticks under
#      LC_ALL=C.UTF-8, over two 44 MB DOS texts (ten copies, CR LF): the King
#      James Bible as the default set-up holds it (setup/make_bible.sh: a
#      verse a paragraph under headings) and as the bible program prints it;
#   2. instructions per byte laid out, counted with callgrind, for every text
#      font on both texts, and the reader's page scan of 1000 pages against
#      laying out the same pages;
#   3. a whole scripted run of the real program, headless: start, open a text
#      of about 1000 pages, scan to the end, quit, against
#      fold -s -w 40 FILE | wc -l;
#   4. memory: peak resident set while laying out / reading and scanning a
#      1 GiB text, and heap allocations per laid-out page, per page turn and
#      per scanned page;
#   5. scale: layout time for 1, 10 and 100 MB (and the 1 GiB text), with a
#      plot;
#   6. start-up: kw to the first key wait of the file selector, and kw BOOK
#      to the first page, against true and cat of the book, with the
#      instructions of each and the part of them that is not the reader's.
#
# Usage: bench/run.sh [--quick] [--runs N] [--work DIR] [--build DIR] [--no-deps] [--update-docs]
#
#   --quick        fewer runs, no 1 GiB text (a quick look, not for the docs)
#   --no-deps      do not run scripts/deps.sh (the build's packages are there)
#   --runs N       timed runs per command (default 10; --quick: 3)
#   --work DIR     where the texts, fonts and raw results go (default /tmp/kw-bench)
#   --build DIR    the Release build directory (default build-bench)
#   --update-docs  write the tables into docs/performance.md and the plot into
#                  docs/img/perf-scale.svg
#
# Needs about 1.4 GB of free space in the work directory (the 1 GiB text is
# made once and kept there).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=10
quick=0
work=/tmp/kw-bench
build=build-bench
update_docs=0
deps=1
while (($#)); do
  case "$1" in
    --quick) quick=1; runs=3 ;;
    --runs) runs="$2"; shift ;;
    --work) work="$2"; shift ;;
    --build) build="$2"; shift ;;
    --update-docs) update_docs=1 ;;
    --no-deps) deps=0 ;;
    -h|--help) sed -n '2,37p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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
((deps)) && scripts/deps.sh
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
# The text fonts measured: every one of the set-up's, by its role (its place
# K in the text-font list: Fonts/TextFontK names slot N, whose file Fonts/FontN
# names), as kwbench --text-font K takes it.
mapfile -t roles < <(tr -d '\r' < "$setup/KW.cfg" | awk -F= '
  /^\[/ { section = $0 }
  section == "[Fonts]" && $1 ~ /^Font[0-9]+$/ { file[substr($1, 5)] = $2 }
  section == "[Fonts]" && $1 ~ /^TextFont[0-9]+$/ { slot[substr($1, 9)] = $2 }
  END { for (k = 0; k in slot; k++) print k, file[slot[k]] }')
if ((${#roles[@]} == 0)); then
  echo "bench/run.sh: no text font in $setup/KW.cfg" >&2
  exit 1
fi
fonts=()
for r in "${roles[@]}"; do fonts+=("${r%% *}"); done
f0="--text-font 0"  # the default text font, where one font stands for all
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
# The book as the default set-up holds it, its parts end to end (DOS texts).
book1=$work/book-1.txt
book2=$work/book-2.txt
book44=$work/book-44.txt
if ! compgen -G "$root/$build/dos/BIBLE/BIBLE*.TXT" >/dev/null; then
  echo "bench/run.sh: no book in $build/dos/BIBLE (setup/make_bible.sh)" >&2
  exit 1
fi
cat "$root/$build"/dos/BIBLE/BIBLE*.TXT > "$book1.new"
if ! cmp -s "$book1.new" "$book1"; then
  mv "$book1.new" "$book1"
  cat "$book1" "$book1" > "$book2"
  for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$book1"; done > "$book44"
else
  rm -f "$book1.new"
fi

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
printf '%s\n' "${roles[@]}" > "$res/fonts.txt"
for text in book own; do
  if [ "$text" = book ]; then t44=$book44; else t44=$text44; fi
  log "layout throughput, $text text: 44 MB, $runs alternating pairs each"
  commands=() pairs=()
  for k in "${fonts[@]}"; do
    commands+=("kw-t$k=$kwbench --text-font $k --repeat 1 $t44")
    pairs+=("kw-t$k/fold" "kw-t$k/wc")
  done
  commands+=("fold=$yard fold -s -w 40 $t44" "wc=$yard wc -w $t44")
  if [ "$text" = own ]; then
    commands+=("wc-c=env LC_ALL=C wc -w $t44" "fmt=$yard fmt -w 40 $t44")
  fi
  python3 bench/pairs.py "$res/throughput-$text.json" "$runs" 2 "${commands[@]}" -- "${pairs[@]}"
  stat -c %s "$t44" > "$res/bytes-$text.txt"
  for k in "${fonts[@]}"; do
    "$kwbench" --text-font "$k" --repeat "$runs" "$t44" > "$res/kwbench-$text-t$k.txt"
  done
done
"$kwbench" $f0 --repeat 3 --draw "$text44" > "$res/kwbench-draw.txt"

# --- 2. Instructions per byte, and the scan ---------------------------------------
log "instructions per byte (callgrind), four at a time"
count_ir() {  # out font text
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$kwbench" --text-font "$2" --repeat 1 \
    "$3" 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p' > "$1"
}
jobs_run=0
for text in book own; do
  if [ "$text" = book ]; then t1=$book1 t2=$book2; else t1=$kjv1 t2=$kjv2; fi
  stat -c %s "$t1" > "$res/ir-bytes-$text.txt"
  for k in "${fonts[@]}"; do
    for copies in 1 2; do
      if [ "$copies" = 1 ]; then t=$t1; else t=$t2; fi
      count_ir "$res/ir-$text-t$k-$copies.txt" "$k" "$t" &
      if ((++jobs_run % 4 == 0)); then wait; fi
    done
  done
done
wait
log "page scan of 1000 pages against their layout"
for k in "${fonts[@]}"; do
  "$kwbench" --text-font "$k" --scan --repeat "$((runs * 5))" "$kjv1" > "$res/scan-t$k.txt"
done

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
peak_rss "$kwbench" $f0 --repeat 1 "$work/scale-1000000.txt" > "$res/rss-kwbench-1mb.txt"
if ((!quick)); then
  "$kwbench" $f0 --repeat 1 "$work/gib.txt" > "$res/kwbench-gib.txt"
  peak_rss "$kwbench" $f0 --repeat 1 "$work/gib.txt" > "$res/rss-kwbench-gib.txt"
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
  for k in "${fonts[@]}"; do
    "$kwbench" --text-font "$k" --repeat "$runs" "$work/scale-$b.txt" > "$res/scale-t$k-$b.txt"
  done
done

# --- 6. Start-up ---------------------------------------------------------------------------
log "start-up: to the first key wait"
# The program as a user starts it, with its library in a home of its own,
# made by a first run; the key script is empty, so that the program ends at
# its first wait for a key (exit status 3: the script ran out).
home=$work/home
rm -rf "$home"
mkdir -p "$home"
startbook=$work/book.txt  # the 1000-page text of the scripted run
kwhome="env HOME=$home $kw --ui=headless --keys="
$kwhome > /dev/null 2>&1 || true
$kwhome "$startbook" > /dev/null 2>&1 || true
hyperfine --style basic -N --warmup 5 --runs "$((runs * 5))" -i --export-json "$res/startup.json" \
  -n true "true" \
  -n cat "cat $startbook" \
  -n kw "$kwhome" \
  -n kw-book "$kwhome $startbook" > /dev/null 2>&1
# Where the instructions go: the whole process, the dynamic loader, the
# import of the book (the launcher's), and the program proper's start.
startup_ir() {  # name command...
  local name=$1
  shift
  env HOME="$home" valgrind --tool=callgrind --callgrind-out-file="$res/startup-$name.cg" "$@" \
    > /dev/null 2>&1 || true
  callgrind_annotate --inclusive=yes "$res/startup-$name.cg" 2>/dev/null > "$res/startup-$name.txt"
  rm -f "$res/startup-$name.cg"
}
startup_ir true true
startup_ir cat cat "$startbook"
startup_ir kw "$kw" --ui=headless --keys=
startup_ir kw-book "$kw" --ui=headless --keys= "$startbook"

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
