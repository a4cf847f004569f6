// The native-window mode of the Wayland host: the screen is the first
// output's size, and every top-level window of the program is a toplevel of
// exactly its size (a menu: a popup at its place on its owner), drawn with
// our own frame, which is asked for as the client's (through KDE's
// server-decoration protocol or xdg-decoration, where the compositor offers
// one), so that no second title bar is drawn. A
// press on the caption or the sizing border is handed to the compositor as
// xdg_toplevel.move or .resize with the press's serial. A Wayland client
// never learns where its windows are: the platform's places stand, and a
// size the compositor gives is reported as WindowMoved at the same place.
//
// The wait is the display-host kit's, on the connection's socket. Each
// window keeps its pixels (which the platform draws in place), from which
// its buffers (each program pixel N x N device pixels on an output of
// scale N) are brought up to date.

#include "wayland_native.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include "frame_hit.h"
#include "shm_buffers.h"
#include "wl_client.h"
#include "server-decoration-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace zorb::wl {

namespace {

class NativeHost;

struct Window {
  NativeHost* host = nullptr;
  unsigned id = 0;
  Rect rect;  // on the screen, as the platform has it
  NativeWindows::Frame frame;
  std::string title;
  unsigned owner = 0;
  wl_surface* surface = nullptr;
  xdg_surface* xsurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  xdg_popup* popup = nullptr;
  zxdg_toplevel_decoration_v1* decoration = nullptr;
  org_kde_kwin_server_decoration* kde_decoration = nullptr;
  SurfaceOutputs on;
  int scale = 1;
  bool configured = false;
  // Sizable, but held at its size until it is on the screen: a compositor
  // that tiles windows (sway) floats one whose size is fixed when it is
  // mapped, as it floats dialogs, so that it keeps its own frame alone.
  bool sizable_once_mapped = false;
  int asked_w = 0, asked_h = 0;  // the compositor's size from its last configure
  Surface pixels;                 // the window's pixels as last presented
  Region unsent;                  // changed while every buffer was on the screen
  BufferSet buffers;
  std::vector<Pixel> row;
};

class NativeHost final : public Host, public NativeWindows, public Listener, private host::WaitSource {
 public:
  ~NativeHost() override {
    while (!windows_.empty()) window_destroyed(windows_.begin()->first);
  }
  bool open(const DisplayConfig& config, std::string& error);

  // Host
  int screen_width() const override { return screen_w_; }
  int screen_height() const override { return screen_h_; }
  uint64_t now_ms() override { return client_.now_ms(); }
  int64_t calendar_time() override { return host::EventLoop::calendar_time(); }
  bool wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) override;
  bool poll_event(InputEvent& ev) override;
  void present(const Surface&, const Region&) override {}  // the screen itself is never shown
  void set_cursor_visible(bool visible) override { client_.set_cursor_visible(visible); }
  int cursor_x() const override { return mouse_x_; }
  int cursor_y() const override { return mouse_y_; }
  std::string target_name() const override { return "wayland-" + client_.name(); }
  int end_signal() const override { return client_.end_signal(); }
  NativeWindows* native_windows() override { return this; }

  // NativeWindows
  void window_shown(unsigned id, const Rect& r, const std::string& title, unsigned owner,
                    const Frame& frame) override;
  void window_hidden(unsigned id) override;
  void window_moved(unsigned id, const Rect& r) override;
  void window_activated(unsigned) override {}  // the compositor gives the focus
  void window_destroyed(unsigned id) override;
  void window_retitled(unsigned id, const std::string& title) override;
  void present_window(unsigned id, const Surface& pixels, const Region& dirty) override;
  Surface* window_pixels(unsigned id, int width, int height) override;

  // Listener
  void key(int vk, bool down) override;
  void keyboard_focus(wl_surface* s) override;
  void pointer_enter(wl_surface* s, double x, double y) override;
  void pointer_leave(wl_surface* s) override;
  void pointer_motion(double x, double y) override;
  void pointer_button(uint32_t button, bool down, uint32_t serial) override;

  void configured(Window& w);
  void close_asked(Window& w);
  void scale_changed(Window& w);

 private:
  Window* find(unsigned id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.get();
  }
  Window* of_surface(wl_surface* s);
  void make_role(Window& w);
  void drop_role(Window& w);
  void paint(Window& w, const Region& dirty);
  // host::WaitSource
  void dispatch() override {
    client_.dispatch();
    after_dispatch();
  }
  bool prepare(std::vector<pollfd>& fds) override { return client_.prepare(fds); }
  void finish(const pollfd* fds, size_t n) override {
    client_.finish(fds, n);
    after_dispatch();
  }
  void after_dispatch();
  void push(const InputEvent& ev) { client_.loop().push(ev); }

