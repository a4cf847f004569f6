// Whether a named display answers, asked of the display itself (Xlib, or
// libwayland-client) without any host: the loader says which display it
// could not open, and why, before anything else is made.
#pragma once

#include <string>
#include <vector>

#include "zorb/gfx.h"
#include "zorb/host_config.h"

namespace zorb {

// Whether the display that the config names (its driver and display) can be
// opened; when not, why, in a few words ("no X server answers").
bool display_answers(const DisplayConfig& config, std::string& why);

// The monitors of that display, in the order a full-screen host numbers
// them (DisplayConfig::monitor): on X11 Xinerama's heads at their places
// (the root window when Xinerama is off); on Wayland the outputs in the
// order the compositor announced them, with their sizes, each at 0,0 (the
// core protocol tells no output's place).
// False with why when the display cannot be asked.
bool display_monitors(const DisplayConfig& config, std::vector<Rect>& monitors, std::string& why);

}  // namespace zorb
