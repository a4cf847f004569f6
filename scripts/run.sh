#!/usr/bin/env bash
# Sets up, builds and runs the saver. It installs only what building and
# running need (scripts/install-deps.sh --for run) and makes a release build
# in build/, the one README's install section installs. On a machine with a
# display it runs full screen (any key or mouse movement ends it); without
# one it runs headless for 30 seconds and writes what it showed to
# build/zorb-screenshot.png and build/zorb-run.gif. Arguments are passed to
# zorb.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh" --for run
bash "$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=Release
zorb="$here/build/app/zorb"
if [ "$#" -gt 0 ]; then
  exec "$zorb" "$@"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$zorb" /s
fi
"$zorb" --headless --for 30 --screenshot "$here/build/zorb-screenshot.png" --record "$here/build/zorb-run.gif" /s
echo "No display here: ran headless for 30 s. Wrote $here/build/zorb-screenshot.png and $here/build/zorb-run.gif"
