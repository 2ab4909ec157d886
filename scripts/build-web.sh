#!/usr/bin/env bash
# Builds KW for the browser: the program compiled to WebAssembly with
# Emscripten, laid out with the page, the service worker, the manifest and the
# default set-up (KW.cfg, fonts, welcome texts) as a static site in
# build-web/site. Serve it with
#   python3 -m http.server -d build-web/site 8000
# and open http://localhost:8000/.
#
# KW_WEB_BUILD_DIR: where to build (default build-web); the site is its site/.
# KW_SETUP_DIR: a default set-up made by the native build (its dos/ folder);
# when unset, the native build in KW_BUILD_DIR (default build) makes one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
out=${KW_WEB_BUILD_DIR:-build-web}
mkdir -p "$out"
out="$(cd "$out" && pwd)"

if ! command -v em++ >/dev/null || ! command -v emcmake >/dev/null; then
  echo "build-web: em++ is missing (Debian's emscripten package; scripts/deps.sh installs it)" >&2
  exit 1
fi
# Emscripten's JavaScript optimizer needs Debian's acorn, which lives there.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

setup=${KW_SETUP_DIR:-}
if [ -z "$setup" ]; then
  native=${KW_BUILD_DIR:-build}
  cmake -S . -B "$native" >/dev/null
  cmake --build "$native" -j"$(nproc)" --target kw_default_drive >/dev/null
  setup="$native/dos"
fi
for f in KW/KW.cfg TEXTS/README.TXT; do
  [ -f "$setup/$f" ] || { echo "build-web: no $f in the set-up $setup" >&2; exit 1; }
done

jobs=$(nproc)
((jobs > 8)) && jobs=8
emcmake cmake -S web -B "$out/wasm" -DCMAKE_BUILD_TYPE=Release >/dev/null 2>&1 ||
  { echo "build-web: configuring $out/wasm failed" >&2; exit 1; }
# Its own jobs, also when the native build's make runs this script.
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL cmake --build "$out/wasm" -j"$jobs"

site="$out/site"
rm -rf "$site.new"
mkdir -p "$site.new/setup/KW" "$site.new/setup/TEXTS" "$site.new/icons"
# The page and its modules (every web/*.js but the service worker, which is
# made below with the list of what is laid out here).
cp web/index.html web/kw.css web/manifest.webmanifest "$site.new/"
for module in web/*.js; do
  [ "$module" = web/sw.js ] || cp "$module" "$site.new/"
done
cp web/icons/*.png "$site.new/icons/"
cp "$out/wasm/kw-wasm.js" "$out/wasm/kw-wasm.wasm" "$site.new/"
# The set-up: the program's folder (configuration and fonts) and the texts.
cp "$setup"/KW/KW.cfg "$setup"/KW/*.FNT "$site.new/setup/KW/"
cp "$setup"/TEXTS/*.TXT "$site.new/setup/TEXTS/"

# The version is the digest of everything the site serves: a changed file
# makes a new service worker, which caches the new site.
(
  cd "$site.new"
  files=$(find . -type f ! -name sw.js | sed 's|^\./||' | LC_ALL=C sort)
  version=$(cat $files "$root/web/sw.js" | sha256sum | cut -c1-16)
  setup_files=$(cd setup && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  {
    printf '{"version":"%s","files":[' "$version"
    printf '%s\n' $setup_files | sed 's/.*/"&"/' | paste -sd, -
    printf ']}\n'
  } >setup/index.json
  files=$(find . -type f ! -name sw.js | sed 's|^\./||' | LC_ALL=C sort)
  list=$(printf '%s\n' $files | sed "s/.*/'&'/" | paste -sd, -)
  sed -e "s|@KW_VERSION@|$version|" -e "s|@KW_FILES@|$list|" "$root/web/sw.js" >sw.js
)
rm -rf "$site"
mv "$site.new" "$site"
echo "build-web: the site is in $site"
