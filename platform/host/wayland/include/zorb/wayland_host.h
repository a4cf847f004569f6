// The Wayland host, on libwayland-client and xkbcommon: the saver as one
// layer-shell surface an output on the overlay layer (a full-screen
// toplevel an output where the compositor has no layer shell), the saver
// in a window of its own (--window), and the setup's top-level windows as
// toplevels of their own with our frame (DisplayConfig::Mode::Native).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zorb/gfx.h"
#include "zorb/host.h"
#include "zorb/host_config.h"

namespace zorb {

// Connects to the Wayland display the config names (FullScreen, Window or
// Native; Embedded is X11's). Returns null with a one-line message in
// `error` when it cannot.
std::unique_ptr<Host> make_wayland_host(const DisplayConfig& config, std::string& error);

// Whether the Wayland display the config names answers, asked on a
// connection of its own before any host is made; when not, why, in a few
// words ("no Wayland compositor answers").
bool wayland_display_answers(const DisplayConfig& config, std::string& why);

// Its outputs in the order the compositor announced them, with their sizes,
// each at 0,0 (the core protocol tells no output's place), as the host
// numbers them for DisplayConfig::monitor. False with why when the display
// cannot be asked.
bool wayland_display_monitors(const DisplayConfig& config, std::vector<Rect>& monitors, std::string& why);

}  // namespace zorb
