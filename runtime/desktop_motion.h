// Whether the desktop asks for reduced motion, as Linux desktops publish
// it: the settings portal's org.freedesktop.appearance reduced-motion (1
// reduce, 0 no preference), where a portal runs on the session bus; else
// GNOME's keys (org.gnome.desktop.a11y.interface's motion key where the
// schema has one, org.gnome.desktop.interface enable-animations false),
// read with the gsettings tool; else KDE's AnimationDurationFactor=0 in
// kdeglobals.
//
// Nothing here links a library: the one portal call is written on the
// session bus's socket by hand (no D-Bus library maps into the saver),
// and gsettings runs as a child process. Every part is bounded by one
// short deadline; a desktop that does not answer in time asks nothing.
#pragma once

#include <optional>
#include <string>

#include "options.h"
#include "saver_settings.h"

namespace zorb {

struct MotionWish {
  bool reduce = false;
  std::string source;  // what asked, for the log ("the settings portal")
};

// The desktop's wish, read within `budget_ms` (the portal within 100 ms of
// it, gsettings running meanwhile). Reads the portal and GNOME's
// keys only when there is a session bus (DBUS_SESSION_BUS_ADDRESS, else
// $XDG_RUNTIME_DIR/bus): a desktop session always has one.
MotionWish desktop_motion(int budget_ms = 250);

// What a saver run shows in place of `chosen` under --motion `motion`:
// Still, every `chosen`'s interval but at least 20 seconds, in place of
// Floating or Expanding, when the desktop asks for reduced motion (a
// headless run, which no one watches, asks the desktop nothing) or
// --motion reduced does; nothing when `chosen` stands. `why` says who asked.
std::optional<IniSettings> reduced_motion_settings(RunOptions::Motion motion, bool headless,
                                                   const IniSettings& chosen, std::string& why);

// The parts, for the tests. Each is nothing when that source says nothing.
// `address`: a D-Bus address ("unix:path=...;unix:abstract=...").
std::optional<bool> portal_reduced_motion(const std::string& address, int timeout_ms);
// The text of a kdeglobals file: whether [KDE] AnimationDurationFactor is 0.
std::optional<bool> kde_reduced_motion_text(const std::string& text);
// The session bus's address, or an empty one.
std::string session_bus_address();

}  // namespace zorb
