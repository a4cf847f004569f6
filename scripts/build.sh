#!/usr/bin/env bash
# Configures and builds Zorb: scripts/build.sh [BUILD_DIR] [extra cmake options...]
# The tests are built only with -DZORB_TESTS=ON among the options.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
shift || true
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
