// The Wayland host's module (libzorb-wayland.so): the host and its probe
// with libwayland-client, libwayland-cursor and xkbcommon, loaded only by a
// run that asks a Wayland display, so that runs on X11 or headless map none
// of them. Its one entry point, zorb_wayland_module, gives this table; its
// zorb_module_key is checked first (module_loader.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zorb/gfx.h"
#include "zorb/host.h"
#include "zorb/host_config.h"

namespace zorb {

struct WaylandModule {
  bool (*display_answers)(const DisplayConfig& config, std::string& why);
  bool (*display_monitors)(const DisplayConfig& config, std::vector<Rect>& monitors, std::string& why);
  std::unique_ptr<Host> (*make_host)(const DisplayConfig& config, std::string& error);
};

}  // namespace zorb

extern "C" {
using ZorbWaylandModuleFn = const zorb::WaylandModule* (*)();
}
