// Whether a named display answers: a connection of our own, opened and
// closed again, so that the loader can say which display it could not open
// and why before anything else is made.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zorb/display_probe.h"

#include <X11/Xlib.h>
#include <wayland-client.h>

namespace zorb {

namespace {

void quiet_log(const char*, va_list) {}
void stderr_log(const char* format, va_list args) { std::vfprintf(stderr, format, args); }

}  // namespace

bool display_answers(const DisplayConfig& config, std::string& why) {
  const char* name = config.display.empty() ? nullptr : config.display.c_str();
  if (config.driver == DisplayConfig::Driver::X11) {
    Display* d = XOpenDisplay(name);
    if (!d) {
      why = "no X server answers";
      return false;
    }
    XCloseDisplay(d);
    return true;
  }
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (name && name[0] != '/' && !(runtime_dir && *runtime_dir)) {
    why = "XDG_RUNTIME_DIR is unset";
    return false;
  }
  // libwayland would print its own line about a failed connection.
  wl_log_set_handler_client(quiet_log);
  errno = 0;
  wl_display* d = wl_display_connect(name);
  wl_log_set_handler_client(stderr_log);
  if (!d) {
    why = "no Wayland compositor answers";
    if (errno != 0 && errno != ENOENT && errno != ECONNREFUSED) why += std::string(": ") + std::strerror(errno);
    return false;
  }
  wl_display_disconnect(d);
  return true;
}

}  // namespace zorb
