#!/usr/bin/env bash
# Sets up, builds and runs the saver. On a machine with a display it runs full
# screen (any key or mouse movement ends it); without one it runs headless
# for 30 seconds and writes what it showed to zorb-screenshot.png and
# zorb-run.gif in the current directory. Arguments are passed to zorb.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" "$here/build"
zorb="$here/build/app/zorb"
if [ "$#" -gt 0 ]; then
  exec "$zorb" "$@"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$zorb" /s
fi
"$zorb" --headless --for 30 --screenshot zorb-screenshot.png --record zorb-run.gif /s
echo "No display here: ran headless for 30 s. Wrote $(pwd)/zorb-screenshot.png and $(pwd)/zorb-run.gif"
