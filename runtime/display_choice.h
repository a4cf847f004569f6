// Which display a run opens. X11 when an X display is named and opens,
// else Wayland when a Wayland display is named and connects. The displays
// tried are --display-driver's, in its order; without it both, the ones
// that SDL_VIDEODRIVER names first: a desktop that asks SDL programs for
// Wayland gets Wayland here too (its other words, offscreen or dummy, are
// passed over).
// A connection handed over in WAYLAND_SOCKET (a locker that shows the saver
// inside its lock does so, with WAYLAND_DISPLAY and DISPLAY unset) is tried
// first of all, as the display "WAYLAND_SOCKET=N" of the Wayland host.
// Headless only when none of DISPLAY, WAYLAND_DISPLAY and WAYLAND_SOCKET
// names a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zorb/host_config.h"

namespace zorb {

using DisplayDriver = DisplayConfig::Driver;

// "x11", "wayland", or both comma-separated in the order to try them.
bool parse_display_drivers(const std::string& s, std::vector<DisplayDriver>& out);

struct DisplayEnv {
  std::string x11;              // DISPLAY
  std::string wayland;          // WAYLAND_DISPLAY
  std::string sdl_videodriver;  // SDL_VIDEODRIVER
  std::string wayland_socket;   // WAYLAND_SOCKET: a connected socket's fd
  static DisplayEnv from_environment();
};

struct DisplayTry {
  DisplayDriver driver;
  std::string name;
};

struct DisplayPlan {
  bool headless = false;        // no display is named at all
  std::vector<DisplayTry> tries;  // else these, in order; the first that opens is used
  std::string error;            // else why none can be tried
  int error_code = 1;           // 1: nothing to open; 2: options that contradict each other
};

// `drivers` is --display-driver's list (empty when not given); `embedded`:
// the run draws into an X window (XScreenSaver), so only X11 will do.
DisplayPlan plan_display(const DisplayEnv& env, const std::vector<DisplayDriver>& drivers, bool embedded);

// The one line for a run none of whose displays opened: "cannot open
// display :99 (no X server answers)". `why` holds one reason a try.
std::string cannot_open_message(const std::vector<DisplayTry>& tries, const std::vector<std::string>& why);

// The one line after a run that found no display to open and had nothing
// to write: what it did (`ran_ms` of its own clock) and how to get pictures
// of a run of `planned_ms`.
std::string unseen_headless_note(uint64_t ran_ms, uint64_t planned_ms);

}  // namespace zorb
