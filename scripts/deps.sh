#!/usr/bin/env bash
# Installs the Debian packages KW needs to build, test and run, when missing.
set -euo pipefail
packages=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev libcli11-dev
  zlib1g-dev libpng-dev libsdl2-dev libx11-dev libtermkey-dev libchafa-dev libsixel-dev
  libexpat1-dev libgumbo-dev dpkg-dev lintian
  live-manual-epub pandoc
  libfreetype-dev libfontconfig-dev
  fonts-spleen fonts-dejavu-core xfonts-base xfonts-terminus fonts-terminus-otb xfonts-utils bible-kjv
  fonts-freefont-ttf
  clang libclang-rt-14-dev
  tmux xvfb xdotool imagemagick xterm python3
  emscripten nodejs chromium
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The browser tests' npm client: Node's own where it came with one, else
# Debian's package.
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
