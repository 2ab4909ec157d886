#!/usr/bin/env bash
# Builds KW with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${KW_BUILD_DIR:-build}
cmake -S . -B "$build" -DKW_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
