#!/usr/bin/env bash
# Takes the pictures of the terminal frontend in docs/img: KW in xterm with
# sixel graphics (xterm -ti vt340) in an ordinary 80 x 24 window, and in a
# braille-only xterm, both under Xvfb, each with a text open. Needs the
# packages of scripts/deps.sh (Xvfb, xterm, xdotool, imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KW_BUILD_DIR:-build}
out=${1:-docs/img}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j8 --target kw kw_default_drive >/dev/null
dos="$(cd "$build/dos" && pwd)"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1100x24 -nolisten tcp 3>"$work/display" &
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
kw=("$PWD/$build/kw" --ui=term --drive=C:"$dos" --exe='C:\KW\KW.EXE' --cwd='C:\TEXTS')

# Starts an xterm titled $1 with the further xterm options $2..., opens the
# second text with Down Enter, pages once and writes the window's picture.
shoot() {
  local title=$1 file=$2
  shift 2
  cp -r "$dos" "$work/$title"
  xterm -T "$title" "$@" -e "${kw[@]/$dos/$work/$title}" &
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --name "^$title\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  sleep 2
  xdotool windowfocus --sync "$id" key Down Return
  sleep 1.5
  xdotool key Next
  sleep 1.5
  import -window "$id" "$file"
  xdotool key q
  sleep 0.5
}

shoot sixel "$out/frontend-term-sixel.png" -ti vt340 -geometry 80x24 \
  -fa 'DejaVu Sans Mono' -fs 10 -xrm 'XTerm*numColorRegisters: 256'
shoot braille "$out/frontend-term-braille.png" -geometry 66x62 -fa 'DejaVu Sans Mono' -fs 6
echo "written: $out/frontend-term-sixel.png $out/frontend-term-braille.png"
