// Whether a named X display answers, asked of the display itself (XCB,
// Xlib) without any host: the loader says which display it could not open,
// and why, before anything else is made. A Wayland display is asked by the
// Wayland host's module (zorb/wayland_host.h), so that no other run maps
// libwayland-client.
#pragma once

#include <string>
#include <vector>

#include "zorb/gfx.h"
#include "zorb/host_config.h"

namespace zorb {

// Whether the X display that the config names can be opened; when not,
// why, in a few words ("no X server answers"). A config of another driver
// is "not an X display".
bool display_answers(const DisplayConfig& config, std::string& why);

// The monitors of that display, in the order a full-screen host numbers
// them (DisplayConfig::monitor): Xinerama's heads at their places (the
// root window when Xinerama is off).
// False with why when the display cannot be asked.
bool display_monitors(const DisplayConfig& config, std::vector<Rect>& monitors, std::string& why);

// The place in that list of the monitor that holds the middle of the X
// window `xid` (a hack's window, one a monitor); -1 when the window cannot
// be read or lies on no monitor.
int window_monitor(const DisplayConfig& config, unsigned long xid);

}  // namespace zorb
