// The Wayland host's screen: the saver over the outputs, or in a window.
//
// Full screen, the screen is the bounding box of the outputs (or the one
// output DisplayConfig::monitor names) and each output has a surface of its
// own showing its part: a layer-shell surface on the overlay layer,
// anchored to every edge, with the keyboard to itself; without layer shell
// a full-screen toplevel on that output. Outputs that come later are
// covered too, and the surfaces of outputs that go are dropped.
//
// Presentation: where a program pixel is a device pixel (no --scale, no
// --screen of another size, every output at scale 1), the host keeps the
// screen (ServerScreen, see kept_screen.h): the colour stretched over each
// output's surface by wp_viewporter, the box of the rest in a subsurface.
// Without viewporter or subcompositor the screen's pixels are two images
// in memory shared with the compositor, and each output's buffer is its
// part of one of them. The platform draws into the image that is not on the screen
// (Host::framebuffer); present() commits it with the changed rectangles as
// damage, and once the compositor released the other image, that one
// becomes the screen, brought up to date by copying only the rectangles it
// missed. Otherwise (a scale, a window) each surface has buffers of its own
// into which the changed rectangles are scaled, each program pixel N x N
// device pixels where the output's scale is N (a fractional scale rounded
// up), drawn without smoothing.
//
// While every output is off (wlr-output-power-management), or while the
// compositor shows none of the surfaces (it answers no frame callback for
// damage committed, as under a lock), nothing is drawn and the wait ignores
// the program's timers: the process sleeps until an output comes back on,
// a frame is shown, an input or a signal. The wait is the display-host
// kit's (host::EventLoop), on the connection's socket.
//
// Never over a lock: a saver that can no longer have the keys that end it
// must not go on covering the screen. With layer shell one surface of the
// run that asks for the keyboard (DisplayConfig::keyboard) asks for it
// exclusively and gets it when it is mapped; no other surface of ours asks,
// so the focus never moves between them. When the compositor does not give
// it (whether it did is known without a clock: a sync sent after the map
// comes back after the focus), or takes it away (a locker's input
// inhibitor: sway 1.7 takes it, gives it back at once, and sends the keys
// to the locker alone; ext-session-lock; a lock screen), the run ends as if
// closed.
//
// On a connection handed over (WAYLAND_SOCKET: a locker that shows the
// saver inside its lock), each output's surface is on the background
// layer and asks for no input: the locker has the seat and ends the saver
// by closing the connection, which ends the run quietly.

#include "zorb/wayland_host.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include "kept_screen.h"
#include "shm_buffers.h"
#include "viewport.h"
#include "wayland_native.h"
#include "wl_client.h"
// The protocol names an argument "namespace", a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace zorb {

namespace {

constexpr int kDefaultWindowWidth = 640, kDefaultWindowHeight = 480;
constexpr size_t kMaxStaleRects = 32;

void add_stale(Region& r, const Region& add) {
  r.add(add);
  if (r.rects().size() > kMaxStaleRects) r = Region(r.bounds());
}

class WaylandHost;

// One surface of ours: an output's part of the screen, or the window.
struct View {
  WaylandHost* host = nullptr;
  wl::Output* output = nullptr;  // null: the window
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  xdg_surface* xsurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl::SurfaceOutputs on;
  int width = 0, height = 0;  // logical, as configured
  int scale = 1;              // the buffer scale
  int box_x = 0, box_y = 0;   // its origin in the box of the outputs
  bool configured = false;
  bool closed = false;
  wl_callback* frame = nullptr;  // asked for with committed damage, not yet answered
  host::Viewport vp;  // device pixels
  // Its own buffers; or, when it shows its part of the shared images,
  // one buffer in each.
  wl::BufferSet own;
  bool shared = false;
  std::unique_ptr<wl::ShmBuffer> part[2];
  std::vector<Pixel> row;
  // Kept on our side (KeptScreen): the colour stretched over the surface,
  // the box in a subsurface, its part of each image a buffer.
  wp_viewport* viewport = nullptr;
  wl_surface* content = nullptr;
  wl_subsurface* sub = nullptr;
  const wl::ShmBuffer* colour_shown = nullptr;
  std::unique_ptr<wl::ShmBuffer> box_part[2];
  unsigned box_layout[2] = {0, 0};
  Rect box_rect[2];
  Rect box_shown;  // the part of the box the subsurface shows (the screen's pixels)
  bool whole = true;  // to be shown whole at the next commit
};

class WaylandHost final : public Host, public ServerScreen, public wl::Listener, private host::WaitSource {
 public:
  ~WaylandHost() override;
  bool open(const DisplayConfig& config, std::string& error);

  // Host
  int screen_width() const override { return virt_w_; }
  int screen_height() const override { return virt_h_; }
  uint64_t now_ms() override { return client_.now_ms(); }
  int64_t calendar_time() override { return host::EventLoop::calendar_time(); }
  bool wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) override;
  bool poll_event(InputEvent& ev) override;
  void present(const Surface& screen, const Region& dirty) override;
  void set_cursor_visible(bool visible) override { client_.set_cursor_visible(visible); }
  int cursor_x() const override { return mouse_x_; }
  int cursor_y() const override { return mouse_y_; }
  std::string target_name() const override { return target_; }
  int end_signal() const override { return client_.end_signal(); }
  Surface* framebuffer() override { return direct_ ? &fb_ : nullptr; }
  ServerScreen* server_screen() override { return kept_ ? this : nullptr; }

