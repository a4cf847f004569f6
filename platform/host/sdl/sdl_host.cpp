// The SDL2 host. Three ways to show the screen:
//  - a window of our own, of the screen's size (the setup window, or the
//    saver with --window);
//  - full screen, for the saver: the screen is the bounding box of every
//    monitor; on X11 one borderless window covers it (full screen in the
//    window manager's sense when there is one monitor), on Wayland each
//    output has a full-screen window that shows its part of the box;
//  - embedded: an existing X window that XScreenSaver (or anyone) hands us
//    with -window-id / -root; we draw into it at its size and never map,
//    move or select input on it.
// The setup on the desktop, each top-level window a window of its own, is
// the native-window host of native_windows.cpp, which make_sdl_host hands
// DisplayConfig::Mode::Native.
//
// The display is X11 or Wayland, as the loader says. Waiting is the kit's
// loop (event_loop.h): on X11 it sleeps in poll() on the X connection and
// on the signal pipe until the next timer deadline; on Wayland SDL sleeps
// in its own poll on the display's connection and a thread turns the signal
// pipe into an SDL event. A run makes no wake-ups beyond its ticks and what
// the display sends. Presentation copies only the changed rectangles into
// the window's framebuffer (the X11 module's image on X11, our wl_shm
// buffers on Wayland), which also serves as the backing store for
// exposures.

#include "zorb/sdl_host.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "event_loop.h"
#include "native_windows.h"
#include "sdl_keys.h"
#include "sdl_start.h"
#include "zorb/sdl_viewport.h"

// Xlib last: its macros (None, Bool, Status...) must not meet our headers.
#include <SDL2/SDL.h>
#include "wayland_shm.h"
#include "x_display.h"
#include "x_errors.h"
#include "x_heads.h"
#include "x_image.h"
#include <SDL2/SDL_syswm.h>

namespace zorb {
namespace {

constexpr int kDefaultWindowWidth = 800;
constexpr int kDefaultWindowHeight = 600;

class SdlHost final : public Host, private host::WaitSource {
 public:
  enum class Mode { OwnWindow, FullScreen, Embedded };

  ~SdlHost() override;
  bool open(const DisplayConfig& options, std::string& error);

  int screen_width() const override { return heads_.front().view.virt_w; }
  int screen_height() const override { return heads_.front().view.virt_h; }
  uint64_t now_ms() override { return loop_.now_ms(); }
  int64_t calendar_time() override { return loop_.calendar_time(); }
  bool wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) override;
  bool poll_event(InputEvent& ev) override;
  void present(const Surface& screen, const Region& dirty) override;
  void set_cursor_visible(bool visible) override;
  int cursor_x() const override { return mouse_x_; }
  int cursor_y() const override { return mouse_y_; }
  std::string target_name() const override { return target_; }
  bool screen_resized(int& w, int& h) override;
  int end_signal() const override { return loop_.end_signal(); }

 private:
  // host::WaitSource
  void dispatch() override;
  bool prepare(std::vector<pollfd>& fds) override;
  void finish(const pollfd*, size_t) override;
  bool has_own_wait() const override { return !x11_; }
  bool own_wait(int timeout_ms) override;

  // One window and the part of the screen it shows.
  struct Head {
    SDL_Window* window = nullptr;
    SDL_Surface* fb = nullptr;  // SDL's framebuffer, when there is no shared image
    std::shared_ptr<sdl::WaylandShmImage> wl;  // on Wayland
    bool wl_failed = false;
    sdl::Viewport view;
    // Full screen: this window's place in the box of all monitors (the
    // window's origin as a layout pixel, relative to the box).
    int box_x = 0, box_y = 0;
    bool redraw_all = true;
  };

  bool open_embedded(unsigned long xid, std::string& error);
  bool open_fullscreen(const DisplayConfig& options, std::string& error);
  bool open_own_window(const DisplayConfig& options, std::string& error);
  bool add_head(const SDL_Rect& place, int box_x, int box_y, Uint32 flags, std::string& error);
  bool finish_open(const std::string& wayland_name, std::string& error);

