#!/usr/bin/env bash
# Builds KW's fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each of them for a set time.
#
#   fuzz/run.sh [SECONDS] [TARGET...]     fuzz (default 600 s, every target)
#   fuzz/run.sh --replay [TARGET...]      run the seed corpora once, no fuzzing
#
# Targets: config font page_index text session book_epub book_html book_text
# key_script term_answers markup. Environment:
#   KW_FUZZ_JOBS       targets fuzzed at once (default 5, one core each)
#   KW_FUZZ_BUILD_DIR  build directory (default build-fuzz)
# Each target fuzzes a working corpus in $KW_FUZZ_BUILD_DIR/corpus/TARGET,
# seeded from fuzz/corpus/TARGET; a crashing input is written to
# $KW_FUZZ_BUILD_DIR/findings/TARGET/ and the log to .../logs/TARGET.log.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(config font page_index text session book_epub book_html book_text key_script term_answers markup)
replay=0
secs=600
if [[ ${1:-} == --replay ]]; then
  replay=1
  shift
elif [[ ${1:-} =~ ^[0-9]+$ ]]; then
  secs=$1
  shift
fi
targets=("$@")
((${#targets[@]})) || targets=("${all_targets[@]}")
max_jobs=${KW_FUZZ_JOBS:-5}
build=${KW_FUZZ_BUILD_DIR:-build-fuzz}

cxx=$(command -v clang++-14 || command -v clang++ || true)
cc=$(command -v clang-14 || command -v clang || true)
if [[ -z $cxx || -z $cc ]]; then
  echo "fuzz/run.sh: clang is needed (apt-get install clang libclang-rt-14-dev)" >&2
  exit 2
fi

cmake -S . -B "$build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKW_FUZZ=ON -DKW_TESTS=OFF -DKW_WERROR=OFF \
  -DKW_SANITIZE=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j8 --target "${targets[@]/%/_fuzzer}"

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
run_one() {
  local t=$1 leaks=1
  # The configuration store is read once and kept until KW ends, so it is
  # never released (a section line with no keys after it leaves its name
  # behind): no leak checks there. The session target releases what each run
  # leaves of the program (fuzz/program_memory.h), so it is checked too.
  [[ $t == config ]] && leaks=0
  mkdir -p "$build/corpus/$t" "$build/findings/$t" "$build/logs"
  # Books are larger than the program's own files: room for deep nesting and
  # for archives of several entries.
  local max_len=4096
  [[ $t == book_* ]] && max_len=65536
  local opts=(-timeout=20 -rss_limit_mb=2048 -max_len=$max_len
              "-artifact_prefix=$build/findings/$t/")
  local rc=0
  if ((replay)); then
    ASAN_OPTIONS=detect_leaks=$leaks "$build/fuzz/${t}_fuzzer" "${opts[@]}" -runs=0 \
      "fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1 || rc=$?
  else
    ASAN_OPTIONS=detect_leaks=$leaks "$build/fuzz/${t}_fuzzer" "${opts[@]}" \
      -max_total_time="$secs" -print_final_stats=1 \
      "$build/corpus/$t" "fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1 || rc=$?
  fi
  echo "$rc" >"$build/logs/$t.rc"
}

status=0
for t in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= max_jobs)); do
    sleep 1
  done
  rm -f "$build/logs/$t.rc"
  run_one "$t" &
done
wait
for t in "${targets[@]}"; do
  if [[ $(cat "$build/logs/$t.rc" 2>/dev/null) == 0 ]]; then
    echo "$t: no finding ($(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$build/logs/$t.log" | grep -Eo '[0-9]+$' || echo '?') runs)"
  else
    status=1
    echo "$t: FINDING, see $build/logs/$t.log and $build/findings/$t/"
  fi
done
exit $status
