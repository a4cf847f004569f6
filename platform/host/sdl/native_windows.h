// The SDL host of the native-window mode: each top-level window of the
// program a window of the desktop's own (see NativeWindows in zorb/host.h),
// and the icon every window of ours carries.
#pragma once

#include <memory>
#include <string>

#include <SDL2/SDL_video.h>

#include "zorb/host.h"
#include "zorb/host_config.h"

namespace zorb::sdl {

// Opens the display for DisplayConfig::Mode::Native; null with a message
// when there is none.
std::unique_ptr<Host> make_native_host(const DisplayConfig& config, std::string& error);

// Gives an SDL window the program's icon (on X11, _NET_WM_ICON); nothing
// when there is none.
void set_window_icon(SDL_Window* window, const Surface* icon);

}  // namespace zorb::sdl