  Head* head_of(Uint32 window_id);
  void pump();
  void translate(const SDL_Event& e);
  void on_x_event(const XEvent& xe);
  void on_motion(Head& head, int event_x, int event_y);
  void on_window_size_changed(Head& head);
  void push(InputEvent ev) { loop_.push(ev); }
  void show_window();
  void query_pointer();

  // The pixels a window shows: our shared image, or SDL's framebuffer.
  struct Frame {
    uint8_t* pixels = nullptr;
    int pitch = 0, w = 0, h = 0;
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    int bpp = 4;
  };
  bool frame(Head& head, Frame& f);
  void drop_frame(Head& head);
  bool push(Head& head, const SDL_Rect* rects, int n);
  void copy_rect(const Head& head, const Frame& f, const Surface& screen, const Rect& v);
  void present_head(Head& head, const Surface& screen, const Region& dirty);
  void refresh_all(Head& head);

  Mode mode_ = Mode::OwnWindow;
  bool sdl_up_ = false;
  bool x11_ = false;
  int scale_ = 1;
  const Surface* icon_ = nullptr;  // set on every window we make
  int box_w_ = 0, box_h_ = 0;  // full screen: the box of all monitors, in layout pixels
  std::vector<Head> heads_{1};  // on X11 always one
  x11::Image shm_;              // the first head's, on X11
  GC shm_gc_{};
  bool shm_failed_ = false;
  Display* xdisplay_ = nullptr;
  ::Window xwindow_ = 0;
  bool shown_ = false;
  bool resized_ = false;
  bool gone_reported_ = false;
  bool refilling_ = false;
  bool cursor_visible_ = true;
  const Surface* last_screen_ = nullptr;
  int mouse_x_ = 0, mouse_y_ = 0;  // last reported, virtual pixels
  int root_x_ = INT_MIN, root_y_ = INT_MIN;  // the pointer in layout pixels
  std::string target_;
  std::string display_;  // the display, as the loader named it
  std::vector<Pixel> row_;

  host::EventLoop loop_;
  // Without X11 SDL does the waiting; a thread turns the signal pipe into
  // an SDL event that wakes it.
  std::thread signal_thread_;
  std::atomic<bool> signal_arrived_{false};
  Uint32 signal_event_type_ = 0;
  std::optional<x11::ErrorTrap> x_errors_;
  x11::ConnectionWatch connection_;
};

// Whether the X window exists, asked on a connection of our own so that a
// bad id is a clean error rather than an X error inside SDL; with id 0, the
// root window's id is looked up.
bool find_x_window(const std::string& display, unsigned long& id, std::string& error) {
  Display* d = x11::open_display(display, error);
  if (!d) return false;
  bool ok = true;
  if (!id)
    id = DefaultRootWindow(d);
  else
    ok = x11::check_window(d, id, error);
  XCloseDisplay(d);
  return ok;
}

SdlHost::~SdlHost() {
  if (signal_thread_.joinable()) {
    loop_.signals().wake();
    signal_thread_.join();
  }
  shm_.destroy(connection_.lost());
  if (shm_gc_ && !connection_.lost()) XFreeGC(xdisplay_, shm_gc_);
  // With the server gone SDL would wait for it for ever (its window's
  // unmapping is waited for): the process is ending, so nothing of SDL's
  // is let go.
  if (connection_.lost()) return;
  for (Head& h : heads_) {
    h.wl.reset();  // before SDL closes the connection
    if (h.window) SDL_DestroyWindow(h.window);
  }
  if (sdl_up_) SDL_Quit();
  x_errors_.reset();
  x11::watch_window(0);
}

bool SdlHost::open(const DisplayConfig& o, std::string& error) {
  scale_ = std::max(1, o.scale);
  icon_ = o.icon;
  heads_.front().view.scale = scale_;
  std::optional<unsigned long> xid;
  switch (o.mode) {
    case DisplayConfig::Mode::Embedded:
      mode_ = Mode::Embedded;
      xid = o.window_id;
      break;
    case DisplayConfig::Mode::FullScreen: mode_ = Mode::FullScreen; break;
    case DisplayConfig::Mode::Window: mode_ = Mode::OwnWindow; break;
    case DisplayConfig::Mode::Native:
      error = "native windows are made by their own host";
      return false;
  }

  const bool x11 = o.driver == DisplayConfig::Driver::X11;
  if (mode_ == Mode::Embedded && !x11) {
    error = "drawing into an existing window needs X11";
    return false;
  }
  if (mode_ == Mode::Embedded && !find_x_window(o.display, *xid, error)) return false;
  display_ = o.display;

  if (!sdl::start_video(x11, mode_ == Mode::FullScreen, error)) return false;
  sdl_up_ = true;
  x11_ = x11;
  if (x11_) x_errors_.emplace();
  if (x11_) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);

