// The Wayland host, on libwayland-client and xkbcommon: the saver as one
// layer-shell surface an output on the overlay layer (a full-screen
// toplevel an output where the compositor has no layer shell), the saver
// in a window of its own (--window), and the setup's top-level windows as
// toplevels of their own with our frame (DisplayConfig::Mode::Native).
#pragma once

#include <memory>
#include <string>

#include "zorb/host.h"
#include "zorb/host_config.h"

namespace zorb {

// Connects to the Wayland display the config names (FullScreen, Window or
// Native; Embedded is X11's). Returns null with a one-line message in
// `error` when it cannot.
std::unique_ptr<Host> make_wayland_host(const DisplayConfig& config, std::string& error);

}  // namespace zorb
