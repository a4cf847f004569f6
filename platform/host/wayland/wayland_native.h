// The Wayland host's native windows: every top-level window of the program
// a toplevel of its own (menus popups), with our frame.
#pragma once

#include <memory>
#include <string>

#include "zorb/host.h"
#include "zorb/host_config.h"

namespace zorb::wl {

std::unique_ptr<Host> make_native_host(const DisplayConfig& config, std::string& error);

}  // namespace zorb::wl