  bool ok = false;
  switch (mode_) {
    case Mode::Embedded: ok = open_embedded(*xid, error); break;
    case Mode::FullScreen: ok = open_fullscreen(o, error); break;
    case Mode::OwnWindow: ok = open_own_window(o, error); break;
  }
  return ok && finish_open(o.display.empty() ? "wayland-0" : o.display, error);
}

bool SdlHost::open_embedded(unsigned long xid, std::string& error) {
  if (!x11_) {
    error = "drawing into an existing window needs X11";
    return false;
  }
  x11::watch_window(xid);
  Head& h = heads_.front();
  h.window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(uintptr_t(xid)));
  if (!h.window) {
    error = std::string("cannot draw into the X window: ") + SDL_GetError();
    return false;
  }
  int w = 0, ht = 0;
  SDL_GetWindowSize(h.window, &w, &ht);
  h.view = sdl::Viewport::centred(w, ht, std::max(1, w / scale_), std::max(1, ht / scale_), scale_);
  shown_ = true;  // the owner maps it; we never do
  return true;
}

// A window at `place` (layout pixels) whose origin is (box_x, box_y) in the
// box of all monitors; its view shows that part of the centred screen.
bool SdlHost::add_head(const SDL_Rect& place, int box_x, int box_y, Uint32 flags, std::string& error) {
  Head h;
  h.window = SDL_CreateWindow("Zorb", place.x, place.y, place.w, place.h, flags | SDL_WINDOW_HIDDEN);
  if (!h.window) {
    error = std::string("cannot make a window: ") + SDL_GetError();
    return false;
  }
  sdl::set_window_icon(h.window, icon_);
  const Head& first = heads_.front();
  h.box_x = box_x;
  h.box_y = box_y;
  h.view = sdl::Viewport::part(box_w_, box_h_, first.view.virt_w, first.view.virt_h, scale_, box_x, box_y,
                               place.w, place.h);
  if (!heads_.front().window)
    heads_.front() = h;
  else
    heads_.push_back(h);
  return true;
}

