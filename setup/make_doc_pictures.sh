#!/usr/bin/env bash
# Remakes the pictures of fonts and pages in docs/img from a build with its
# default set-up:
#   setup/make_doc_pictures.sh [BUILD_DIR]      (default: build)
# The pages are drawn by `kwfont preview`, the reader's own page layout; the
# README's screens by the reader itself, headless, with {png:FILE}.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
kwfont=$build/tools/kwfont/kwfont
kw=$build/kw
drive=$build/dos
img=docs/img
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ui=(--title-font "$drive/KW/MENU8.FNT" --status-font "$drive/KW/TEXT8.FNT")

# The default text font beside the bitmap font it was chosen over: page 2 of
# the story in each.
"$kwfont" preview "$drive/KW/SERIF16.FNT" --file data/texts/STORY.TXT --page 2 --scale 2 "${ui[@]}" \
  --png "$img/page-serif16.png"
"$kwfont" preview "$drive/KW/TEXT16.FNT" --file data/texts/STORY.TXT --page 2 --scale 2 "${ui[@]}" \
  --png "$img/page-spleen16.png"
"$kwfont" chart "$drive/KW/SERIF16.FNT" --scale 2 --png "$img/chart-serif16.png"

# Texts of other scripts as kw BOOK shows them: each in its code page, in
# the default text font of that code page's set-up.
for world in russian:866 czech:852 greek:737; do
  name=${world%%:*} cp=${world##*:}
  "$kwfont" preview "$drive/KW/CP$cp/SERIF16.FNT" --file "data/world/${name^^}.TXT" --codepage "cp$cp" --scale 2 \
    --title-font "$drive/KW/MENU8.FNT" --status-font "$drive/KW/CP$cp/TEXT8.FNT" --png "$img/world-$name.png"
done

# The README's screens: the selector, the welcome text, the main menu.
cp -r "$drive/KW" "$drive/TEXTS" "$work/"
rm -f "$work"/TEXTS/*.KWP "$work/KW/KW.SAV"
"$kw" --ui=headless "--drive=C:$work" '--exe=C:\KW\KW.EXE' '--cwd=C:\TEXTS' \
  "--keys={png:$img/selector.png}{Down}{Enter}{png:$img/welcome.png}{F10}{png:$img/menu.png}{Esc}q" >/dev/null
echo "make_doc_pictures.sh: pictures in $img"
