# test_xscreensaver_window.sh again, on the SDL host: both display hosts pass the same
# tests.
export ZORB_DISPLAY_HOST=sdl
source "$(dirname "$0")/test_xscreensaver_window.sh" "$@"
