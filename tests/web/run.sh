#!/usr/bin/env bash
# Runs one browser test file with Node's test runner. Exits 77 (skipped)
# only when the toolchain is not there: no site (no em++), no node, no
# Chromium.
#
# The file runs in this one Node process (not a child of the runner), with
# a temporary folder of its own for its browsers' profiles. Should it not
# end within KW_WEB_RUN_S seconds (below ctest's limit), it is ended and the
# run fails saying so; a browser of this run still alive once it has ended
# (its driver killed) is killed and reported.
set -uo pipefail
for tool in node /usr/bin/chromium; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
[ -f "${KW_WEB_SITE:?}/kw-wasm.wasm" ] || { echo "skipped: no web site (no em++)"; exit 77; }

run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/kw-web-run-XXXXXX")
limit=${KW_WEB_RUN_S:-560}
TMPDIR=$run_tmp timeout --kill-after=20 "$limit" node "$1"
status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "web test: $(basename "$1") did not end within $limit s: ended"
  status=1
fi
# Browsers of this run are the processes whose command line names its folder.
for proc in /proc/[0-9]*; do
  if { tr '\0' ' ' <"$proc/cmdline"; } 2>/dev/null | grep -qF -- "$run_tmp"; then
    kill -9 "${proc#/proc/}" 2>/dev/null && echo "web test: a browser outlived its test: killed ${proc#/proc/}"
    status=1
  fi
done
rm -rf "$run_tmp"
exit "$status"