  // ServerScreen
  void fill(const Rect& r, Pixel p) override { kept_->fill(r, p); }
  bool show_picture(uint64_t key, const Surface& picture, const Rect& part, int x, int y) override;
  Surface* put_area(int width, int height) override;
  void put(const Rect& part, int x, int y) override { kept_->put(areas_[area_], part, x, y); }
  bool begin_picture(uint64_t key, int width, int height) override;
  void picture_rows(int top) override;
  bool show_scaled(uint64_t key, const Rect& from, const Rect& to, const Rect& clip) override {
    return key && key == picture_key_ && kept_->put_scaled(picture_, from, to, clip);
  }
  bool read(Surface& out) override {
    kept_->read(out);
    return true;
  }

  // wl::Listener
  void outputs_changed() override;
  void power_changed() override;
  void key(int vk, bool down) override;
  void keyboard_focus(wl_surface* s) override;
  void pointer_enter(wl_surface* s, double x, double y) override;
  void pointer_leave(wl_surface* s) override;
  void pointer_motion(double x, double y) override;
  void pointer_button(uint32_t button, bool down, uint32_t serial) override;

  void configured(View& v, uint32_t serial, int w, int h);
  void frame_done(View& v);
  void focus_checked();
  void view_closed(View& v);
  void view_scale_changed(View& v);

 private:
  // host::WaitSource
  void dispatch() override;
  bool prepare(std::vector<pollfd>& fds) override { return client_.prepare(fds); }
  void finish(const pollfd* fds, size_t n) override {
    client_.finish(fds, n);
    after_dispatch();
  }
  void after_dispatch();

  void show();
  std::vector<wl::Output*> covered() const;
  void add_view(wl::Output* o);
  void drop_view(View& v);
  void layout_view(View& v);
  void paint_view(View& v, const Surface& screen, const Region& dirty);
  bool make_shared_screen();
  bool image_free(int i);
  void show_kept(View* whole);
  void show_kept_view(View& v);
  void colour_buffer();
  void take_released();
  void push(const InputEvent& ev) { client_.loop().push(ev); }
  View* view_of(wl_surface* s);
  bool sleeping() const { return full_screen_ && client_.all_off(); }
  // No surface of ours is shown: every one waits for its frame.
  bool hidden() const;
  void commit(View& v, bool damaged);
  void check_focus();
  void take_keyboard(View& v);
  void end_for_lock();

  wl::Client client_;
  DisplayConfig config_;
  bool full_screen_ = false;
  int scale_ = 1;
  int virt_w_ = 0, virt_h_ = 0;
  int box_x_ = 0, box_y_ = 0, box_w_ = 0, box_h_ = 0;  // the covered outputs' bounding box
  std::optional<unsigned> monitor_serial_;             // the one output covered
  std::vector<std::unique_ptr<View>> views_;
  bool shown_ = false;
  std::string target_;
  bool was_off_ = false;
  // The platform's screen as last presented (it lives as long as the run),
  // for a surface the compositor configures after the present.
  const Surface* last_screen_ = nullptr;
  bool want_swap_wake_ = false;  // a wait that lasts until the other image is free

  // The screen drawn in place: two images of the box's size.
  bool direct_ = false;
  wl::ShmMemory images_[2];
  Surface fb_;
  int drawing_ = 0;         // the image the platform draws into
  Region behind_[2];        // where an image misses what the other shows
  bool swap_wanted_ = false;  // the drawn image was committed; draw into the other next
  Region unshown_;            // changed while every output was off

  // The screen kept on our side, the platform keeping none: one colour
  // (a buffer of a few pixels stretched) and the box of what is not it.
  std::unique_ptr<wl::KeptScreen> kept_;
  std::unique_ptr<wl::ShmMemory> colour_memory_[2];
  std::unique_ptr<wl::ShmBuffer> colour_[2];
  int colour_at_ = 0;
  Pixel colour_pixel_ = 0;
  std::vector<Pixel> area_pixels_[2];  // the put areas, in turn
  Surface areas_[2];
  int area_ = 0;
  bool waiting_release_ = false;  // inside the drawing, for an image
  uint64_t picture_key_ = 0;  // the picture kept (begin_picture)
  int picture_next_ = -1;      // its next row a put area may be, while it comes in
  std::vector<Pixel> picture_pixels_;
  Surface picture_;  // over picture_pixels_

  // The keyboard, where the run asks for it with layer shell.
  bool watch_focus_ = false;
  View* keyboard_view_ = nullptr;  // the one surface that asks for the keyboard
  bool focused_ = false;
  wl_callback* focus_check_ = nullptr;
  bool ended_for_lock_ = false;

  View* pointer_view_ = nullptr;
  bool pointer_known_ = false;
  int mouse_x_ = 0, mouse_y_ = 0;
};

// ---------------------------------------------------------------------------
// Protocol callbacks

void layer_configure(void* data, zwlr_layer_surface_v1* l, uint32_t serial, uint32_t w, uint32_t h) {
  auto* v = static_cast<View*>(data);
  zwlr_layer_surface_v1_ack_configure(l, serial);
  v->host->configured(*v, serial, int(w), int(h));
}
void layer_closed(void* data, zwlr_layer_surface_v1*) {
  auto* v = static_cast<View*>(data);
  v->host->view_closed(*v);
}
const zwlr_layer_surface_v1_listener kLayer = {layer_configure, layer_closed};

