// The monitors of an X display, as Xinerama reports them (RandR keeps
// Xinerama's answer current), in Xinerama's order; the root window alone
// when Xinerama is off.
#pragma once

#include <vector>

#include "zorb/gfx.h"

#include <X11/Xlib.h>

namespace zorb::x11 {

std::vector<Rect> heads(Display* d);
// The smallest rectangle holding every head.
Rect bounding_box(const std::vector<Rect>& heads);

}  // namespace zorb::x11
