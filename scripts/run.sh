#!/usr/bin/env bash
# Builds KW with its default set-up (fonts, KW.cfg, sample texts and a book,
# made in build/dos) and starts the reader in the file selector on the sample
# texts. The reader's library (drive C:, with what it remembers: KW.SAV and
# the page indexes) is a folder of its own in the build folder, made from the
# set-up on the first run: build/reader-data/kw. Extra arguments go to the
# launcher, e.g.
#   scripts/run.sh --ui=term
#   scripts/run.sh ~/Downloads/book.epub
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${KW_BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target kw kw_default_drive
XDG_DATA_HOME="$(cd "$build" && pwd)/reader-data" exec "$build/kw" "$@"
