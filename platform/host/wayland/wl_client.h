// One connection to a Wayland compositor as both Wayland hosts use it: the
// globals we bind, the outputs in the order the compositor announced them
// (with their place, size, scale and power), the seat's keyboard through
// xkbcommon and its pointer, and the wait on the connection's socket.
//
// The wait is the display-host kit's (host::EventLoop): the connection's
// part of it is dispatch(), prepare() and finish() here, which a host's
// WaitSource hands on to: wl_display_prepare_read and wl_display_flush
// before the poll, wl_display_read_events or wl_display_cancel_read after
// it, wl_display_dispatch_pending. A connection that fails (the compositor
// went away, or it ended us for a protocol error) is DisplayLost with the
// display's name; on a connection handed over (WAYLAND_SOCKET, a locker's
// nested compositor) its end is the run's quiet end instead: one Close
// event, and the connection is not looked at again.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "event_loop.h"
#include "keys.h"

struct wl_buffer;
struct wl_compositor;
struct wl_subcompositor;
struct wp_viewporter;
struct wl_cursor_theme;
struct wl_display;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;
struct zwlr_output_power_manager_v1;
struct zwlr_output_power_v1;
struct zxdg_decoration_manager_v1;
struct org_kde_kwin_server_decoration_manager;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace zorb::wl {

struct Output {
  uint32_t name = 0;  // the registry's
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  zwlr_output_power_v1* power = nullptr;
  int x = 0, y = 0;            // in the compositor's layout (logical pixels)
  int width = 0, height = 0;   // logical pixels
  int mode_w = 0, mode_h = 0;  // device pixels
  int scale = 1;               // wl_output's, a fractional scale rounded up
  bool logical = false;        // place and size came from xdg-output
  bool done = false;           // described in full at least once
  bool on = true;              // its power
  unsigned serial = 0;         // announce order: 0 for the first ever seen
};

// What the connection tells the host it serves.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual void outputs_changed() {}
  virtual void power_changed() {}
  virtual void key(int vk, bool down) = 0;
  virtual void keyboard_focus(wl_surface* /*surface*/) {}  // null: none of ours
  // Pointer places in the surface's own (logical) pixels.
  virtual void pointer_enter(wl_surface* surface, double x, double y) = 0;
  virtual void pointer_leave(wl_surface* /*surface*/) {}
  virtual void pointer_motion(double x, double y) = 0;
  // `button` is the kernel's code (BTN_LEFT, ...).
  virtual void pointer_button(uint32_t button, bool down, uint32_t serial) = 0;
};

// A surface's buffer scale: the largest scale of the outputs it is on.
class SurfaceOutputs {
 public:
  void enter(wl_output* o) { on_.push_back(o); }
  void leave(wl_output* o) { std::erase(on_, o); }
  const std::vector<wl_output*>& outputs() const { return on_; }

 private:
  std::vector<wl_output*> on_;
};

class Client {
 public:
  Client() = default;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client();

  // Connects to the display named `name` (WAYLAND_DISPLAY's value; empty:
  // libwayland's default; "WAYLAND_SOCKET=N": the connected socket N handed
  // over) and learns its globals and outputs.
  bool connect(const std::string& name, Listener* listener, std::string& error);
  // The fd of a name "WAYLAND_SOCKET=N", or none.
  static std::optional<int> handed_socket(const std::string& name);
  bool handed() const { return handed_; }
  // What tells this connection from every other to the same compositor:
  // the display's name, or for a handed socket its inode.
  const std::string& connection_id() const { return connection_id_; }
  bool closed() const { return closed_; }

  wl_display* display() const { return display_; }
  wl_compositor* compositor() const { return compositor_; }
  wl_shm* shm() const { return shm_; }
  wl_subcompositor* subcompositor() const { return subcompositor_; }
  wp_viewporter* viewporter() const { return viewporter_; }
  xdg_wm_base* wm_base() const { return wm_base_; }
  zwlr_layer_shell_v1* layer_shell() const { return layer_shell_; }
  zxdg_decoration_manager_v1* decorations() const { return decorations_; }
  org_kde_kwin_server_decoration_manager* kde_decorations() const { return kde_decorations_; }
  wl_seat* seat() const { return seat_; }
  bool has_keyboard() const { return keyboard_ != nullptr; }
  const std::string& name() const { return name_; }

  // The outputs announced and still there, in announce order.
  std::vector<Output*> outputs() const;
  Output* output_of(wl_output* o) const;
  // Whether the compositor says every output is off (never true without
  // the power manager).
  bool all_off() const;
  int scale_of(const SurfaceOutputs& s) const;
  int largest_scale() const;

  // The run's clock, its events and the wait.
  host::EventLoop& loop() { return loop_; }
  uint64_t now_ms() const { return loop_.now_ms(); }
  // The connection's part of a host's WaitSource.
  void dispatch();
  bool prepare(std::vector<pollfd>& fds);
  void finish(const pollfd* fds, size_t n);
  void flush();  // never throws
  // DisplayLost; on a handed connection, the quiet end.
  void lost();
  int end_signal() const { return loop_.end_signal(); }

  // The pointer's image: none (hidden) or the theme's arrow.
  void set_cursor_visible(bool visible);

  // The registry's callbacks.
  static void on_global(void* data, wl_registry* r, uint32_t name, const char* iface, uint32_t version);
  static void on_global_remove(void* data, wl_registry* r, uint32_t name);

 private:
  void add_output(uint32_t name, uint32_t version);
  void describe_output(Output& o);
  void apply_cursor();
  void set_keymap(int fd, uint32_t size);
  friend struct ClientCallbacks;

  Listener* listener_ = nullptr;
  std::string name_;
  std::string connection_id_;
  bool handed_ = false;
  bool closed_ = false;  // a handed connection that ended
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_subcompositor* subcompositor_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  xdg_wm_base* wm_base_ = nullptr;
  zwlr_layer_shell_v1* layer_shell_ = nullptr;
  zxdg_decoration_manager_v1* decorations_ = nullptr;
  org_kde_kwin_server_decoration_manager* kde_decorations_ = nullptr;
  zxdg_output_manager_v1* xdg_outputs_ = nullptr;
  zwlr_output_power_manager_v1* power_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  unsigned next_serial_ = 0;

  Keys keys_;

  uint32_t pointer_serial_ = 0;  // of the last enter
  bool pointer_in_ = false;
  bool cursor_visible_ = true;
  wl_cursor_theme* cursor_theme_ = nullptr;
  wl_surface* cursor_surface_ = nullptr;
  int cursor_hx_ = 0, cursor_hy_ = 0;

  host::EventLoop loop_;
  bool reading_ = false;  // between prepare() and finish()
};

}  // namespace zorb::wl
