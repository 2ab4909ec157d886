#!/usr/bin/env bash
# Builds KW with its default set-up (fonts, KW.cfg, sample texts and a book,
# made as DOS drive C: in build/dos) and starts the reader in the file
# selector on the sample texts. Extra arguments go to the launcher, e.g.
#   scripts/run.sh --ui=term
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${KW_BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target kw kw_default_drive
dos="$(cd "$build/dos" && pwd)"
exec "$build/kw" --drive=C:"$dos" --exe='C:\KW\KW.EXE' --cwd='C:\TEXTS' "$@"
