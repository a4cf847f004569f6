// What the loader asks of a display host. The loader decides everything
// here from the command line and the environment; a host only carries it out.
#pragma once

#include <optional>
#include <string>

#include "zorb/gfx.h"

namespace zorb {

struct DisplayConfig {
  // The kind of display to open, and its name as the environment gives it
  // (DISPLAY or WAYLAND_DISPLAY); the host opens that one or none.
  enum class Driver { X11, Wayland };
  Driver driver = Driver::X11;
  std::string display;

  enum class Mode {
    FullScreen,  // the saver: the whole display, cursor hidden by the program
    Window,      // a window of its own showing the whole screen
    Embedded,    // an existing X window handed over (XScreenSaver)
    Native,      // every top-level window a native window of its own, on a
                 // screen of the display's size (the setup on a desktop);
                 // the host offers NativeWindows
  };
  Mode mode = Mode::Window;
  // The screen's size asked for (--screen); none: the display's (full
  // screen), the window's (embedded), or the host's default window size.
  std::optional<int> width, height;
  int scale = 1;                  // each screen pixel shown as scale x scale
  unsigned long window_id = 0;    // Embedded: the X window; 0: the root window
  const Surface* icon = nullptr;  // the program's icon, for windows of the host's own
  // FullScreen: the one monitor to cover, by its place in the display's
  // list of monitors (Xinerama heads in their order, Wayland outputs in the
  // order the compositor announced them); none: every monitor, as one
  // screen over their bounding box.
  std::optional<int> monitor;
  // FullScreen: whether this run asks for the keyboard. Of the runs of
  // several monitors only the first does and ends them all on a key, so
  // that the keyboard leaves the group only for a surface of someone
  // else's (a locker's): the host ends the run then.
  bool keyboard = true;
  // The run keeps what it shows (a screenshot, a recording): the screen's
  // pixels are needed on the client's side, so a host draws none of it on
  // the server's alone.
  bool keeps_frames = false;
};

}  // namespace zorb
