// Which display host shows a run. On X11 every run (the saver, the
// XScreenSaver modes, the setup window, --window) is the X11 host's, which
// needs nothing beyond Xlib; every run on Wayland is the Wayland host's
// (libwayland-client and xkbcommon), which with its probe is the module
// libzorb-wayland.so, loaded only when a Wayland display is asked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zorb/gfx.h"
#include "zorb/host.h"
#include "zorb/host_config.h"

namespace zorb {

// Whether the display that the config names (its driver and display)
// answers, asked before any host is made; when not, why, in a few words
// ("no X server answers"; for Wayland also a module that cannot be loaded).
bool display_host_answers(const DisplayConfig& config, std::string& why);

// That display's monitors, in the order a full-screen host numbers them
// (DisplayConfig::monitor): X11's Xinerama heads (zorb/display_probe.h),
// Wayland's outputs (zorb/wayland_host.h). False with why when the display
// cannot be asked.
bool display_host_monitors(const DisplayConfig& config, std::vector<Rect>& monitors, std::string& why);

// Opens the host for the display and mode of `config` (its driver and
// display already chosen by the loader). Null with a one-line message when
// it cannot.
std::unique_ptr<Host> open_display_host(const DisplayConfig& config, std::string& error);

}  // namespace zorb
