// The X11 host, written on Xlib with MIT-SHM and XFIXES as XScreenSaver's
// hacks are: full screen over every monitor (/s), inside an X window handed
// over by id or the root window (-window-id, -root), in a window of its own
// (--window, --desktop), or each top-level window of the program an X
// window of its own (the setup window on the desktop).
#pragma once

#include <memory>
#include <string>

#include "zorb/host.h"
#include "zorb/host_config.h"

namespace zorb {

// Opens the display the config names (config.display; the host never
// looks at DISPLAY) and the window or windows the config asks for. Returns null with the reason in `error`, to which the loader
// adds the display's name.
std::unique_ptr<Host> make_x11_host(const DisplayConfig& config, std::string& error);

}  // namespace zorb