bool SdlHost::open_fullscreen(const DisplayConfig& o, std::string& error) {
  // The monitors, in layout pixels.
  std::vector<SDL_Rect> monitors;
  if (x11_) {
    Display* d = x11::open_display(o.display, error);
    if (!d) return false;
    for (const Rect& h : x11::heads(d)) monitors.push_back(SDL_Rect{h.left, h.top, h.width(), h.height()});
    XCloseDisplay(d);
  } else {
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i)
      if (SDL_Rect b{}; SDL_GetDisplayBounds(i, &b) == 0 && b.w > 0 && b.h > 0) monitors.push_back(b);
  }
  if (monitors.empty()) {
    error = std::string("cannot read the display's size: ") + SDL_GetError();
    return false;
  }
  // One monitor asked for: it alone is the box.
  if (o.monitor) {
    if (*o.monitor < 0 || size_t(*o.monitor) >= monitors.size()) {
      error = "the display has no monitor " + std::to_string(*o.monitor);
      return false;
    }
    monitors = {monitors[size_t(*o.monitor)]};
  }
  SDL_Rect box = monitors.front();
  for (const SDL_Rect& m : monitors) SDL_UnionRect(&box, &m, &box);
  box_w_ = box.w;
  box_h_ = box.h;
  Head& first = heads_.front();
  first.view.virt_w = o.width ? *o.width : std::max(1, box.w / scale_);
  first.view.virt_h = o.height ? *o.height : std::max(1, box.h / scale_);

  if (!x11_) {
    // One full-screen window an output.
    for (const SDL_Rect& m : monitors)
      if (!add_head(m, m.x - box.x, m.y - box.y, SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS, error))
        return false;
    return true;
  }
  SDL_Rect sdl_display{};
  const bool one_monitor = monitors.size() == 1 && SDL_GetDisplayBounds(0, &sdl_display) == 0 &&
                           SDL_RectEquals(&sdl_display, &box);
  if (one_monitor)
    return add_head(box, 0, 0, SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS, error);
  // A window manager makes a window full screen on one monitor only: a
  // window that covers them all stays out of its hands, as XScreenSaver's do.
  SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, "1");
  const bool ok = add_head(box, 0, 0, SDL_WINDOW_BORDERLESS, error);
  SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, "0");
  return ok;
}

bool SdlHost::open_own_window(const DisplayConfig& o, std::string& error) {
  const int vw = o.width ? *o.width : kDefaultWindowWidth;
  const int vh = o.height ? *o.height : kDefaultWindowHeight;
  Head& h = heads_.front();
  h.window = SDL_CreateWindow("Zorb", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, vw * scale_, vh * scale_,
                              SDL_WINDOW_HIDDEN);
  if (!h.window) {
    error = std::string("cannot make a window: ") + SDL_GetError();
    return false;
  }
  sdl::set_window_icon(h.window, icon_);
  h.view = sdl::Viewport::centred(vw * scale_, vh * scale_, vw, vh, scale_);
  return true;
}

bool SdlHost::finish_open(const std::string& wayland_name, std::string& error) {
  std::string display_name;
  if (x11_) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(heads_.front().window, &info) || info.subsystem != SDL_SYSWM_X11) {
      error = std::string("cannot reach the X window: ") + SDL_GetError();
      return false;
    }
    xdisplay_ = info.info.x11.display;
    xwindow_ = info.info.x11.window;
    connection_.watch(xdisplay_);
    display_name = x11::display_name(xdisplay_);
    if (mode_ == Mode::Embedded) {
      // Input on that window belongs to its owner: only size changes,
      // destruction and exposure are ours.
      XSelectInput(xdisplay_, xwindow_, StructureNotifyMask | ExposureMask);
      XFlush(xdisplay_);
    }
  }
  if (!x11_) {
    target_ = "wayland-" + wayland_name;
  } else if (mode_ == Mode::Embedded) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "-0x%lx", static_cast<unsigned long>(xwindow_));
    target_ = "x11-" + display_name + buf;
  } else {
    target_ = "x11-" + display_name + "-screen";
  }

  if (!loop_.open(error)) return false;
  if (!x11_) {
    signal_event_type_ = SDL_RegisterEvents(1);
    signal_thread_ = sdl::forward_signals(loop_.signals(), signal_arrived_, signal_event_type_);
  }

  if (Frame f; !frame(heads_.front(), f) && mode_ == Mode::Embedded) {
    error = std::string("cannot draw into the X window: ") + SDL_GetError();
    return false;
  }
  // Every window of ours is mapped at the first wait, once the loader knows
  // this is the only saver on its screen.
  query_pointer();
  return true;
}

