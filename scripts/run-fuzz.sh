#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# everything instrumented for coverage) in their own build directory and runs
# each for a bounded time, starting from its seed corpus.
#
#   scripts/run-fuzz.sh [SECONDS]        (default 60; FUZZ_BUILD_DIR overrides
#                                         the build directory)
# Exits non-zero when a target finds a fault; the reproducer is left in the
# work directory it prints.
set -euo pipefail

seconds="${1:-60}"
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$src/build-fuzz}"
jobs="$(nproc 2>/dev/null || echo 4)"

cmake -S "$src" -B "$build" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DZORB_FUZZ=ON -DZORB_SANITIZE=ON -DZORB_TESTS=ON >/dev/null
cmake --build "$build" -j"$jobs" --target zorb_fuzz_targets

status=0
# Every tests/fuzz/fuzz_NAME.cpp is a target, with its seeds in corpus/NAME.
for source in "$src"/tests/fuzz/fuzz_*.cpp; do
  target="$(basename "$source" .cpp)"
  target="${target#fuzz_}"
  exe="$build/tests/fuzz/fuzz_$target"
  work="$build/fuzz-$target"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp "$src/tests/fuzz/corpus/$target"/* "$work/corpus/"
  echo "run-fuzz: fuzz_$target for ${seconds}s (work directory $work)"
  set +e
  (cd "$work" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$exe" -max_total_time="$seconds" -max_len=34000 -use_value_profile=1 -print_final_stats=1 \
    -artifact_prefix="$work/" corpus) >"$work/log" 2>&1
  rc=$?
  set -e
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)"
  speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -1)"
  corpus_size="$(find "$work/corpus" -type f | wc -l)"
  crashes="$(find "$work" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'leak-*' -o -maxdepth 1 -name 'timeout-*' | wc -l)"
  echo "run-fuzz: fuzz_$target: ${execs:-?} executions (${speed:-?}/s), corpus $corpus_size files, findings $crashes, exit $rc"
  if [ "$rc" -ne 0 ]; then
    tail -40 "$work/log"
    status=1
  fi
done
exit "$status"
