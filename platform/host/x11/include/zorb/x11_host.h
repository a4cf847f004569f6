// The saver's own X11 host, written on Xlib with MIT-SHM and XFIXES as
// XScreenSaver's hacks are: full screen over every monitor (/s), or inside
// an X window handed over by id or the root window (-window-id, -root).
// Windows of our own for the setup window are the SDL host's.
#pragma once

#include <memory>
#include <string>

#include "zorb/host.h"
#include "zorb/host_config.h"

namespace zorb {

// Why make_x11_host gave no host.
enum class X11HostFailure {
  Opened,     // no failure
  NoDisplay,  // the display named by DISPLAY cannot be opened
  Other,      // no such window, a visual we cannot draw on, ...
};

// Opens DISPLAY and the window the config asks for (FullScreen or
// Embedded; Window mode is not this host's). Returns null with a one-line
// message in `error`: for a display that cannot be opened it reads
// "cannot open display NAME (why)".
std::unique_ptr<Host> make_x11_host(const DisplayConfig& config, std::string& error,
                                    X11HostFailure* failure = nullptr);

}  // namespace zorb