void SdlHost::show_window() {
  if (shown_) return;
  shown_ = true;
  for (Head& h : heads_) SDL_ShowWindow(h.window);
  if (mode_ == Mode::FullScreen) {
    for (Head& h : heads_) SDL_RaiseWindow(h.window);
    if (x11_) {
      // The saver takes the keys wherever the pointer is.
      XSetInputFocus(xdisplay_, xwindow_, RevertToParent, CurrentTime);
      XFlush(xdisplay_);
    }
  }
  for (Head& h : heads_) {
    on_window_size_changed(h);
    refresh_all(h);
  }
  query_pointer();
}

void SdlHost::query_pointer() {
  int wx = 0, wy = 0;
  Head* head = &heads_.front();
  if (x11_) {
    ::Window root, child;
    int rx = 0, ry = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(xdisplay_, xwindow_, &root, &child, &rx, &ry, &wx, &wy, &mask)) return;
    root_x_ = rx;
    root_y_ = ry;
  } else {
    // Known only once the pointer is over one of our windows (see on_motion).
    SDL_Window* focus = SDL_GetMouseFocus();
    head = focus ? head_of(SDL_GetWindowID(focus)) : nullptr;
    if (!head || root_x_ == INT_MIN) return;
    SDL_GetMouseState(&wx, &wy);
  }
  head->view.to_virtual(wx, wy, mouse_x_, mouse_y_);
}

SdlHost::Head* SdlHost::head_of(Uint32 window_id) {
  for (Head& h : heads_)
    if (h.window && SDL_GetWindowID(h.window) == window_id) return &h;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Events

void SdlHost::pump() {
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) translate(e);
  if (x11::watched_window_gone() && !gone_reported_) {
    // The window we drew into is gone: the run is over.
    gone_reported_ = true;
    InputEvent close;
    close.kind = InputEvent::Kind::Close;
    push(close);
  }
}

void SdlHost::dispatch() {
  if (connection_.lost()) throw DisplayLost("lost the connection to display " + display_);
  pump();
  for (Head& h : heads_)
    if (h.wl && h.wl->waiting() && shown_) h.wl->put(nullptr, 0);
  if (connection_.lost()) throw DisplayLost("lost the connection to display " + display_);
}

bool SdlHost::prepare(std::vector<pollfd>& fds) {
  if (XPending(xdisplay_) > 0) return false;  // already read from the socket
  fds.push_back(pollfd{ConnectionNumber(xdisplay_), POLLIN, 0});
  return true;
}

void SdlHost::finish(const pollfd*, size_t) {}  // SDL reads the connection in the next pump

bool SdlHost::own_wait(int timeout_ms) {
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, timeout_ms)) translate(e);
  return true;
}

bool SdlHost::poll_event(InputEvent& ev) { return loop_.poll(ev, *this); }

bool SdlHost::wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) {
  // A window of our own appears once the program has drawn its first
  // picture (or, at the latest, when it first waits).
  if (!shown_) show_window();
  return loop_.wait(ev, deadline_ms, *this);
}

