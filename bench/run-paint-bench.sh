#!/usr/bin/env bash
# Builds and runs the painting benchmarks and prints their ratios.
#
#   bench/run-paint-bench.sh [BUILD_DIR] [extra benchmark flags...]
#
# BUILD_DIR defaults to build-bench next to the source tree; it is configured
# as a Release build with -DZORB_BENCH=ON. The benchmarks run with 25
# repetitions interleaved at random, and the ratios at the end are taken from
# the medians of this one run (machines drift between runs; compare ratios,
# not times).
set -euo pipefail

src="$(cd "$(dirname "$0")/.." && pwd)"
build="$src/../build-bench"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  build="$1"
  shift
fi

log="$build/bench-build.log"
mkdir -p "$build"
if ! { cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORB_BENCH=ON -DZORB_TESTS=OFF &&
       cmake --build "$build" --target zorb_bench_paint -j"$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "run-paint-bench: build failed (log in $log)" >&2
  exit 1
fi

exec "$build/bench/zorb_bench_paint" \
  --benchmark_repetitions=25 \
  --benchmark_min_time=0.1 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  "$@"
