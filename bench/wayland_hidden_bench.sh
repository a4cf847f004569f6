#!/usr/bin/env bash
# Wake-ups a minute of the Wayland saver where nobody sees it, beside the
# same saver shown, in one run: headless sway with two outputs (two saver
# processes, expanding), counted over N seconds (default 20) each shown,
# hidden (no frame callbacks answered, as under a lock), shown again, with
# every output off (wlr-output-power-management's mode events: the first
# run, which wlroots gives the power objects; the other run; then both with
# the frames stopped as well) and on again. What headless sway cannot do is
# done by the stand-in of tests/e2e/test_wayland_hidden.sh, which this runs
# with a longer span. Under a real swaylock the saver has ended (see
# tests/e2e/test_wayland_lock.sh): nothing to count.
#
#   bench/wayland_hidden_bench.sh [--seconds N] BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=20
if [ "${1:-}" = --seconds ]; then
  seconds=$2
  shift 2
fi
build=$(cd "${1:?usage: bench/wayland_hidden_bench.sh [--seconds N] BUILD_DIR}" && pwd)
HIDDEN_SPAN=$seconds bash "$here/tests/e2e/test_wayland_hidden.sh" "$build/app/zorb" "$here" "$build" |
  sed -n 's/^note: //p'