void SdlHost::translate(const SDL_Event& e) {
  const bool input = mode_ != Mode::Embedded;  // an embedded window's input is its owner's
  InputEvent ev;
  Head* head = nullptr;
  switch (e.type) {
    case SDL_WINDOWEVENT: head = head_of(e.window.windowID); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: head = head_of(e.key.windowID); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: head = head_of(e.button.windowID); break;
    case SDL_MOUSEMOTION: head = head_of(e.motion.windowID); break;
    default: break;
  }
  switch (e.type) {
    case SDL_QUIT:
      ev.kind = InputEvent::Kind::Close;
      push(ev);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          ev.kind = InputEvent::Kind::Close;
          push(ev);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          if (head) refresh_all(*head);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          if (head) on_window_size_changed(*head);
          break;
        default: break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (!input) break;
      ev.kind = e.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
      ev.vk = sdl::virtual_key(e.key.keysym);
      push(ev);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (!input || !head || e.button.which == SDL_TOUCH_MOUSEID) break;
      if (e.button.button == SDL_BUTTON_LEFT)
        ev.button = MouseButton::Left;
      else if (e.button.button == SDL_BUTTON_RIGHT)
        ev.button = MouseButton::Right;
      else if (e.button.button == SDL_BUTTON_MIDDLE)
        ev.button = MouseButton::Middle;
      else
        break;
      ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
      head->view.to_virtual(e.button.x, e.button.y, ev.x, ev.y);
      mouse_x_ = ev.x;
      mouse_y_ = ev.y;
      push(ev);
      break;
    }
    case SDL_MOUSEMOTION:
      if (!input || !head || e.motion.which == SDL_TOUCH_MOUSEID) break;
      on_motion(*head, e.motion.x, e.motion.y);
      break;
    case SDL_SYSWMEVENT:
      if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11) on_x_event(e.syswm.msg->msg.x11.event);
      break;
    default:  // among them the signal thread's wake-up, read through signal_arrived_
      break;
  }
}

void SdlHost::on_x_event(const XEvent& xe) {
  if (xe.type == DestroyNotify && mode_ == Mode::Embedded && xe.xdestroywindow.window == xwindow_)
    x11::mark_watched_window_gone();
}

// SDL reports motion also when the focus changes, the cursor is hidden or
// the window moves under a still pointer. A mouse move is reported only when
// the pointer's place on the display changed, and then with where it is now
// (later motion already queued adds nothing, as Windows folds mouse moves).
//
// On Wayland a client learns where the pointer is only when it enters one
// of its surfaces, and a window stays where the compositor put it: the
// first motion (the pointer found over the new window) tells where it is
// and is no move; later ones are moves in window pixels.
void SdlHost::on_motion(Head& head, int event_x, int event_y) {
  int wx = event_x, wy = event_y;
  int rx = head.box_x + event_x, ry = head.box_y + event_y;
  if (x11_) {
    ::Window root, child;
    unsigned int mask = 0;
    if (!XQueryPointer(xdisplay_, xwindow_, &root, &child, &rx, &ry, &wx, &wy, &mask)) return;
  }
  int vx, vy;
  head.view.to_virtual(wx, wy, vx, vy);
  if (!x11_ && root_x_ == INT_MIN) {
    root_x_ = rx;
    root_y_ = ry;
    mouse_x_ = vx;
    mouse_y_ = vy;
    return;
  }
  const bool pointer_moved = rx != root_x_ || ry != root_y_;
  root_x_ = rx;
  root_y_ = ry;
  if (vx == mouse_x_ && vy == mouse_y_) return;
  mouse_x_ = vx;
  mouse_y_ = vy;
  if (!pointer_moved) return;  // the window moved, not the mouse
  InputEvent ev;
  ev.kind = InputEvent::Kind::MouseMove;
  ev.x = vx;
  ev.y = vy;
  push(ev);
}

void SdlHost::on_window_size_changed(Head& head) {
  int w = 0, h = 0;
  SDL_GetWindowSize(head.window, &w, &h);
  sdl::Viewport& v = head.view;
  if (w <= 0 || h <= 0) return;
  if (w == v.win_w && h == v.win_h) return;
  if (mode_ == Mode::Embedded) {
    const int vw = std::max(1, w / scale_), vh = std::max(1, h / scale_);
    if (vw != v.virt_w || vh != v.virt_h) resized_ = true;
    v = sdl::Viewport::centred(w, h, vw, vh, scale_);
  } else if (mode_ == Mode::FullScreen) {
    // The screen stays centred in the box of all monitors.
    v = sdl::Viewport::part(box_w_, box_h_, v.virt_w, v.virt_h, scale_, head.box_x, head.box_y, w, h);
  } else {
    v = sdl::Viewport::centred(w, h, v.virt_w, v.virt_h, scale_);
  }
  drop_frame(head);  // a new one for the new size
  if (shown_) refresh_all(head);
}

