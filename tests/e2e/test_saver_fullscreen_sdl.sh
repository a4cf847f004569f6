# test_saver_fullscreen.sh again, on the SDL host: both display hosts pass the same
# tests.
export ZORB_DISPLAY_HOST=sdl
source "$(dirname "$0")/test_saver_fullscreen.sh" "$@"
