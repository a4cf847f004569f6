// Which display host shows a run. On X11 every run (the saver, the
// XScreenSaver modes, the setup window, --window) is the X11 host's, which
// needs nothing beyond Xlib; every run on Wayland is the Wayland host's
// (libwayland-client and xkbcommon). The SDL host, a module loaded only
// then, shows a run only when it is forced.
#pragma once

#include <memory>
#include <string>

#include "zorb/host.h"
#include "zorb/host_config.h"

namespace zorb {

enum class HostKind { X11, Sdl };

// The choice on X11 alone, from the mode and the environment's values (null when
// unset): DISPLAY, SDL_VIDEODRIVER, and ZORB_DISPLAY_HOST ("x11" or "sdl"),
// which forces one host (the tests run both hosts through it).
HostKind choose_display_host(DisplayConfig::Mode mode, const char* display, const char* sdl_driver,
                             const char* forced);

// Opens the host chosen for the display and mode of `config` (its driver and
// display already chosen by the loader). Null with a one-line message when
// it cannot.
std::unique_ptr<Host> open_display_host(const DisplayConfig& config, std::string& error);

}  // namespace zorb
