// The real display: a host that shows the screen through SDL2 on X11 or
// Wayland, either in a window of its own, full screen, or (X11) inside an
// existing X window handed over by XScreenSaver.
#pragma once

#include <memory>
#include <string>

#include "zorb/host.h"
#include "zorb/host_config.h"

namespace zorb {

// Opens the display and the window the config asks for. Returns null with a
// one-line message in `error` when that cannot be done (no display, no such
// X window, a build without SDL2, ...).
std::unique_ptr<Host> make_sdl_host(const DisplayConfig& config, std::string& error);

}  // namespace zorb
