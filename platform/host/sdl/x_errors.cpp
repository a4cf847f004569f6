/*
 * Records X protocol errors in process-wide flags instead of letting Xlib end the program. While
 * an XErrorTrap lives, an error sets a general flag, and one that names the watched window also
 * marks that window gone; the trap's end puts the previous handler back. The two lookup functions
 * each open and close a connection of their own.
 */
#include "x_errors.h"

#include <atomic>
#include <cstdio>

namespace zorb::sdl {

namespace {

std::atomic<unsigned long> g_watched_window{0};
std::atomic<bool> g_watched_window_gone{false};
std::atomic<bool> g_x_error{false};

int on_x_error(Display*, XErrorEvent* e) {
  g_x_error = true;
  // The watched id is 0 until watch_window() sets one, so an error that names no resource must not
  // count as a match.
  if (e->resourceid != 0 && e->resourceid == g_watched_window) g_watched_window_gone = true;
  return 0;
}

}  // namespace

XErrorTrap::XErrorTrap() : old_(XSetErrorHandler(on_x_error)) {}
XErrorTrap::~XErrorTrap() { XSetErrorHandler(old_); }

void clear_x_error() { g_x_error = false; }
bool x_error_seen() { return g_x_error; }

void watch_window(unsigned long id) {
  g_watched_window = id;
  g_watched_window_gone = false;
}
void mark_watched_window_gone() { g_watched_window_gone = true; }
bool watched_window_gone() { return g_watched_window_gone; }

namespace {
Display* open_x(const std::string& display) { return XOpenDisplay(display.empty() ? nullptr : display.c_str()); }
}  // namespace

bool check_x_window(const std::string& display, unsigned long id, std::string& error) {
  Display* d = open_x(display);
  if (!d) {
    error = "cannot open the X display";
    return false;
  }
  g_x_error = false;
  Status ok;
  {
    XErrorTrap trap;
    XWindowAttributes attr{};
    ok = XGetWindowAttributes(d, id, &attr);
    // Errors can arrive after the call that caused them; the sync brings them in while the trap is
    // still in place.
    XSync(d, False);
  }
  XCloseDisplay(d);
  if (!ok || g_x_error) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "no X window 0x%lx", id);
    error = buf;
    return false;
  }
  return true;
}

unsigned long x_root_window(const std::string& display, std::string& error) {
  Display* d = open_x(display);
  if (!d) {
    error = "cannot open the X display";
    return 0;
  }
  unsigned long root = DefaultRootWindow(d);
  XCloseDisplay(d);
  return root;
}

}  // namespace zorb::sdl