bool SdlHost::screen_resized(int& w, int& h) {
  if (!resized_) return false;
  resized_ = false;
  w = heads_.front().view.virt_w;
  h = heads_.front().view.virt_h;
  return true;
}

// ---------------------------------------------------------------------------
// Presentation

bool SdlHost::frame(Head& head, Frame& f) {
  const bool first = &head == &heads_.front();
  if (x11_ && first && !shm_.ok() && !shm_failed_ && !head.fb) {
    XWindowAttributes attr{};
    if (XGetWindowAttributes(xdisplay_, xwindow_, &attr) && x11::direct_visual(attr.visual, attr.depth) &&
        shm_.create(xdisplay_, attr.visual, attr.depth, head.view.win_w, head.view.win_h)) {
      if (!shm_gc_) {
        XGCValues gcv{};
        gcv.graphics_exposures = False;
        shm_gc_ = XCreateGC(xdisplay_, xwindow_, GCGraphicsExposures, &gcv);
      }
      head.redraw_all = true;
    } else {
      shm_failed_ = true;
    }
  }
  if (first && shm_.ok()) {
    Surface& s = shm_.surface();
    f = Frame{reinterpret_cast<uint8_t*>(s.row(0)), shm_.pitch(), s.width, s.height, SDL_PIXELFORMAT_ARGB8888, 4};
    return true;
  }
  if (!x11_ && !head.wl && !head.wl_failed && !head.fb) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    auto image = std::make_shared<sdl::WaylandShmImage>();
    if (SDL_GetWindowWMInfo(head.window, &info) && info.subsystem == SDL_SYSWM_WAYLAND &&
        image->create(info.info.wl.display, info.info.wl.surface, head.view.win_w, head.view.win_h)) {
      head.wl = std::move(image);
      head.redraw_all = true;
    } else {
      head.wl_failed = true;
    }
  }
  if (head.wl) {
    f = Frame{head.wl->pixels(), head.wl->pitch(), head.wl->width(), head.wl->height(), SDL_PIXELFORMAT_ARGB8888, 4};
    return true;
  }
  if (!head.fb) {
    head.fb = SDL_GetWindowSurface(head.window);
    if (!head.fb) return false;
    SDL_FillRect(head.fb, nullptr, SDL_MapRGB(head.fb->format, 0, 0, 0));
    head.redraw_all = true;
  }
  f = Frame{static_cast<uint8_t*>(head.fb->pixels), head.fb->pitch, head.fb->w, head.fb->h,
            head.fb->format->format, head.fb->format->BytesPerPixel};
  return true;
}

void SdlHost::drop_frame(Head& head) {
  if (&head == &heads_.front()) {
    shm_.destroy();
    shm_failed_ = false;
  }
  head.wl.reset();
  head.wl_failed = false;
  head.fb = nullptr;
  head.redraw_all = true;
}

bool SdlHost::push(Head& head, const SDL_Rect* rects, int n) {
  if (n <= 0) return true;
  if (&head == &heads_.front() && shm_.ok()) {
    if (connection_.lost()) return true;
    for (int i = 0; i < n; ++i) shm_.put(xwindow_, shm_gc_, Rect::xywh(rects[i].x, rects[i].y, rects[i].w, rects[i].h));
    shm_.flush();
    return true;
  }
  if (head.wl) return head.wl->put(rects, n);
  if (SDL_UpdateWindowSurfaceRects(head.window, rects, n) == 0) return true;
  // SDL let go of its framebuffer (on Wayland it does when the window is
  // first shown): take a new one and show the whole screen in it.
  drop_frame(head);
  if (refilling_) return false;
  refilling_ = true;
  refresh_all(head);
  refilling_ = false;
  return false;
}