void xsurface_configure(void* data, xdg_surface* s, uint32_t serial) {
  auto* v = static_cast<View*>(data);
  xdg_surface_ack_configure(s, serial);
  v->host->configured(*v, serial, v->width, v->height);
}
const xdg_surface_listener kXdgSurface = {xsurface_configure};

void toplevel_configure(void* data, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
  auto* v = static_cast<View*>(data);
  if (w > 0 && h > 0) {
    v->width = w;
    v->height = h;
  }
}
void toplevel_close(void* data, xdg_toplevel*) {
  auto* v = static_cast<View*>(data);
  v->host->view_closed(*v);
}
void toplevel_bounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void toplevel_caps(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevel = {toplevel_configure, toplevel_close, toplevel_bounds, toplevel_caps};

void surface_enter(void* data, wl_surface*, wl_output* o) {
  auto* v = static_cast<View*>(data);
  v->on.enter(o);
  v->host->view_scale_changed(*v);
}
void surface_leave(void* data, wl_surface*, wl_output* o) {
  auto* v = static_cast<View*>(data);
  v->on.leave(o);
  v->host->view_scale_changed(*v);
}
const wl_surface_listener kSurface = {surface_enter, surface_leave};

void frame_callback_done(void* data, wl_callback*, uint32_t) {
  auto* v = static_cast<View*>(data);
  v->host->frame_done(*v);
}
const wl_callback_listener kFrame = {frame_callback_done};

void focus_check_done(void* data, wl_callback*, uint32_t) { static_cast<WaylandHost*>(data)->focus_checked(); }
const wl_callback_listener kFocusCheck = {focus_check_done};

// ---------------------------------------------------------------------------
// Opening

WaylandHost::~WaylandHost() {
  if (focus_check_) wl_callback_destroy(focus_check_);
  keyboard_view_ = nullptr;  // nothing is handed on while all go
  while (!views_.empty()) drop_view(*views_.back());
}

std::vector<wl::Output*> WaylandHost::covered() const {
  std::vector<wl::Output*> outs = client_.outputs();
  if (monitor_serial_)
    std::erase_if(outs, [&](const wl::Output* o) { return o->serial != *monitor_serial_; });
  return outs;
}

bool WaylandHost::open(const DisplayConfig& config, std::string& error) {
  config_ = config;
  scale_ = std::max(1, config.scale);
  full_screen_ = config.mode == DisplayConfig::Mode::FullScreen;
  if (!client_.connect(config.display, this, error)) return false;
  // One saver to a connection: the instances a locker starts, one on each
  // connection it hands over, each have their own.
  target_ = "wayland-" + client_.connection_id();
  watch_focus_ = full_screen_ && config.keyboard && client_.layer_shell() && !client_.handed();
  if (full_screen_) {
    const std::vector<wl::Output*> outs = client_.outputs();
    if (outs.empty()) {
      error = "the Wayland display " + client_.name() + " has no outputs";
      return false;
    }
    if (config.monitor) {
      if (*config.monitor < 0 || size_t(*config.monitor) >= outs.size()) {
        error = "the Wayland display " + client_.name() + " has no monitor " + std::to_string(*config.monitor) +
                " (it has " + std::to_string(outs.size()) + ")";
        return false;
      }
      monitor_serial_ = outs[size_t(*config.monitor)]->serial;
    }
    const std::vector<wl::Output*> cover = covered();
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const wl::Output* o : cover) {
      x0 = std::min(x0, o->x);
      y0 = std::min(y0, o->y);
      x1 = std::max(x1, o->x + o->width);
      y1 = std::max(y1, o->y + o->height);
    }
    box_x_ = x0;
    box_y_ = y0;
    box_w_ = x1 - x0;
    box_h_ = y1 - y0;
    virt_w_ = config.width ? *config.width : std::max(1, box_w_ / scale_);
    virt_h_ = config.height ? *config.height : std::max(1, box_h_ / scale_);
    if (scale_ == 1 && virt_w_ == box_w_ && virt_h_ == box_h_) {
      // A program pixel a device pixel everywhere: the screen kept as one
      // colour and the box around the rest, where the compositor can show
      // it so; else the whole screen shared.
      bool unscaled = true;
      for (const wl::Output* o : cover) unscaled = unscaled && o->scale == 1;
      // (The tests set ZORB_WAYLAND_WHOLE_SCREEN to try the saver as a
      // compositor without viewporter has it.)
      if (unscaled && client_.viewporter() && client_.subcompositor() && !std::getenv("ZORB_WAYLAND_WHOLE_SCREEN")) {
        kept_ = std::make_unique<wl::KeptScreen>(client_.shm(), virt_w_, virt_h_,
                                                 [this](int i) { return image_free(i); });
      } else if (!make_shared_screen()) {
        error = "cannot make the screen's shared memory";
        return false;
      }
    }
  } else {
    virt_w_ = config.width ? *config.width : kDefaultWindowWidth;
    virt_h_ = config.height ? *config.height : kDefaultWindowHeight;
    if (!client_.wm_base()) {
      error = "the Wayland display " + client_.name() + " offers no xdg-shell for a window";
      return false;
    }
  }
  return true;
}

bool WaylandHost::make_shared_screen() {
  // One row more than the screen: the compositor checks that an output's
  // part, from its offset, holds `stride` bytes for each of its rows.
  const size_t bytes = size_t(box_w_) * size_t(box_h_ + 1) * 4;
  for (wl::ShmMemory& m : images_) {
    if (!m.create(client_.shm(), bytes)) return false;
    std::memset(m.data(), 0, bytes);
  }
  direct_ = true;
  drawing_ = 0;
  fb_ = Surface::over(reinterpret_cast<Pixel*>(images_[0].data()), box_w_, box_h_, box_w_);
  return true;
}

