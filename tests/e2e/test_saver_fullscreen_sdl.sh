# test_saver_fullscreen.sh again, on the SDL host: both display hosts pass the same
# tests.
if ! grep -q '^ZORB_SDL:BOOL=ON' "$3/CMakeCache.txt" 2>/dev/null; then
  echo "skipped: this build has no SDL host (ZORB_SDL is off)"
  exit 77
fi
export ZORB_DISPLAY_HOST=sdl
source "$(dirname "$0")/test_saver_fullscreen.sh" "$@"
