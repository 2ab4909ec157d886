#!/usr/bin/env bash
# The import's speed and memory, against iconv doing the same conversion:
#
#   1. a 40 MB UTF-8 text (nine copies of the King James text as the bible
#      program prints it, with typographic apostrophes, quotes and dashes):
#      iconv -f UTF-8 -t CP437//TRANSLIT, kwtext (the conversion alone, its
#      output written), and kw --import into a fresh library with the
#      build's default set-up (the conversion, the split into parts that fit
#      the page table in each of its text fonts, every part written and
#      flushed);
#   2. a 4 MB EPUB (the King James text as one XHTML document a book, with
#      its books and chapters as h1 and h2, and 2.5 MB of pictures): kw
#      --import, as above.
#
# Each command runs RUNS times; the median time and the peak resident set
# (bench/peak_rss) are reported.
#
# Usage: bench/import.sh [--runs N] [--work DIR] [--build DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=5
work=/tmp/kw-bench-import
build=build-bench
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift ;;
    --work) work="$2"; shift ;;
    --build) build="$2"; shift ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/import.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$work"
log() { printf '== %s\n' "$*" >&2; }

if [ ! -x "$build/kw" ] || [ ! -d "$build/dos/KW" ]; then
  log "building kw and kwtext (Release) in $build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKW_TESTS=OFF >/dev/null
  cmake --build "$build" -j5 >/dev/null
fi
kw=$root/$build/kw
kwtext=$root/$build/tools/kwtext/kwtext
cc -O2 -o "$work/peak_rss" bench/peak_rss.c

kjv=$work/kjv.txt
text=$work/text40.txt
epub=$work/book.epub
if [ ! -s "$kjv" ]; then
  log "printing the King James text"
  bible -f "Gen1:1-Rev22:21" > "$kjv.tmp"
  mv "$kjv.tmp" "$kjv"
fi
if [ ! -s "$text" ]; then
  sed -e "s/'/’/g" -e 's/ "/ “/g' -e 's/" /” /g' -e 's/--/—/g' "$kjv" > "$work/kjvu.txt"
  for _ in 1 2 3 4 5 6 7 8 9; do cat "$work/kjvu.txt"; done > "$text"
fi
if [ ! -s "$epub" ]; then
  python3 - "$kjv" "$epub" <<'EOF'
import html, os, random, re, sys, zipfile
kjv, out = sys.argv[1], sys.argv[2]
books = {}
order = []
for line in open(kjv, encoding='utf-8'):
    m = re.match(r'(\w+?)(\d+):(\d+) (.*)', line.rstrip('\n'))
    if not m:
        continue
    book, chapter, verse, words = m.groups()
    if book not in books:
        books[book] = {}
        order.append(book)
    books[book].setdefault(chapter, []).append(verse + ' ' + words)
z = zipfile.ZipFile(out + '.tmp', 'w')
z.writestr(zipfile.ZipInfo('mimetype'), 'application/epub+zip')
z.writestr('META-INF/container.xml', '<?xml version="1.0"?><container version="1.0" '
           'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile '
           'full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>',
           zipfile.ZIP_DEFLATED)
manifest, spine = [], []
for i, book in enumerate(order):
    body = ['<h1>%s</h1>' % html.escape(book)]
    for chapter, verses in books[book].items():
        body.append('<h2>Chapter %s</h2>' % chapter)
        body += ['<p>%s</p>' % html.escape(v) for v in verses]
    doc = ('<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml"><head><title>%s'
           '</title></head><body>%s</body></html>' % (html.escape(book), '\n'.join(body)))
    z.writestr('OEBPS/b%02d.xhtml' % i, doc, zipfile.ZIP_DEFLATED)
    manifest.append('<item id="b%02d" href="b%02d.xhtml" media-type="application/xhtml+xml"/>' % (i, i))
    spine.append('<itemref idref="b%02d"/>' % i)
rng = random.Random(1)
for i in range(12):
    name = 'OEBPS/images/plate%d.png' % i
    z.writestr(name, bytes(rng.getrandbits(8) for _ in range(250000)), zipfile.ZIP_STORED)
    manifest.append('<item id="p%d" href="images/plate%d.png" media-type="image/png"/>' % (i, i))
z.writestr('OEBPS/content.opf', '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" '
           'version="3.0"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>The Bible'
           '</dc:title></metadata><manifest>%s</manifest><spine>%s</spine></package>'
           % (''.join(manifest), ''.join(spine)), zipfile.ZIP_DEFLATED)
z.close()
os.rename(out + '.tmp', out)
EOF
fi

# median TIME and peak KiB of RUNS runs of a command (`prepare` run before each).
measure() {
  local prepare=$1
  shift
  local times=() peak=0
  for _ in $(seq "$runs"); do
    eval "$prepare"
    local t0 t1 kib
    t0=$(date +%s.%N)
    kib=$("$work/peak_rss" "$@")
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc)")
    ((kib > peak)) && peak=$kib
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  printf '%.3f %d\n' "$median" "$peak"
}

library=$work/library
fresh="rm -rf '$library'"
export XDG_DATA_HOME=$library
size=$(stat -c %s "$text")
esize=$(stat -c %s "$epub")
log "iconv"
read -r ti mi < <(measure : sh -c "iconv -f UTF-8 -t CP437//TRANSLIT '$text' > '$work/ICONV.TXT'")
log "kwtext"
read -r tk mk < <(measure : "$kwtext" -q "$text" "$work/KWTEXT.TXT")
log "kw --import (text)"
read -r tw mw < <(measure "$fresh" "$kw" --import "$text")
parts=$(ls "$library/kw/BOOKS" | wc -l)
log "kw --import (EPUB)"
read -r te me < <(measure "$fresh" "$kw" --import "$epub")
eparts=$(ls "$library/kw/BOOKS" | wc -l)

mb() { echo "scale=1; $1 / 1048576" | bc; }
printf '| what | time (s) | against iconv | peak memory (MB) | against the input |\n'
printf '|---|---|---|---|---|\n'
printf '| iconv -f UTF-8 -t CP437//TRANSLIT, %s MB text | %s | 1.0x | %s | %sx |\n' "$(mb "$size")" "$ti" \
  "$(mb $((mi * 1024)))" "$(echo "scale=2; $mi * 1024 / $size" | bc)"
printf '| kwtext (the conversion) | %s | %sx | %s | %sx |\n' "$tk" "$(echo "scale=1; $tk / $ti" | bc)" \
  "$(mb $((mk * 1024)))" "$(echo "scale=2; $mk * 1024 / $size" | bc)"
printf '| kw --import (conversion, %d parts laid out, written, flushed) | %s | %sx | %s | %sx |\n' "$parts" "$tw" \
  "$(echo "scale=1; $tw / $ti" | bc)" "$(mb $((mw * 1024)))" "$(echo "scale=2; $mw * 1024 / $size" | bc)"
printf '| kw --import of a %s MB EPUB (%d parts) | %s | | %s | %sx |\n' "$(mb "$esize")" "$eparts" "$te" \
  "$(mb $((me * 1024)))" "$(echo "scale=2; $me * 1024 / $esize" | bc)"