// The surfaces are made at the first wait, once the loader knows this is
// the only saver on its display.
void WaylandHost::show() {
  if (shown_) return;
  shown_ = true;
  if (full_screen_) {
    for (wl::Output* o : covered()) add_view(o);
  } else {
    add_view(nullptr);
  }
  client_.flush();
}

void WaylandHost::add_view(wl::Output* o) {
  auto v = std::make_unique<View>();
  v->host = this;
  v->output = o;
  v->surface = wl_compositor_create_surface(client_.compositor());
  wl_surface_add_listener(v->surface, &kSurface, v.get());
  if (o) {
    v->box_x = o->x - box_x_;
    v->box_y = o->y - box_y_;
    v->width = o->width;
    v->height = o->height;
    v->scale = o->scale;
  } else {
    v->width = virt_w_ * scale_;
    v->height = virt_h_ * scale_;
    v->scale = client_.largest_scale();
  }
  if (o && client_.layer_shell()) {
    const bool inside_lock = client_.handed();
    v->layer = zwlr_layer_shell_v1_get_layer_surface(
        client_.layer_shell(), v->surface, o->output,
        inside_lock ? ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "zorb");
    zwlr_layer_surface_v1_add_listener(v->layer, &kLayer, v.get());
    zwlr_layer_surface_v1_set_anchor(v->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(v->layer, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(v->layer, -1);
    if (config_.keyboard && !inside_lock && !keyboard_view_) take_keyboard(*v);
    else
      zwlr_layer_surface_v1_set_keyboard_interactivity(v->layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  } else if (client_.wm_base()) {
    v->xsurface = xdg_wm_base_get_xdg_surface(client_.wm_base(), v->surface);
    xdg_surface_add_listener(v->xsurface, &kXdgSurface, v.get());
    v->toplevel = xdg_surface_get_toplevel(v->xsurface);
    xdg_toplevel_add_listener(v->toplevel, &kToplevel, v.get());
    xdg_toplevel_set_title(v->toplevel, "Zorb");
    xdg_toplevel_set_app_id(v->toplevel, "zorb");
    if (o) xdg_toplevel_set_fullscreen(v->toplevel, o->output);
  }
  wl_surface_commit(v->surface);  // the first, without a buffer: the compositor configures it
  views_.push_back(std::move(v));
}

void WaylandHost::drop_view(View& v) {
  if (pointer_view_ == &v) pointer_view_ = nullptr;
  if (v.frame) wl_callback_destroy(v.frame);
  if (keyboard_view_ == &v) {
    // Its output went: the keyboard to the next surface.
    keyboard_view_ = nullptr;
    focused_ = false;
    for (auto& other : views_)
      if (other.get() != &v && other->layer && !ended_for_lock_) {
        take_keyboard(*other);
        wl_surface_commit(other->surface);
        check_focus();
        break;
      }
  }
  v.part[0].reset();
  v.part[1].reset();
  v.own.reset(client_.shm(), 0, 0);
  v.box_part[0].reset();
  v.box_part[1].reset();
  if (v.sub) wl_subsurface_destroy(v.sub);
  if (v.content) wl_surface_destroy(v.content);
  if (v.viewport) wp_viewport_destroy(v.viewport);
  if (v.layer) zwlr_layer_surface_v1_destroy(v.layer);
  if (v.toplevel) xdg_toplevel_destroy(v.toplevel);
  if (v.xsurface) xdg_surface_destroy(v.xsurface);
  if (v.surface) wl_surface_destroy(v.surface);
  std::erase_if(views_, [&](const auto& p) { return p.get() == &v; });
}

// Where the screen sits on the view, and its buffers for its size.
void WaylandHost::layout_view(View& v) {
  const int n = std::max(1, v.scale);
  const int dw = v.width * n, dh = v.height * n;
  if (v.output)
    v.vp = host::Viewport::part(box_w_ * n, box_h_ * n, virt_w_, virt_h_, scale_ * n, v.box_x * n, v.box_y * n, dw,
                                dh);
  else
    v.vp = host::Viewport::centred(dw, dh, virt_w_, virt_h_, scale_ * n);
  v.part[0].reset();
  v.part[1].reset();
  v.shared = false;
  if (kept_ && v.output) {
    v.own.reset(client_.shm(), 0, 0);
    v.whole = true;
    return;
  }
  // Its part of the shared images, when it lies inside them pixel for pixel.
  if (direct_ && n == 1 && v.output && v.box_x >= 0 && v.box_y >= 0 && v.box_x + dw <= box_w_ &&
      v.box_y + dh <= box_h_) {
    bool ok = true;
    for (int i = 0; i < 2 && ok; ++i) {
      v.part[i] = std::make_unique<wl::ShmBuffer>();
      const size_t offset = (size_t(v.box_y) * size_t(box_w_) + size_t(v.box_x)) * 4;
      ok = v.part[i]->create(images_[i], offset, dw, dh, box_w_);
    }
    v.shared = ok;
    if (!ok) {
      v.part[0].reset();
      v.part[1].reset();
    }
  }
  v.own.reset(client_.shm(), v.shared ? 0 : dw, v.shared ? 0 : dh);
}

void WaylandHost::configured(View& v, uint32_t, int w, int h) {
  if (w <= 0 || h <= 0) {
    w = v.width;
    h = v.height;
  }
  const bool first = !v.configured;
  const bool resized = w != v.width || h != v.height || first;
  v.configured = true;
  v.width = w;
  v.height = h;
  if (!resized) return;
  wl_surface_set_buffer_scale(v.surface, v.scale);
  layout_view(v);
  // The whole of it, at once: a surface is mapped by its first buffer.
  if (kept_ && v.output) {
    show_kept(&v);
  } else if (!sleeping() || first) {
    const Surface* screen = direct_ ? &fb_ : last_screen_;
    if (direct_) {
      paint_view(v, *screen, Region(Rect{0, 0, virt_w_, virt_h_}));
      add_stale(behind_[1 - drawing_], Region(Rect{0, 0, virt_w_, virt_h_}));
      swap_wanted_ = true;
    } else if (screen) {
      paint_view(v, *screen, Region(Rect{0, 0, virt_w_, virt_h_}));
    } else {
      // Until the platform's first present, black.
      wl::ShmBuffer* b = v.own.acquire();
      if (b) {
        b->all_stale = true;
        wl_surface_attach(v.surface, b->buffer, 0, 0);
        wl_surface_damage_buffer(v.surface, 0, 0, INT_MAX, INT_MAX);
        commit(v, true);
        b->busy = true;
      }
    }
  }
  // Mapped by the buffer just committed: whether it got the keyboard.
  if (first && &v == keyboard_view_) check_focus();
}

void WaylandHost::view_closed(View& v) {
  if (!v.output) {
    // The window: the compositor asks it to close.
    InputEvent ev;
    ev.kind = InputEvent::Kind::Close;
    push(ev);
    return;
  }
  v.closed = true;
}

void WaylandHost::view_scale_changed(View& v) {
  if (v.output) return;  // an output's view follows its output
  const int n = client_.scale_of(v.on);
  if (n == v.scale || !v.configured) return;
  v.scale = n;
  wl_surface_set_buffer_scale(v.surface, n);
  layout_view(v);
  v.own.acquire();
  unshown_.add(Rect{0, 0, virt_w_, virt_h_});
}

// Outputs that came are covered; the views of outputs that went, dropped.
void WaylandHost::outputs_changed() {
  if (!shown_ || !full_screen_) return;
  const std::vector<wl::Output*> now = covered();
  for (size_t i = views_.size(); i-- > 0;) {
    View& v = *views_[i];
    if (std::find(now.begin(), now.end(), v.output) == now.end()) drop_view(v);
  }
  for (wl::Output* o : now) {
    auto it = std::find_if(views_.begin(), views_.end(), [&](const auto& v) { return v->output == o; });
    if (it == views_.end()) {
      add_view(o);
      continue;
    }
    View& v = **it;
    // A new scale or place: laid out again at the next configure.
    if (v.scale != o->scale || v.box_x != o->x - box_x_ || v.box_y != o->y - box_y_) {
      v.scale = o->scale;
      v.box_x = o->x - box_x_;
      v.box_y = o->y - box_y_;
      if (v.configured) {
        wl_surface_set_buffer_scale(v.surface, v.scale);
        layout_view(v);
        unshown_.add(Rect{0, 0, virt_w_, virt_h_});
      }
    }
  }
}

// Back on, the wait gives the program its due timers again, and what
// changed meanwhile is shown at the next present.
void WaylandHost::power_changed() {
  const bool off = sleeping();
  if (was_off_ && !off) client_.loop().end_wait();
  was_off_ = off;
}

// ---------------------------------------------------------------------------
// Presentation

// Brings the view's buffer up to date with the screen and commits it.
void WaylandHost::paint_view(View& v, const Surface& screen, const Region& dirty) {
  if (!v.configured || v.closed) return;
  if (v.shared) {
    wl::ShmBuffer& b = *v.part[drawing_];
    // The shared image is the screen itself: only the damage is ours to tell.
    Region d = dirty;
    d.offset(-v.box_x, -v.box_y);
    d.intersect(Rect{0, 0, b.width, b.height});
    wl_surface_attach(v.surface, b.buffer, 0, 0);
    const bool damaged = b.all_stale || !d.empty();
    if (b.all_stale) {
      wl_surface_damage_buffer(v.surface, 0, 0, INT_MAX, INT_MAX);
      b.all_stale = false;
    } else {
      for (const Rect& r : d.rects()) wl_surface_damage_buffer(v.surface, r.left, r.top, r.width(), r.height());
    }
    commit(v, damaged);
    b.busy = true;
    return;
  }
  wl::ShmBuffer* b = v.own.acquire();
  if (!b) {
    // Every buffer still on the screen: the next present brings it.
    add_stale(unshown_, dirty);
    return;
  }
  Region todo = dirty;
  if (b->all_stale) todo = Region(Rect{0, 0, virt_w_, virt_h_});
  else add_stale(todo, b->stale);
  todo.intersect(Rect{0, 0, screen.width, screen.height});
  Surface target = Surface::over(b->pixels, b->width, b->height, b->stride);
  Region damage;
  if (b->all_stale) damage.add(Rect{0, 0, b->width, b->height});
  for (const Rect& r : todo.rects()) {
    const Rect w = v.vp.to_window(r);
    if (w.empty()) continue;
    int built = INT_MIN;
    for (int y = w.top; y < w.bottom; ++y) {
      const Pixel* src = v.vp.window_row(screen, y, w.left, w.width(), v.row, built);
      std::memcpy(target.row(y) + w.left, src, size_t(w.width()) * sizeof(Pixel));
    }
    damage.add(w);
  }
  b->stale.clear();
  b->all_stale = false;
  v.own.changed(dirty, b);
  wl_surface_attach(v.surface, b->buffer, 0, 0);
  for (const Rect& r : damage.rects()) wl_surface_damage_buffer(v.surface, r.left, r.top, r.width(), r.height());
  commit(v, !damage.empty());
  b->busy = true;
}

// A commit with damage asks for its frame: a compositor that shows the
// surface paints it and answers; one that hides it does not.
void WaylandHost::commit(View& v, bool damaged) {
  if (damaged && !v.frame && full_screen_) {
    v.frame = wl_surface_frame(v.surface);
    wl_callback_add_listener(v.frame, &kFrame, &v);
  }
  wl_surface_commit(v.surface);
}

bool WaylandHost::hidden() const {
  bool any = false;
  for (const auto& v : views_) {
    if (!v->configured || v->closed) continue;
    if (!v->frame) return false;
    any = true;
  }
  return any;
}

// Shown again (or just painted): the program's timers count again.
void WaylandHost::frame_done(View& v) {
  const bool was_hidden = hidden();
  wl_callback_destroy(v.frame);
  v.frame = nullptr;
  if (was_hidden) client_.loop().end_wait();
}

void WaylandHost::present(const Surface& screen, const Region& dirty) {
  if (!shown_) show();
  last_screen_ = &screen;
  if (kept_) {
    // The platform took the screen back (ServerScreen::read): its changes
    // into the kept screen.
    for (const Rect& r : dirty.rects()) kept_->put(screen, r, r.left, r.top);
    if (!sleeping()) show_kept(nullptr);
    return;
  }
  if (sleeping()) {
    add_stale(unshown_, dirty);
    return;
  }
  Region d = dirty;
  if (!unshown_.empty()) {
    d.add(unshown_);
    unshown_.clear();
    if (d.rects().size() > kMaxStaleRects) d = Region(d.bounds());
  }
  for (auto& v : views_) paint_view(*v, screen, d);
  if (direct_) {
    add_stale(behind_[1 - drawing_], d);
    swap_wanted_ = true;
  }
  client_.flush();
  take_released();
}

// Once the compositor released the other image everywhere, the platform
// draws into it, brought up to date where it missed the last frames.
void WaylandHost::take_released() {
  if (!direct_ || !swap_wanted_) return;
  const int other = 1 - drawing_;
  for (auto& v : views_)
    if (v->shared && v->part[other] && v->part[other]->busy) return;
  const Surface& from = fb_;
  Surface to = Surface::over(reinterpret_cast<Pixel*>(images_[other].data()), box_w_, box_h_, box_w_);
  for (const Rect& r : behind_[other].rects()) {
    const Rect c = r.intersect(Rect{0, 0, box_w_, box_h_});
    for (int y = c.top; y < c.bottom; ++y)
      std::memcpy(to.row(y) + c.left, from.row(y) + c.left, size_t(c.width()) * sizeof(Pixel));
  }
  behind_[other].clear();
  drawing_ = other;
  fb_ = std::move(to);
  swap_wanted_ = false;
  if (want_swap_wake_) {
    want_swap_wake_ = false;
    client_.loop().end_wait();
  }
}

// ---------------------------------------------------------------------------
// The screen kept on our side

bool WaylandHost::image_free(int i) {
  auto busy = [&] {
    for (const auto& v : views_)
      if (v->box_part[i] && v->box_part[i]->busy) return true;
    return false;
  };
  if (!busy()) return true;
  // Its release comes right after the other image's commit: wait for it
  // (what the compositor sends meanwhile shows nothing: the drawing is
  // half done).
  client_.flush();
  waiting_release_ = true;
  if (!client_.closed()) wl_display_roundtrip(client_.display());
  waiting_release_ = false;
  return !busy();
}

// A buffer of the screen's colour, 3 x 3 pixels of which the middle one is
// stretched over each surface (its neighbours the same, so that whatever
// the compositor's filter mixes in at the edges is that colour too).
void WaylandHost::colour_buffer() {
  const Pixel p = kept_->colour();
  if (colour_[colour_at_] && colour_pixel_ == p) return;
  const int next = colour_[colour_at_] ? 1 - colour_at_ : colour_at_;
  colour_[next].reset();
  colour_memory_[next] = std::make_unique<wl::ShmMemory>();
  if (!colour_memory_[next]->create(client_.shm(), 4 * 4 * sizeof(Pixel))) return;
  auto* px = reinterpret_cast<Pixel*>(colour_memory_[next]->data());
  std::fill(px, px + 16, p);
  colour_[next] = std::make_unique<wl::ShmBuffer>();
  if (!colour_[next]->create(*colour_memory_[next], 0, 3, 3, 3)) {
    colour_[next].reset();
    return;
  }
  colour_at_ = next;
  colour_pixel_ = p;
}

// Shows what changed of the kept screen on every output (on `whole` all of
// it), then draws into the other image.
void WaylandHost::show_kept(View* whole) {
  if (whole) whole->whole = true;
  if (waiting_release_) return;
  bool any_whole = false;
  for (const auto& v : views_) any_whole = any_whole || (v->whole && v->configured && !v->closed);
  if (!kept_->changed() && !any_whole) return;
  kept_->settle();
  colour_buffer();
  for (auto& v : views_) show_kept_view(*v);
  kept_->committed();
  client_.flush();
}

void WaylandHost::show_kept_view(View& v) {
  if (!v.configured || v.closed || !v.output) return;
  const wl::ShmBuffer* colour = colour_[colour_at_].get();
  if (!colour) return;
  if (!v.viewport) {
    v.viewport = wp_viewporter_get_viewport(client_.viewporter(), v.surface);
    v.content = wl_compositor_create_surface(client_.compositor());
    v.sub = wl_subcompositor_get_subsurface(client_.subcompositor(), v.content, v.surface);
    // Input goes to the surface under it.
    wl_region* none = wl_compositor_create_region(client_.compositor());
    wl_surface_set_input_region(v.content, none);
    wl_region_destroy(none);
    v.whole = true;
  }
  const bool whole = v.whole;
  v.whole = false;
  bool damaged = false;
  if (whole || v.colour_shown != colour) {
    wl_surface_set_buffer_scale(v.surface, 1);
    wl_surface_attach(v.surface, colour->buffer, 0, 0);
    wp_viewport_set_source(v.viewport, wl_fixed_from_int(1), wl_fixed_from_int(1), wl_fixed_from_int(1),
                           wl_fixed_from_int(1));
    wp_viewport_set_destination(v.viewport, v.width, v.height);
    wl_surface_damage(v.surface, 0, 0, v.width, v.height);
    v.colour_shown = colour;
    damaged = true;
  }
  const Rect on = Rect::xywh(v.box_x, v.box_y, v.width, v.height);
  const wl::KeptScreen::Image& im = kept_->current();
  const int i = kept_->current_index();
  const Rect part = im.rect.intersect(on);
  const Rect before = v.box_shown;
  auto damage_under = [&](const Rect& r) {
    if (!r.empty()) wl_surface_damage(v.surface, r.left - v.box_x, r.top - v.box_y, r.width(), r.height());
  };
  if (part.empty()) {
    if (!before.empty()) {
      wl_surface_attach(v.content, nullptr, 0, 0);
      wl_surface_commit(v.content);
      damage_under(before);
      damaged = true;
    }
    v.box_shown = Rect{};
  } else {
    std::unique_ptr<wl::ShmBuffer>& b = v.box_part[i];
    if (!b || v.box_layout[i] != im.layout || v.box_rect[i] != part) {
      b = std::make_unique<wl::ShmBuffer>();
      const size_t offset =
          (size_t(part.top - im.rect.top) * size_t(im.rect.width()) + size_t(part.left - im.rect.left)) * sizeof(Pixel);
      if (!im.memory || !b->create(*im.memory, offset, part.width(), part.height(), im.rect.width())) {
        b.reset();
        return;
      }
      v.box_layout[i] = im.layout;
      v.box_rect[i] = part;
    }
    wl_surface_attach(v.content, b->buffer, 0, 0);
    if (whole || part != before) {
      wl_subsurface_set_position(v.sub, part.left - v.box_x, part.top - v.box_y);
      wl_surface_damage_buffer(v.content, 0, 0, INT_MAX, INT_MAX);
      damage_under(before);
      damage_under(part);
    } else {
      for (const Rect& r : kept_->drawn().rects()) {
        const Rect d = r.intersect(part);
        if (!d.empty()) wl_surface_damage_buffer(v.content, d.left - part.left, d.top - part.top, d.width(), d.height());
      }
    }
    wl_surface_commit(v.content);
    b->busy = true;
    v.box_shown = part;
    damaged = true;
  }
  commit(v, damaged);
}

Surface* WaylandHost::put_area(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  area_ = 1 - area_;
  if (picture_next_ >= 0 && width == picture_.width && picture_next_ + height <= picture_.height) {
    // The next band of the picture being kept: its rows in place, as
    // they come one below the other.
    areas_[area_] = Surface::over(picture_.row(picture_next_), width, height, picture_.width);
    picture_next_ += height;
    return &areas_[area_];
  }
  std::vector<Pixel>& px = area_pixels_[area_];
  const size_t n = size_t(width) * size_t(height);
  if (px.size() < n) px.resize(n);
  areas_[area_] = Surface::over(px.data(), width, height, width);
  return &areas_[area_];
}

bool WaylandHost::begin_picture(uint64_t key, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  picture_key_ = 0;
  picture_ = Surface();
  // Room for 8 pixels past the last row: a scaled row may read 7 past
  // the last pixel it picks (pick_enlarged).
  picture_pixels_.assign(size_t(width) * size_t(height) + 8, 0);
  picture_pixels_.shrink_to_fit();
  picture_ = Surface::over(picture_pixels_.data(), width, height, width);
  picture_key_ = key;
  picture_next_ = 0;
  return true;
}

void WaylandHost::picture_rows(int top) {
  const Surface& a = areas_[area_];
  if (a.height > 0 && top >= 0 && top < picture_.height && a.row(0) == picture_.row(top)) {
    if (top + a.height >= picture_.height) picture_next_ = -1;  // all of it in
    return;
  }
  picture_next_ = -1;
  for (int y = 0; y < a.height && top + y < picture_.height; ++y)
    std::memcpy(picture_.row(top + y), a.row(y), size_t(std::min(a.width, picture_.width)) * sizeof(Pixel));
}

bool WaylandHost::show_picture(uint64_t key, const Surface& picture, const Rect& part, int x, int y) {
  if (picture.width > 0 && picture.height > 0) return kept_->put(picture, part, x, y);
  if (!key || key != picture_key_) return false;
  return kept_->put(picture_, part, x, y);
}

View* WaylandHost::view_of(wl_surface* s) {
  for (auto& v : views_)
    if (v->surface == s) return v.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// The keyboard's focus

void WaylandHost::take_keyboard(View& v) {
  keyboard_view_ = &v;
  zwlr_layer_surface_v1_set_keyboard_interactivity(v.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
}

void WaylandHost::keyboard_focus(wl_surface* s) {
  if (!watch_focus_ || ended_for_lock_) return;
  const bool ours = keyboard_view_ && s == keyboard_view_->surface;
  if (ours) {
    focused_ = true;
    return;
  }
  // Taken from the one surface that asks for it: someone else has the keys
  // now, or will have them whatever the compositor tells us next.
  if (focused_ && !s) end_for_lock();
}

// A sync after the map: the compositor answers it after it gave the focus.
void WaylandHost::check_focus() {
  if (!watch_focus_ || ended_for_lock_ || focus_check_) return;
  focus_check_ = wl_display_sync(client_.display());
  wl_callback_add_listener(focus_check_, &kFocusCheck, this);
}

void WaylandHost::focus_checked() {
  wl_callback_destroy(focus_check_);
  focus_check_ = nullptr;
  // A seat without a keyboard gives none: nothing to miss.
  if (!focused_ && client_.has_keyboard() && keyboard_view_ && keyboard_view_->configured) end_for_lock();
}

// Someone else has the keys (a locker): the saver gives the screen back, as
// if closed.
void WaylandHost::end_for_lock() {
  if (ended_for_lock_) return;
  ended_for_lock_ = true;
  InputEvent close;
  close.kind = InputEvent::Kind::Close;
  push(close);
}

// ---------------------------------------------------------------------------
// Input

void WaylandHost::key(int vk, bool down) {
  InputEvent ev;
  ev.kind = down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
  ev.vk = vk;
  push(ev);
}

// The first place the pointer is seen at (it entered our new surface)
// tells where it is and is no move; after it, each new place is.
void WaylandHost::pointer_enter(wl_surface* s, double x, double y) {
  pointer_view_ = view_of(s);
  if (!pointer_view_) return;
  if (!pointer_known_) {
    const View& v = *pointer_view_;
    v.vp.to_virtual(int(x * v.scale), int(y * v.scale), mouse_x_, mouse_y_);
    pointer_known_ = true;
    return;
  }
  pointer_motion(x, y);
}

void WaylandHost::pointer_leave(wl_surface* s) {
  if (pointer_view_ && pointer_view_->surface == s) pointer_view_ = nullptr;
}

void WaylandHost::pointer_motion(double x, double y) {
  if (!pointer_view_) return;
  const View& v = *pointer_view_;
  int vx = 0, vy = 0;
  v.vp.to_virtual(int(x * v.scale), int(y * v.scale), vx, vy);
  if (vx == mouse_x_ && vy == mouse_y_) return;
  mouse_x_ = vx;
  mouse_y_ = vy;
  InputEvent ev;
  ev.kind = InputEvent::Kind::MouseMove;
  ev.x = vx;
  ev.y = vy;
  push(ev);
}

void WaylandHost::pointer_button(uint32_t button, bool down, uint32_t) {
  InputEvent ev;
  if (button == BTN_LEFT) ev.button = MouseButton::Left;
  else if (button == BTN_RIGHT) ev.button = MouseButton::Right;
  else if (button == BTN_MIDDLE) ev.button = MouseButton::Middle;
  else return;
  ev.kind = down ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
  ev.x = mouse_x_;
  ev.y = mouse_y_;
  push(ev);
}

// ---------------------------------------------------------------------------
// The wait

void WaylandHost::dispatch() {
  client_.dispatch();
  after_dispatch();
}

void WaylandHost::after_dispatch() {
  take_released();
  // An output's surface the compositor closed is dropped; with none left
  // the run ends.
  bool gone = false;
  for (auto& v : views_) gone = gone || v->closed;
  if (!gone) return;
  for (size_t i = views_.size(); i-- > 0;)
    if (views_[i]->closed) drop_view(*views_[i]);
  if (views_.empty()) {
    InputEvent close;
    close.kind = InputEvent::Kind::Close;
    push(close);
  }
}

bool WaylandHost::poll_event(InputEvent& ev) {
  if (!shown_) show();
  if (kept_ && !sleeping()) show_kept(nullptr);
  return client_.loop().poll(ev, *this);
}

bool WaylandHost::wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) {
  if (!shown_) show();
  if (kept_ && !sleeping()) show_kept(nullptr);
  was_off_ = sleeping();
  // While every output is off, or nothing of ours is shown, the program's
  // timers wait too.
  if (client_.loop().wait(ev, was_off_ || hidden() ? std::nullopt : deadline_ms, *this)) return true;
  if (!swap_wanted_) return false;
  // The program draws next: into the image the compositor gives back
  // (its release comes right after the commit), waited for a little.
  want_swap_wake_ = true;
  const bool got = client_.loop().wait(ev, client_.now_ms() + 100, *this);
  want_swap_wake_ = false;
  return got;
}

}  // namespace

std::unique_ptr<Host> make_wayland_host(const DisplayConfig& config, std::string& error) {
  if (config.mode == DisplayConfig::Mode::Native) return wl::make_native_host(config, error);
  if (config.mode == DisplayConfig::Mode::Embedded) {
    error = "drawing into an existing window needs X11";
    return nullptr;
  }
  auto host = std::make_unique<WaylandHost>();
  if (!host->open(config, error)) return nullptr;
  return host;
}

}  // namespace zorb
