// Whether a named display answers, asked of the display itself (Xlib, or
// libwayland-client) without any host: the loader says which display it
// could not open, and why, before anything else is made.
#pragma once

#include <string>

#include "zorb/host_config.h"

namespace zorb {

// Whether the display that the config names (its driver and display) can be
// opened; when not, why, in a few words ("no X server answers").
bool display_answers(const DisplayConfig& config, std::string& why);

}  // namespace zorb
