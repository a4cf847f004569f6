// Which display host shows a run. On X11 every run (the saver, the
// XScreenSaver modes, the setup window, --window) is the X11 host's, which
// needs nothing beyond Xlib; every run on Wayland is the Wayland host's
// (libwayland-client and xkbcommon).
#pragma once

#include <memory>
#include <string>

#include "zorb/host.h"
#include "zorb/host_config.h"

namespace zorb {

// Opens the host for the display and mode of `config` (its driver and
// display already chosen by the loader). Null with a one-line message when
// it cannot.
std::unique_ptr<Host> open_display_host(const DisplayConfig& config, std::string& error);

}  // namespace zorb