// Copies a virtual rectangle of the screen (already inside both the screen
// and the virtual screen) into the frame, each pixel scale x scale.
void SdlHost::copy_rect(const Head& head, const Frame& f, const Surface& screen, const Rect& v) {
  const sdl::Viewport& view = head.view;
  const Rect w = view.to_window(v);
  const Rect out{std::max(w.left, 0), std::max(w.top, 0), std::min(w.right, f.w), std::min(w.bottom, f.h)};
  if (w.empty() || out.empty()) return;
  const bool direct = f.format == SDL_PIXELFORMAT_RGB888 || f.format == SDL_PIXELFORMAT_ARGB8888;
  const int width = out.width();
  int built_for = INT_MIN;
  for (int wy = out.top; wy < out.bottom; ++wy) {
    const Pixel* src = view.window_row(screen, wy, out.left, width, row_, built_for);
    uint8_t* dst = f.pixels + size_t(wy) * size_t(f.pitch) + size_t(out.left) * size_t(f.bpp);
    if (direct)
      std::memcpy(dst, src, size_t(width) * sizeof(Pixel));
    else
      SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_ARGB8888, src, width * int(sizeof(Pixel)), f.format, dst, f.pitch);
  }
}

void SdlHost::present(const Surface& screen, const Region& dirty) {
  last_screen_ = &screen;
  if (x11::watched_window_gone()) return;
  for (Head& h : heads_) present_head(h, screen, dirty);
}

void SdlHost::present_head(Head& head, const Surface& screen, const Region& dirty) {
  if (!head.window) return;
  Frame f;
  if (!frame(head, f)) return;
  const sdl::Viewport& view = head.view;
  const Rect limit{0, 0, std::min(screen.width, view.virt_w), std::min(screen.height, view.virt_h)};
  std::vector<Rect> parts;
  if (head.redraw_all)
    parts.push_back(limit);
  else
    parts = dirty.rects();
  std::vector<SDL_Rect> rects;
  for (const Rect& r : parts) {
    const Rect v{std::max(r.left, limit.left), std::max(r.top, limit.top), std::min(r.right, limit.right),
                 std::min(r.bottom, limit.bottom)};
    if (v.empty()) continue;
    const Rect w = view.to_window(v);
    if (w.empty()) continue;  // on another monitor
    copy_rect(head, f, screen, v);
    rects.push_back(SDL_Rect{w.left, w.top, w.width(), w.height()});
  }
  if (head.redraw_all) {
    head.redraw_all = false;
    rects.assign(1, SDL_Rect{0, 0, f.w, f.h});  // the border round a centred screen too
  }
  if (!shown_) return;  // shown (and pushed whole) at the first wait
  push(head, rects.data(), int(rects.size()));
}

// Pushes the whole frame again (after an exposure or a new size), refilling
// it from the last screen first when it was remade.
void SdlHost::refresh_all(Head& head) {
  if (!head.window || x11::watched_window_gone()) return;
  Frame f;
  if (!frame(head, f)) return;
  if (head.redraw_all && last_screen_) {
    const Surface& s = *last_screen_;
    const Rect limit{0, 0, std::min(s.width, head.view.virt_w), std::min(s.height, head.view.virt_h)};
    if (!limit.empty()) copy_rect(head, f, s, limit);
    head.redraw_all = false;
  }
  const SDL_Rect all{0, 0, f.w, f.h};
  push(head, &all, 1);
}

void SdlHost::set_cursor_visible(bool visible) {
  cursor_visible_ = visible;
  // The cursor over an embedded window is its owner's to set.
  if (mode_ != Mode::Embedded && heads_.front().window) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

std::unique_ptr<Host> make_sdl_host(const DisplayConfig& options, std::string& error) {
  if (options.mode == DisplayConfig::Mode::Native) return sdl::make_native_host(options, error);
  auto host = std::make_unique<SdlHost>();
  if (!host->open(options, error)) return nullptr;
  return host;
}

}  // namespace zorb
