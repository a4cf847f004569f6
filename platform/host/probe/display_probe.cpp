// Whether a named display answers: a connection of our own (XCB for X11,
// libwayland-client for Wayland), opened and closed again, so that the
// loader can say which display it could not open and why before anything
// else is made.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "x_display.h"
#include "x_heads.h"
#include "zorb/display_probe.h"

#include <wayland-client.h>
#include <xcb/xcb.h>

namespace zorb {

namespace {

void quiet_log(const char*, va_list) {}
void stderr_log(const char* format, va_list args) { std::vfprintf(stderr, format, args); }

// What a server that turned the connection down said, as one line.
std::string one_line(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    else if (u < 0x20 || u == 0x7f) c = '?';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.size() > 200) out = out.substr(0, 200) + "...";
  return out;
}

// Whether an X server answers and lets us in, asked through XCB. When the
// server refuses the connection, libxcb writes the server's reason on
// standard error itself (Xlib, which connects through it, too); that text
// is caught in a pipe for the length of the connect and becomes the
// reason. The reason is a few hundred bytes at most, well within a pipe.
bool x_server_answers(const char* name, std::string& why) {
  int fds[2] = {-1, -1};
  int saved = -1;
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    std::fflush(stderr);
    saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved < 0 || ::dup2(fds[1], STDERR_FILENO) < 0) {
      if (saved >= 0) ::close(saved);
      saved = -1;
    }
    ::close(fds[1]);
  }
  int screen = 0;
  xcb_connection_t* c = xcb_connect(name, &screen);
  const int error = xcb_connection_has_error(c);
  xcb_disconnect(c);
  std::string said;
  if (saved >= 0) {
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) said.append(buf, size_t(n));
  }
  if (fds[0] >= 0) ::close(fds[0]);
  if (!error) {
    // Whatever else was written meanwhile is not ours to swallow.
    if (!said.empty()) std::fwrite(said.data(), 1, said.size(), stderr);
    return true;
  }
  said = one_line(said);
  switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR:
      why = "not a display name";
      break;
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      why = "the X server has no such screen";
      break;
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      why = "out of memory";
      break;
    default:
      why = said.empty() ? "no X server answers" : "the X server refused the connection: " + said;
      break;
  }
  return false;
}

// The X11 hosts' own list of heads, in their order.
bool x11_monitors(const char* name, std::vector<Rect>& out, std::string& why) {
  Display* d = x11::open_display(name ? name : "", why);
  if (!d) return false;
  out = x11::heads(d);
  XCloseDisplay(d);
  return true;
}

// One wl_output as its events describe it.
struct Output {
  wl_output* proxy = nullptr;
  int32_t width = 0, height = 0, scale = 1;
};

void on_geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                 const char*, int32_t) {}
void on_mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto* o = static_cast<Output*>(data);
  if (flags & WL_OUTPUT_MODE_CURRENT) {
    o->width = width;
    o->height = height;
  }
}
void on_done(void*, wl_output*) {}
void on_scale(void* data, wl_output*, int32_t factor) {
  if (factor > 0) static_cast<Output*>(data)->scale = factor;
}
const wl_output_listener kOutputListener = {on_geometry, on_mode, on_done, on_scale, nullptr, nullptr};

void on_global(void* data, wl_registry* registry, uint32_t id, const char* interface, uint32_t version) {
  if (std::strcmp(interface, wl_output_interface.name) != 0) return;
  auto* outputs = static_cast<std::vector<std::unique_ptr<Output>>*>(data);
  auto o = std::make_unique<Output>();
  o->proxy = static_cast<wl_output*>(
      wl_registry_bind(registry, id, &wl_output_interface, version < 2 ? version : 2));
  wl_output_add_listener(o->proxy, &kOutputListener, o.get());
  outputs->push_back(std::move(o));
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

bool wayland_monitors(const char* name, std::vector<Rect>& out, std::string& why) {
  wl_log_set_handler_client(quiet_log);
  wl_display* d = wl_display_connect(name);
  wl_log_set_handler_client(stderr_log);
  if (!d) {
    why = "no Wayland compositor answers";
    return false;
  }
  std::vector<std::unique_ptr<Output>> outputs;
  wl_registry* registry = wl_display_get_registry(d);
  wl_registry_add_listener(registry, &kRegistryListener, &outputs);
  // The first round trip announces the outputs, the second their state.
  const bool ok = wl_display_roundtrip(d) >= 0 && wl_display_roundtrip(d) >= 0;
  for (const auto& o : outputs) {
    // The output's size in the compositor's space; its place stays
    // unknown (compositors send 0,0 in wl_output.geometry).
    if (o->width > 0 && o->height > 0) out.push_back(Rect::xywh(0, 0, o->width / o->scale, o->height / o->scale));
    wl_output_destroy(o->proxy);
  }
  wl_registry_destroy(registry);
  wl_display_disconnect(d);
  if (!ok) why = "the Wayland compositor went away";
  return ok;
}

}  // namespace

bool display_answers(const DisplayConfig& config, std::string& why) {
  const char* name = config.display.empty() ? nullptr : config.display.c_str();
  if (config.driver == DisplayConfig::Driver::X11) {
    return x_server_answers(name, why);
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

bool display_monitors(const DisplayConfig& config, std::vector<Rect>& monitors, std::string& why) {
  monitors.clear();
  const char* name = config.display.empty() ? nullptr : config.display.c_str();
  return config.driver == DisplayConfig::Driver::X11 ? x11_monitors(name, monitors, why)
                                                     : wayland_monitors(name, monitors, why);
}

}  // namespace zorb
