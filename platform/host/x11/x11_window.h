// The X11 host's own windows: the visual they take and how they are made.
#pragma once

#include <string>

#include "zorb/gfx.h"

#include <X11/Xlib.h>

namespace zorb::x11 {

struct WindowVisual {
  Visual* visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;  // made for a visual not the default, else 0
};

// The default visual when it shows our pixels as they are, else a 24-bit
// true-colour one with a colormap of its own.
bool choose_visual(Display* d, WindowVisual& out, std::string& error);

// A window of ours at `at` on the root window, black, named "Zorb" with the
// program's class and icon (so that task switchers show it as every other
// window of ours), taking keys, buttons, motion, exposure and structure
// events: over everything (override-redirect: the full-screen saver), or
// the window manager's to place, of a size it keeps. 0 when it cannot be made.
::Window make_window(Display* d, const WindowVisual& v, const Rect& at, const Surface* icon,
                     bool over_all);

// Host::target_name for a run on `d`: "x11-DISPLAY-screen" full
// screen, "x11-DISPLAY-0xID" in the window `embedded_in`.
std::string target_name(Display* d, ::Window embedded_in);

// A cursor that shows nothing, for `w`'s screen.
::Cursor empty_cursor(Display* d, ::Window w);

}  // namespace zorb::x11
