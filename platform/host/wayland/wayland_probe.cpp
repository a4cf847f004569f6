// Whether a named Wayland display answers, and its outputs: a connection of
// our own, opened and closed again before any host is made, so that the
// loader can say which display it could not open and why. A connection
// handed over (WAYLAND_SOCKET) can be opened once only: it is looked at,
// not used, and its outputs are left to the host, which covers them all.
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <wayland-client.h>

#include "wl_client.h"
#include "zorb/wayland_host.h"

namespace zorb {

namespace {

void quiet_log(const char*, va_list) {}
void stderr_log(const char* format, va_list args) { std::vfprintf(stderr, format, args); }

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

bool wayland_display_answers(const DisplayConfig& config, std::string& why) {
  if (const std::optional<int> fd = wl::Client::handed_socket(config.display)) {
    struct stat st;
    if (fstat(*fd, &st) == 0 && S_ISSOCK(st.st_mode)) return true;
    why = "it is no connected socket";
    return false;
  }
  const char* name = config.display.empty() ? nullptr : config.display.c_str();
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

bool wayland_display_monitors(const DisplayConfig& config, std::vector<Rect>& monitors, std::string& why) {
  monitors.clear();
  if (wl::Client::handed_socket(config.display)) {
    why = "a connection handed over is not opened twice";
    return false;
  }
  return wayland_monitors(config.display.empty() ? nullptr : config.display.c_str(), monitors, why);
}

}  // namespace zorb
