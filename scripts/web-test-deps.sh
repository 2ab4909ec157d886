#!/usr/bin/env bash
# Installs the browser tests' npm packages (puppeteer-core, which drives the
# system's Chromium; it downloads no browser) into DIR/node_modules, from the
# npm registry npm is configured for, at the versions of tests/web's lock.
# Does nothing when DIR already holds that lock's packages.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir=${1:?usage: web-test-deps.sh DIR}
mkdir -p "$dir"
if [ -f "$dir/node_modules/.kw-lock" ] && cmp -s "$dir/node_modules/.kw-lock" "$root/tests/web/package-lock.json"; then
  exit 0
fi
cp "$root/tests/web/package.json" "$root/tests/web/package-lock.json" "$dir/"
# No browser of its own: the tests use Debian's chromium.
export PUPPETEER_SKIP_DOWNLOAD=1
(cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
cp "$root/tests/web/package-lock.json" "$dir/node_modules/.kw-lock"
