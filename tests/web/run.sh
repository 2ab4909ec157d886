#!/usr/bin/env bash
# Runs one browser test file under Node's test runner. Exits 77 (skipped)
# only when the toolchain is not there: no site (no em++), no node, no
# Chromium.
set -euo pipefail
for tool in node /usr/bin/chromium; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
[ -f "${KW_WEB_SITE:?}/kw-wasm.wasm" ] || { echo "skipped: no web site (no em++)"; exit 77; }
exec node --test --test-reporter=spec "$1"
