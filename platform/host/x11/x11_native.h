// The X11 host of the native-window mode: each top-level window of the
// program an X window of its own (see NativeWindows in zorb/host.h).
#pragma once

#include <memory>
#include <string>

#include "zorb/host.h"
#include "zorb/host_config.h"

namespace zorb::x11 {

// Opens the display for DisplayConfig::Mode::Native; null with the reason
// when it cannot.
std::unique_ptr<Host> make_native_host(const DisplayConfig& config, std::string& error);

}  // namespace zorb::x11