  Client client_;
  int screen_w_ = 0, screen_h_ = 0;
  std::map<unsigned, std::unique_ptr<Window>> windows_;
  Window* pointer_window_ = nullptr;
  int pointer_wx_ = 0, pointer_wy_ = 0;  // in the window
  int mouse_x_ = 0, mouse_y_ = 0;
  bool focus_lost_ = false;
};

// ---------------------------------------------------------------------------
// Protocol callbacks

void xsurface_configure(void* data, xdg_surface* s, uint32_t serial) {
  auto* w = static_cast<Window*>(data);
  xdg_surface_ack_configure(s, serial);
  w->host->configured(*w);
}
const xdg_surface_listener kXdgSurface = {xsurface_configure};

void toplevel_configure(void* data, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
  auto* win = static_cast<Window*>(data);
  win->asked_w = w;
  win->asked_h = h;
}
void toplevel_close(void* data, xdg_toplevel*) {
  auto* w = static_cast<Window*>(data);
  w->host->close_asked(*w);
}
void toplevel_bounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void toplevel_caps(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevel = {toplevel_configure, toplevel_close, toplevel_bounds, toplevel_caps};

void popup_configure(void*, xdg_popup*, int32_t, int32_t, int32_t, int32_t) {}
void popup_done(void*, xdg_popup*) {}
void popup_repositioned(void*, xdg_popup*, uint32_t) {}
const xdg_popup_listener kPopup = {popup_configure, popup_done, popup_repositioned};

void decoration_configure(void*, zxdg_toplevel_decoration_v1*, uint32_t) {}
const zxdg_toplevel_decoration_v1_listener kDecoration = {decoration_configure};

void surface_enter(void* data, wl_surface*, wl_output* o) {
  auto* w = static_cast<Window*>(data);
  w->on.enter(o);
  w->host->scale_changed(*w);
}
void surface_leave(void* data, wl_surface*, wl_output* o) {
  auto* w = static_cast<Window*>(data);
  w->on.leave(o);
  w->host->scale_changed(*w);
}
const wl_surface_listener kSurface = {surface_enter, surface_leave};

// ---------------------------------------------------------------------------

bool NativeHost::open(const DisplayConfig& config, std::string& error) {
  if (!client_.connect(config.display, this, error)) return false;
  if (!client_.wm_base()) {
    error = "the Wayland display " + client_.name() + " offers no xdg-shell for windows";
    return false;
  }
  const std::vector<Output*> outs = client_.outputs();
  if (outs.empty()) {
    error = "the Wayland display " + client_.name() + " has no outputs";
    return false;
  }
  screen_w_ = outs.front()->width;
  screen_h_ = outs.front()->height;
  return true;
}

Window* NativeHost::of_surface(wl_surface* s) {
  for (auto& [id, w] : windows_)
    if (w->surface == s) return w.get();
  return nullptr;
}

void NativeHost::make_role(Window& w) {
  w.surface = wl_compositor_create_surface(client_.compositor());
  wl_surface_add_listener(w.surface, &kSurface, &w);
  w.scale = client_.largest_scale();
  wl_surface_set_buffer_scale(w.surface, w.scale);
  w.xsurface = xdg_wm_base_get_xdg_surface(client_.wm_base(), w.surface);
  xdg_surface_add_listener(w.xsurface, &kXdgSurface, &w);
  Window* owner = find(w.owner);
  const int width = std::max(1, w.rect.width()), height = std::max(1, w.rect.height());
  if (w.frame.popup && owner && owner->xsurface) {
    xdg_positioner* pos = xdg_wm_base_create_positioner(client_.wm_base());
    xdg_positioner_set_size(pos, width, height);
    xdg_positioner_set_anchor_rect(pos, w.rect.left - owner->rect.left, w.rect.top - owner->rect.top, 1, 1);
    xdg_positioner_set_anchor(pos, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(pos, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_constraint_adjustment(pos, XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                      XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y);
    w.popup = xdg_surface_get_popup(w.xsurface, owner->xsurface, pos);
    xdg_positioner_destroy(pos);
    xdg_popup_add_listener(w.popup, &kPopup, &w);
  } else {
    w.toplevel = xdg_surface_get_toplevel(w.xsurface);
    xdg_toplevel_add_listener(w.toplevel, &kToplevel, &w);
    xdg_toplevel_set_title(w.toplevel, w.title.c_str());
    xdg_toplevel_set_app_id(w.toplevel, "zorb");
    if (owner && owner->toplevel) xdg_toplevel_set_parent(w.toplevel, owner->toplevel);
    if (w.frame.border > 0) {
      xdg_toplevel_set_min_size(w.toplevel, width, height);
      xdg_toplevel_set_max_size(w.toplevel, width, height);
      w.sizable_once_mapped = true;
    } else {
      // Not sizable: the compositor keeps it at its size (and floats it).
      xdg_toplevel_set_min_size(w.toplevel, width, height);
      xdg_toplevel_set_max_size(w.toplevel, width, height);
    }
    // Our frame is the window's own: asked for as the client's through
    // xdg-decoration, or KDE's server-decoration where only that is
    // offered. (sway draws no frame of its own around a floating window
    // that asks so; a tiled one keeps the borders of its tiling.)
    if (client_.decorations()) {
      w.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(client_.decorations(), w.toplevel);
      zxdg_toplevel_decoration_v1_add_listener(w.decoration, &kDecoration, &w);
      zxdg_toplevel_decoration_v1_set_mode(w.decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
    } else if (client_.kde_decorations()) {
      w.kde_decoration = org_kde_kwin_server_decoration_manager_create(client_.kde_decorations(), w.surface);
      org_kde_kwin_server_decoration_request_mode(w.kde_decoration,
                                                  ORG_KDE_KWIN_SERVER_DECORATION_MODE_CLIENT);
    }
    xdg_surface_set_window_geometry(w.xsurface, 0, 0, width, height);
  }
  w.configured = false;
  wl_surface_commit(w.surface);
}

void NativeHost::drop_role(Window& w) {
  if (pointer_window_ == &w) pointer_window_ = nullptr;
  w.buffers.reset(client_.shm(), 0, 0);
  if (w.decoration) zxdg_toplevel_decoration_v1_destroy(w.decoration);
  if (w.kde_decoration) org_kde_kwin_server_decoration_release(w.kde_decoration);
  if (w.popup) xdg_popup_destroy(w.popup);
  if (w.toplevel) xdg_toplevel_destroy(w.toplevel);
  if (w.xsurface) xdg_surface_destroy(w.xsurface);
  if (w.surface) wl_surface_destroy(w.surface);
  w.decoration = nullptr;
  w.kde_decoration = nullptr;
  w.popup = nullptr;
  w.toplevel = nullptr;
  w.xsurface = nullptr;
  w.surface = nullptr;
  w.configured = false;
  w.on = SurfaceOutputs();
}

void NativeHost::window_shown(unsigned id, const Rect& r, const std::string& title, unsigned owner,
                              const Frame& frame) {
  Window* w = find(id);
  if (!w) {
    auto made = std::make_unique<Window>();
    made->host = this;
    made->id = id;
    made->rect = r;
    made->title = title;
    made->owner = owner;
    made->frame = frame;
    made->pixels = Surface(std::max(1, r.width()), std::max(1, r.height()));
    w = made.get();
    windows_[id] = std::move(made);
  }
  if (w->surface) return;
  make_role(*w);
  client_.flush();
}

void NativeHost::window_hidden(unsigned id) {
  if (Window* w = find(id); w && w->surface) {
    drop_role(*w);
    client_.flush();
  }
}

void NativeHost::window_moved(unsigned id, const Rect& r) {
  Window* w = find(id);
  if (!w) return;
  w->rect = r;
  if (w->toplevel && w->xsurface)
    xdg_surface_set_window_geometry(w->xsurface, 0, 0, std::max(1, r.width()), std::max(1, r.height()));
}

void NativeHost::window_retitled(unsigned id, const std::string& title) {
  Window* w = find(id);
  if (!w) return;
  w->title = title;
  if (w->toplevel) xdg_toplevel_set_title(w->toplevel, title.c_str());
}

void NativeHost::window_destroyed(unsigned id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  drop_role(*it->second);
  windows_.erase(it);
  client_.flush();
}

void NativeHost::present_window(unsigned id, const Surface& pixels, const Region& dirty) {
  Window* w = find(id);
  if (!w) return;
  Region d = dirty;
  if (w->pixels.row(0) == pixels.row(0)) {
    // Drawn in place (window_pixels): the window's pixels already.
  } else if (w->pixels.width != pixels.width || w->pixels.height != pixels.height) {
    w->pixels = pixels;  // a new size: all of it
    d = Region(pixels.bounds());
  } else {
    for (const Rect& r0 : dirty.rects()) {
      const Rect r = r0.intersect(pixels.bounds());
      for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(w->pixels.row(y) + r.left, pixels.row(y) + r.left, size_t(r.width()) * sizeof(Pixel));
    }
  }
  paint(*w, d);
  client_.flush();
}

// The window's pixels, for the platform to draw in place: kept once, here,
// from where the buffers are brought up to date.
Surface* NativeHost::window_pixels(unsigned id, int width, int height) {
  Window* w = find(id);
  if (!w || width <= 0 || height <= 0) return nullptr;
  if (w->pixels.width != width || w->pixels.height != height) w->pixels = Surface(width, height);
  return &w->pixels;
}

// Brings a released buffer up to date (N x N device pixels a pixel) and
// commits it with the changed rectangles as damage.
void NativeHost::paint(Window& w, const Region& dirty) {
  if (!w.surface || !w.configured) return;
  const int n = std::max(1, w.scale);
  const int dw = w.pixels.width * n, dh = w.pixels.height * n;
  if (w.buffers.width() != dw || w.buffers.height() != dh) w.buffers.reset(client_.shm(), dw, dh);
  ShmBuffer* b = w.buffers.acquire();
  if (!b) {
    // Every buffer still on the screen: sent once the compositor gives one back.
    w.unsent.add(dirty);
    if (w.unsent.rects().size() > 32) w.unsent = Region(w.unsent.bounds());
    return;
  }
  Region todo = dirty;
  if (b->all_stale) todo = Region(w.pixels.bounds());
  else todo.add(b->stale);
  todo.intersect(w.pixels.bounds());
  Surface target = Surface::over(b->pixels, b->width, b->height, b->stride);
  for (const Rect& r : todo.rects()) {
    for (int y = r.top; y < r.bottom; ++y) {
      const Pixel* src = w.pixels.row(y) + r.left;
      if (n == 1) {
        std::memcpy(target.row(y) + r.left, src, size_t(r.width()) * sizeof(Pixel));
        continue;
      }
      Pixel* out = target.row(y * n) + r.left * n;
      for (int x = 0; x < r.width(); ++x)
        for (int k = 0; k < n; ++k) out[x * n + k] = src[x];
      for (int k = 1; k < n; ++k)
        std::memcpy(target.row(y * n + k) + r.left * n, out, size_t(r.width() * n) * sizeof(Pixel));
    }
  }
  const bool all = b->all_stale;
  b->stale.clear();
  b->all_stale = false;
  w.buffers.changed(dirty, b);
  wl_surface_set_buffer_scale(w.surface, n);
  wl_surface_attach(w.surface, b->buffer, 0, 0);
  if (all) {
    wl_surface_damage_buffer(w.surface, 0, 0, INT_MAX, INT_MAX);
  } else {
    for (const Rect& r : todo.rects())
      wl_surface_damage_buffer(w.surface, r.left * n, r.top * n, r.width() * n, r.height() * n);
  }
  wl_surface_commit(w.surface);
  b->busy = true;
}

void NativeHost::configured(Window& w) {
  const bool first = !w.configured;
  w.configured = true;
  if (w.toplevel && w.asked_w > 0 && w.asked_h > 0 &&
      (w.asked_w != w.rect.width() || w.asked_h != w.rect.height())) {
    // The compositor's size is the window's; the platform draws it anew.
    w.rect = Rect::xywh(w.rect.left, w.rect.top, w.asked_w, w.asked_h);
    xdg_surface_set_window_geometry(w.xsurface, 0, 0, w.asked_w, w.asked_h);
    InputEvent ev;
    ev.kind = InputEvent::Kind::WindowMoved;
    ev.window = w.id;
    ev.x = w.rect.left;
    ev.y = w.rect.top;
    ev.width = w.asked_w;
    ev.height = w.asked_h;
    push(ev);
  }
  if (first) paint(w, Region(w.pixels.bounds()));
  if (w.sizable_once_mapped && w.toplevel) {
    // Mapped by the commit above: from now on the desktop may size it.
    w.sizable_once_mapped = false;
    const bool has_min = w.frame.min_width > 0 && w.frame.min_height > 0;
    xdg_toplevel_set_min_size(w.toplevel, has_min ? w.frame.min_width : 0, has_min ? w.frame.min_height : 0);
    xdg_toplevel_set_max_size(w.toplevel, 0, 0);
    wl_surface_commit(w.surface);
  }
}

void NativeHost::close_asked(Window& w) {
  InputEvent ev;
  ev.kind = InputEvent::Kind::WindowClose;
  ev.window = w.id;
  push(ev);
}

void NativeHost::scale_changed(Window& w) {
  const int n = client_.scale_of(w.on);
  if (n == w.scale) return;
  w.scale = n;
  w.buffers.reset(client_.shm(), 0, 0);
  paint(w, Region(w.pixels.bounds()));
}

// ---------------------------------------------------------------------------
// Input

void NativeHost::key(int vk, bool down) {
  InputEvent ev;
  ev.kind = down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
  ev.vk = vk;
  push(ev);
}

// The focus going from one of our windows to another comes as a leave and
// an enter; only a leave with no enter after it leaves none of ours active.
void NativeHost::keyboard_focus(wl_surface* s) {
  if (!s) {
    focus_lost_ = true;
    return;
  }
  Window* w = of_surface(s);
  if (!w) return;
  focus_lost_ = false;
  InputEvent ev;
  ev.kind = InputEvent::Kind::WindowFocus;
  ev.window = w->id;
  push(ev);
}

void NativeHost::pointer_enter(wl_surface* s, double x, double y) {
  pointer_window_ = of_surface(s);
  pointer_motion(x, y);
}

void NativeHost::pointer_leave(wl_surface* s) {
  if (pointer_window_ && pointer_window_->surface == s) pointer_window_ = nullptr;
}

void NativeHost::pointer_motion(double x, double y) {
  Window* w = pointer_window_;
  if (!w) return;
  pointer_wx_ = int(x);
  pointer_wy_ = int(y);
  const int sx = w->rect.left + pointer_wx_, sy = w->rect.top + pointer_wy_;
  if (sx == mouse_x_ && sy == mouse_y_) return;
  mouse_x_ = sx;
  mouse_y_ = sy;
  InputEvent ev;
  ev.kind = InputEvent::Kind::MouseMove;
  ev.window = w->id;
  ev.x = sx;
  ev.y = sy;
  push(ev);
}

void NativeHost::pointer_button(uint32_t button, bool down, uint32_t serial) {
  Window* w = pointer_window_;
  if (!w) return;
  InputEvent ev;
  if (button == BTN_LEFT) ev.button = MouseButton::Left;
  else if (button == BTN_RIGHT) ev.button = MouseButton::Right;
  else if (button == BTN_MIDDLE) ev.button = MouseButton::Middle;
  else return;
  if (down && button == BTN_LEFT && w->toplevel && client_.seat() && !w->frame.popup) {
    // The caption and the sizing border are the compositor's to drag.
    const host::FrameHit hit =
        host::frame_hit(w->frame, w->rect.width(), w->rect.height(), pointer_wx_, pointer_wy_);
    uint32_t edge = 0;
    switch (hit) {
      case host::FrameHit::Ours: break;
      case host::FrameHit::Move:
        xdg_toplevel_move(w->toplevel, client_.seat(), serial);
        client_.flush();
        return;
      case host::FrameHit::Top: edge = XDG_TOPLEVEL_RESIZE_EDGE_TOP; break;
      case host::FrameHit::Bottom: edge = XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM; break;
      case host::FrameHit::Left: edge = XDG_TOPLEVEL_RESIZE_EDGE_LEFT; break;
      case host::FrameHit::Right: edge = XDG_TOPLEVEL_RESIZE_EDGE_RIGHT; break;
      case host::FrameHit::TopLeft: edge = XDG_TOPLEVEL_RESIZE_EDGE_TOP_LEFT; break;
      case host::FrameHit::TopRight: edge = XDG_TOPLEVEL_RESIZE_EDGE_TOP_RIGHT; break;
      case host::FrameHit::BottomLeft: edge = XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM_LEFT; break;
      case host::FrameHit::BottomRight: edge = XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM_RIGHT; break;
    }
    if (edge) {
      xdg_toplevel_resize(w->toplevel, client_.seat(), serial, edge);
      client_.flush();
      return;
    }
  }
  ev.kind = down ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
  ev.window = w->id;
  ev.x = mouse_x_;
  ev.y = mouse_y_;
  push(ev);
}

// ---------------------------------------------------------------------------
// The wait

void NativeHost::after_dispatch() {
  for (auto& [id, w] : windows_) {
    if (w->unsent.empty()) continue;
    const Region r = std::move(w->unsent);
    w->unsent.clear();
    paint(*w, r);
  }
  if (!focus_lost_) return;
  focus_lost_ = false;
  InputEvent ev;
  ev.kind = InputEvent::Kind::WindowFocus;
  ev.window = 0;
  push(ev);
}

bool NativeHost::poll_event(InputEvent& ev) { return client_.loop().poll(ev, *this); }

bool NativeHost::wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) {
  return client_.loop().wait(ev, deadline_ms, *this);
}

}  // namespace

std::unique_ptr<Host> make_native_host(const DisplayConfig& config, std::string& error) {
  auto host = std::make_unique<NativeHost>();
  if (!host->open(config, error)) return nullptr;
  return host;
}

}  // namespace zorb::wl
