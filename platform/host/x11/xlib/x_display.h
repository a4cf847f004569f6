// Opening the display the loader named, and what every X window of ours
// carries.
#pragma once

#include <string>

#include "zorb/gfx.h"

#include <X11/Xlib.h>

namespace zorb::x11 {

// Opens the display named `name` (never DISPLAY's value: the loader says
// which). Null with the reason in `error` (the loader adds the name).
Display* open_display(const std::string& name, std::string& error);

// The display's name as a user gives it (":1", not ":1.0").
std::string display_name(Display* d);

// WM_CLASS "zorb", "Zorb" and, when there is an icon, _NET_WM_ICON.
void set_class_and_icon(Display* d, ::Window w, const Surface* icon);

}  // namespace zorb::x11
