#!/usr/bin/env bash
# Sets up, builds and runs every test:
#   1. g++ build with warnings as errors, all unit and end-to-end tests, and
#      the release build with warnings as errors;
#   2. clang build with warnings as errors, AddressSanitizer and
#      UndefinedBehaviorSanitizer, the unit tests again, then the end-to-end
#      tests under Xvfb with LeakSanitizer (only libdbus's leak is
#      suppressed, tests/lsan.supp);
#   3. the fuzz targets (the settings-file reader, the stored-picture loader), each for a
#      bounded time (ZORB_FUZZ_SECONDS, default 60);
#   4. a build with only the packages of install-deps.sh --for run in a fresh
#      Debian 12 made by debootstrap (skipped, saying so, without debootstrap
#      or root; ZORB_SKIP_CHROOT=1 skips it too);
#   5. the Debian package, built by dpkg-buildpackage in a scratch copy of
#      the tree, checked by lintian, and installed by apt-get in a copy of
#      that fresh Debian 12 (where step 4 made one); the tree is left as it was.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${ZORB_TEST_BUILD:-"$here/build-test"}
bash "$here/scripts/install-deps.sh" --for test

echo "== g++ build and all tests"
CC=gcc CXX=g++ bash "$here/scripts/build.sh" "$out/gcc" -DZORB_TESTS=ON -DZORB_WERROR=ON
ctest --test-dir "$out/gcc" --output-on-failure -j"$(nproc)" | tee "$out/ctest-gcc.log"

echo "== g++ release build, as run.sh and README's install make it, with warnings as errors"
CC=gcc CXX=g++ bash "$here/scripts/build.sh" "$out/gcc-release" -DCMAKE_BUILD_TYPE=Release -DZORB_WERROR=ON

echo "== clang build with AddressSanitizer and UndefinedBehaviorSanitizer, unit tests"
CC=clang CXX=clang++ bash "$here/scripts/build.sh" "$out/clang-asan" -DZORB_TESTS=ON -DZORB_WERROR=ON -DZORB_SANITIZE=ON
# The sanitizers name what they report, and match tests/lsan.supp by name,
# through llvm-symbolizer (llvm-14, from scripts/install-deps.sh).
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
[ -x "$symbolizer" ] || { echo "test-all: no $symbolizer (scripts/install-deps.sh installs llvm-14)" >&2; exit 1; }
export ASAN_SYMBOLIZER_PATH=$symbolizer
# Leaks in libraries that are not ours are suppressed by name, one library
# at a time; everything else LeakSanitizer finds fails the run.
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  ctest --test-dir "$out/clang-asan" --output-on-failure -j"$(nproc)" -L unit | tee "$out/ctest-asan.log"

echo "== the sanitizer build end to end under Xvfb: any leak of ours fails"
# The Wayland tests as well, now that no SDL leaves its blocks at exit.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  ctest --test-dir "$out/clang-asan" --output-on-failure -j2 -L e2e | tee "$out/ctest-asan-e2e.log"
unset LSAN_OPTIONS UBSAN_OPTIONS ASAN_SYMBOLIZER_PATH

echo "== fuzzing the settings-file reader and the stored-picture loader"
FUZZ_BUILD_DIR="$out/fuzz" bash "$here/scripts/run-fuzz.sh" "${ZORB_FUZZ_SECONDS:-60}"

echo "== the build with only run.sh's packages, in a fresh Debian 12 (debootstrap)"
bash "$here/scripts/check-build-deps.sh" "$out/debian12"

echo "== the Debian package: dpkg-buildpackage, lintian, apt-get install in a fresh Debian 12"
before=$(git -C "$here" status --porcelain --ignored=no 2>/dev/null || true)
if [ -e "$out/debian12/base/.zorb-complete" ] && [ "$(id -u)" = 0 ]; then
  bash "$here/scripts/build-deb.sh" "$out/deb" --chroot "$out/debian12/base"
else
  echo "(no fresh Debian 12 from step 4: the package is built and checked, not installed)"
  bash "$here/scripts/build-deb.sh" "$out/deb"
fi
[ "$(git -C "$here" status --porcelain --ignored=no 2>/dev/null || true)" = "$before" ] ||
  { echo "test-all: building the package changed the source tree" >&2; exit 1; }

# ctest stops the script above on any failure, so here everything passed.
total=0
for log in "$out/ctest-gcc.log" "$out/ctest-asan.log" "$out/ctest-asan-e2e.log"; do
  n=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  total=$((total + ${n:-0}))
done
echo "tests: $total passed, 0 failed"
