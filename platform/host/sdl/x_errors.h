// X errors. Xlib's default handler ends the process on any protocol error;
// an embedded window can vanish under us at any time (XScreenSaver destroys
// it), so errors are recorded instead, and an error about the window we
// draw into marks it gone.
#pragma once

#include <string>

#include <X11/Xlib.h>

namespace zorb::sdl {

// Installs the recording handler for the life of the object.
class XErrorTrap {
 public:
  XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  ~XErrorTrap();

 private:
  XErrorHandler old_ = nullptr;
};

// Whether an X error came since the last clear_x_error().
void clear_x_error();
bool x_error_seen();

// The window whose errors (or DestroyNotify) mean the end of the run.
void watch_window(unsigned long id);
void mark_watched_window_gone();
bool watched_window_gone();

// Looks the window up on a connection of our own, so that a bad id is a
// clean error rather than an X error inside SDL.
// `display` is the display's name (empty: DISPLAY's).
bool check_x_window(const std::string& display, unsigned long id, std::string& error);
// The default root window of the display, or 0 with a message.
unsigned long x_root_window(const std::string& display, std::string& error);

}  // namespace zorb::sdl
