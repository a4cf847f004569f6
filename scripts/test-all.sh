#!/usr/bin/env bash
# Sets up, builds and runs every test:
#   1. g++ build with warnings as errors, all unit and end-to-end tests;
#   2. clang build with warnings as errors, AddressSanitizer and
#      UndefinedBehaviorSanitizer, the unit tests again, then the end-to-end
#      tests under Xvfb with LeakSanitizer (only libdbus's leak is
#      suppressed, tests/lsan.supp);
#   3. the settings-file fuzz target for a bounded time (ZORB_FUZZ_SECONDS, default 60).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${ZORB_TEST_BUILD:-"$here/build-test"}
bash "$here/scripts/install-deps.sh"

echo "== g++ build and all tests"
CC=gcc CXX=g++ bash "$here/scripts/build.sh" "$out/gcc" -DZORB_TESTS=ON -DZORB_WERROR=ON
ctest --test-dir "$out/gcc" --output-on-failure -j"$(nproc)" | tee "$out/ctest-gcc.log"

echo "== clang build with AddressSanitizer and UndefinedBehaviorSanitizer, unit tests"
CC=clang CXX=clang++ bash "$here/scripts/build.sh" "$out/clang-asan" -DZORB_TESTS=ON -DZORB_WERROR=ON -DZORB_SANITIZE=ON
# Leaks in libraries that are not ours are suppressed by name, one library
# at a time; everything else LeakSanitizer finds fails the run.
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  ctest --test-dir "$out/clang-asan" --output-on-failure -j"$(nproc)" -L unit | tee "$out/ctest-asan.log"

echo "== the sanitizer build end to end under Xvfb: any leak of ours fails"
# The Wayland tests too, but for test_wayland_outputs: slowed by the
# sanitizer, its remaining output now and then shows no picture within the
# test's wait, while headless sway's screenshot still holds the outputs it
# turned off (about one run in ten; no leak shows). It runs in the g++ stage.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  ctest --test-dir "$out/clang-asan" --output-on-failure -j2 -L e2e -E '^e2e\.test_wayland_outputs$' | tee "$out/ctest-asan-e2e.log"
unset LSAN_OPTIONS UBSAN_OPTIONS

echo "== fuzzing the settings-file reader"
FUZZ_BUILD_DIR="$out/fuzz" bash "$here/scripts/run-fuzz.sh" "${ZORB_FUZZ_SECONDS:-60}"

# ctest stops the script above on any failure, so here everything passed.
total=0
for log in "$out/ctest-gcc.log" "$out/ctest-asan.log" "$out/ctest-asan-e2e.log"; do
  n=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  total=$((total + ${n:-0}))
done
echo "tests: $total passed, 0 failed"
