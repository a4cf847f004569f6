// The native-window mode of the SDL host: the screen is the display (its
// first monitor), and every top-level window of the program is an
// undecorated SDL window of exactly its size at its place. Our own frame is
// drawn by the platform; a press on its caption or its sizing border is
// handed to the window manager (SDL_SetWindowHitTest), which then moves or
// sizes the window as it does every other. What the desktop does to a
// window (a move, a new size, the focus, a close request) is reported as an
// InputEvent; what the platform does to one is carried out here and never
// reported back, so neither side echoes the other.
//
// Each window shows the pixels of its own surface through SDL's window
// framebuffer (XShm on X11), which also serves as the backing store for
// exposures. Waiting is as in the other modes, the kit's loop: poll() on
// the X connection and the signal pipe, or SDL's own wait with a thread for
// the signal pipe.

#include "native_windows.h"

#include "sdl_start.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "event_loop.h"
#include "sdl_keys.h"
#include "zorb/sdl_frame_hit.h"

// Xlib last: its macros (None, Bool, Status...) must not meet our headers.
#include <SDL2/SDL.h>
#include "x_display.h"
#include "x_errors.h"
#include <SDL2/SDL_syswm.h>

namespace zorb::sdl {

void set_window_icon(SDL_Window* window, const Surface* icon) {
  if (!window || !icon || icon->width <= 0 || icon->height <= 0) return;
  // Our pixels are 0x00RRGGBB; the icon is opaque.
  std::vector<Uint32> argb(icon->pixels.size());
  for (size_t i = 0; i < argb.size(); ++i) argb[i] = icon->pixels[i] | 0xFF000000u;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), icon->width, icon->height, 32,
                                                      icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return;
  SDL_SetWindowIcon(window, s);
  SDL_FreeSurface(s);
}

namespace {

struct NativeWindow {
  unsigned id = 0;
  SDL_Window* sdl = nullptr;
  Rect rect;  // on the screen, as last told or reported
  NativeWindows::Frame frame;
  bool shown = false;
};

// Where a point of the window falls for the desktop: on the caption (the
// window moves), on the sizing border (it sizes) or elsewhere (ours).
SDL_HitTestResult hit_test(SDL_Window* window, const SDL_Point* p, void* data) {
  const NativeWindow& nw = *static_cast<const NativeWindow*>(data);
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  switch (frame_hit(nw.frame, w, h, p->x, p->y)) {
    case FrameHit::Ours: return SDL_HITTEST_NORMAL;
    case FrameHit::Move: return SDL_HITTEST_DRAGGABLE;
    case FrameHit::Top: return SDL_HITTEST_RESIZE_TOP;
    case FrameHit::Bottom: return SDL_HITTEST_RESIZE_BOTTOM;
    case FrameHit::Left: return SDL_HITTEST_RESIZE_LEFT;
    case FrameHit::Right: return SDL_HITTEST_RESIZE_RIGHT;
    case FrameHit::TopLeft: return SDL_HITTEST_RESIZE_TOPLEFT;
    case FrameHit::TopRight: return SDL_HITTEST_RESIZE_TOPRIGHT;
    case FrameHit::BottomLeft: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case FrameHit::BottomRight: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
  }
  return SDL_HITTEST_NORMAL;
}

class NativeHost final : public Host, public NativeWindows, private host::WaitSource {
 public:
  ~NativeHost() override;
  bool open(const DisplayConfig& config, std::string& error);

  // Host
  int screen_width() const override { return display_.w; }
  int screen_height() const override { return display_.h; }
  uint64_t now_ms() override { return loop_.now_ms(); }
  int64_t calendar_time() override { return loop_.calendar_time(); }
  bool wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) override;
  bool poll_event(InputEvent& ev) override;
  void present(const Surface&, const Region&) override {}  // the screen itself is never shown
  void set_cursor_visible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }
  int cursor_x() const override { return mouse_x_; }
  int cursor_y() const override { return mouse_y_; }
  std::string target_name() const override { return target_; }
  int end_signal() const override { return loop_.end_signal(); }
  NativeWindows* native_windows() override { return this; }

  // NativeWindows
  void window_shown(unsigned id, const Rect& r, const std::string& title, unsigned owner,
                    const Frame& frame) override;
  void window_hidden(unsigned id) override;
  void window_moved(unsigned id, const Rect& r) override;
  void window_activated(unsigned id) override;
  void window_destroyed(unsigned id) override;
  void window_retitled(unsigned id, const std::string& title) override;
  void present_window(unsigned id, const Surface& pixels, const Region& dirty) override;

  const Surface* icon = nullptr;

 private:
  NativeWindow* find(unsigned id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.get();
  }
  NativeWindow* find_sdl(Uint32 sdl_id);
  // host::WaitSource
  void dispatch() override;
  bool prepare(std::vector<pollfd>& fds) override;
  void finish(const pollfd*, size_t) override {}  // SDL reads the connection in the next pump
  bool has_own_wait() const override { return !x11_; }
  bool own_wait(int timeout_ms) override;
  void pump();
  void translate(const SDL_Event& e);
  void on_window_event(const SDL_WindowEvent& e);
  void report_place(NativeWindow& w);
  void on_motion(const SDL_MouseMotionEvent& e);
  void push(const InputEvent& ev) { loop_.push(ev); }

  bool sdl_up_ = false;
  bool x11_ = false;
  Display* xdisplay_ = nullptr;
  SDL_Rect display_{0, 0, 0, 0};
  std::map<unsigned, std::unique_ptr<NativeWindow>> windows_;
  bool focus_lost_ = false;
  int mouse_x_ = 0, mouse_y_ = 0;
  std::string target_;
  std::string display_name_;  // as the loader named it

  host::EventLoop loop_;
  std::thread signal_thread_;
  std::atomic<bool> signal_arrived_{false};
  Uint32 signal_event_type_ = 0;
  std::optional<x11::ErrorTrap> x_errors_;
  x11::ConnectionWatch connection_;
};

NativeHost::~NativeHost() {
  if (signal_thread_.joinable()) {
    loop_.signals().wake();
    signal_thread_.join();
  }
  // With the server gone SDL would wait for it for ever: nothing of SDL's
  // is let go, the process is ending.
  if (connection_.lost()) return;
  for (auto& [id, w] : windows_)
    if (w->sdl) SDL_DestroyWindow(w->sdl);
  windows_.clear();
  if (sdl_up_) SDL_Quit();
  x_errors_.reset();
}

bool NativeHost::open(const DisplayConfig& config, std::string& error) {
  const bool x11 = config.driver == DisplayConfig::Driver::X11;
  if (!sdl::start_video(x11, false, error)) return false;
  sdl_up_ = true;
  x11_ = x11;
  if (x11_) x_errors_.emplace();
  if (SDL_GetDisplayBounds(0, &display_) != 0 || display_.w <= 0 || display_.h <= 0) {
    error = std::string("cannot read the display's size: ") + SDL_GetError();
    return false;
  }


  display_name_ = config.display;
  if (!loop_.open(error)) return false;
  if (x11_) {
    // The X connection SDL waits on: the first window we make tells it;
    // until then an invisible probe window does.
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const bool ok = probe && SDL_GetWindowWMInfo(probe, &info) && info.subsystem == SDL_SYSWM_X11;
    if (ok) {
      xdisplay_ = info.info.x11.display;
      connection_.watch(xdisplay_);
    }
    if (probe) SDL_DestroyWindow(probe);
    if (!ok) {
      error = std::string("cannot reach the X display: ") + SDL_GetError();
      return false;
    }
    // The instance lock's name for this screen, as the one-window modes name it.
    target_ = "x11-" + x11::display_name(xdisplay_) + "-screen";
  } else {
    target_ = "wayland-" + (config.display.empty() ? std::string("wayland-0") : config.display);
    signal_event_type_ = SDL_RegisterEvents(1);
    signal_thread_ = sdl::forward_signals(loop_.signals(), signal_arrived_, signal_event_type_);
  }
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  mouse_x_ = gx - display_.x;
  mouse_y_ = gy - display_.y;
  return true;
}

NativeWindow* NativeHost::find_sdl(Uint32 sdl_id) {
  for (auto& [id, w] : windows_)
    if (w->sdl && SDL_GetWindowID(w->sdl) == sdl_id) return w.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// What the platform does to its windows

void NativeHost::window_shown(unsigned id, const Rect& r, const std::string& title, unsigned owner,
                              const Frame& frame) {
  NativeWindow* w = find(id);
  if (!w) {
    auto made = std::make_unique<NativeWindow>();
    made->id = id;
    made->rect = r;
    made->frame = frame;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    // A popup menu is placed as asked and never focused (on X11 an
    // override-redirect window); the focus stays with its owner.
    if (frame.popup) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
    if (frame.border > 0 && !frame.popup) flags |= SDL_WINDOW_RESIZABLE;
    made->sdl = SDL_CreateWindow(title.c_str(), display_.x + r.left, display_.y + r.top,
                                 std::max(1, r.width()), std::max(1, r.height()), flags);
    if (!made->sdl) return;  // the program goes on; the window is not shown
    set_window_icon(made->sdl, icon);
    if (frame.min_width > 0 && frame.min_height > 0)
      SDL_SetWindowMinimumSize(made->sdl, frame.min_width, frame.min_height);
    if (!frame.popup) SDL_SetWindowHitTest(made->sdl, hit_test, made.get());
    if (NativeWindow* o = find(owner); o && o->sdl && !frame.popup)
      SDL_SetWindowModalFor(made->sdl, o->sdl);
    w = made.get();
    windows_[id] = std::move(made);
  }
  if (w->shown) return;
  w->shown = true;
  SDL_ShowWindow(w->sdl);
  if (!w->frame.popup) SDL_RaiseWindow(w->sdl);
}

void NativeHost::window_hidden(unsigned id) {
  NativeWindow* w = find(id);
  if (!w || !w->shown) return;
  w->shown = false;
  SDL_HideWindow(w->sdl);
}

void NativeHost::window_moved(unsigned id, const Rect& r) {
  NativeWindow* w = find(id);
  if (!w) return;
  const Rect old = w->rect;
  w->rect = r;
  if (r.width() != old.width() || r.height() != old.height())
    SDL_SetWindowSize(w->sdl, std::max(1, r.width()), std::max(1, r.height()));
  if (r.left != old.left || r.top != old.top)
    SDL_SetWindowPosition(w->sdl, display_.x + r.left, display_.y + r.top);
}

void NativeHost::window_activated(unsigned id) {
  NativeWindow* w = find(id);
  if (w && w->shown && !w->frame.popup) SDL_RaiseWindow(w->sdl);
}

void NativeHost::window_retitled(unsigned id, const std::string& title) {
  if (NativeWindow* w = find(id); w && w->sdl) SDL_SetWindowTitle(w->sdl, title.c_str());
}

void NativeHost::window_destroyed(unsigned id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  if (it->second->sdl) SDL_DestroyWindow(it->second->sdl);
  windows_.erase(it);
}

void NativeHost::present_window(unsigned id, const Surface& pixels, const Region& dirty) {
  NativeWindow* w = find(id);
  if (!w || !w->sdl) return;
  SDL_Surface* fb = SDL_GetWindowSurface(w->sdl);
  if (!fb) return;
  const Rect limit{0, 0, std::min(pixels.width, fb->w), std::min(pixels.height, fb->h)};
  const bool direct = fb->format->format == SDL_PIXELFORMAT_RGB888 ||
                      fb->format->format == SDL_PIXELFORMAT_ARGB8888;
  std::vector<SDL_Rect> rects;
  for (const Rect& d : dirty.rects()) {
    const Rect r = d.intersect(limit);
    if (r.empty()) continue;
    for (int y = r.top; y < r.bottom; ++y) {
      const Pixel* src = pixels.row(y) + r.left;
      uint8_t* dst = static_cast<uint8_t*>(fb->pixels) + size_t(y) * size_t(fb->pitch) +
                     size_t(r.left) * size_t(fb->format->BytesPerPixel);
      if (direct)
        std::memcpy(dst, src, size_t(r.width()) * sizeof(Pixel));
      else
        SDL_ConvertPixels(r.width(), 1, SDL_PIXELFORMAT_ARGB8888, src,
                          r.width() * int(sizeof(Pixel)), fb->format->format, dst, fb->pitch);
    }
    rects.push_back(SDL_Rect{r.left, r.top, r.width(), r.height()});
  }
  if (!rects.empty()) SDL_UpdateWindowSurfaceRects(w->sdl, rects.data(), int(rects.size()));
}

// ---------------------------------------------------------------------------
// What the desktop does

void NativeHost::pump() {
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) translate(e);
  // The focus going from one of our windows to another comes as a loss and
  // a gain; only a loss with no gain after it leaves none of ours active.
  if (focus_lost_) {
    focus_lost_ = false;
    if (!SDL_GetKeyboardFocus()) {
      InputEvent ev;
      ev.kind = InputEvent::Kind::WindowFocus;
      ev.window = 0;
      push(ev);
    }
  }
}

void NativeHost::dispatch() {
  if (connection_.lost()) throw DisplayLost("lost the connection to display " + display_name_);
  pump();
  if (connection_.lost()) throw DisplayLost("lost the connection to display " + display_name_);
}

bool NativeHost::prepare(std::vector<pollfd>& fds) {
  if (XPending(xdisplay_) > 0) return false;  // already read from the socket
  fds.push_back(pollfd{ConnectionNumber(xdisplay_), POLLIN, 0});
  return true;
}

bool NativeHost::own_wait(int timeout_ms) {
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, timeout_ms)) translate(e);
  return true;
}

bool NativeHost::poll_event(InputEvent& ev) { return loop_.poll(ev, *this); }

bool NativeHost::wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) {
  return loop_.wait(ev, deadline_ms, *this);
}

void NativeHost::report_place(NativeWindow& w) {
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(w.sdl, &x, &y);
  SDL_GetWindowSize(w.sdl, &width, &height);
  const Rect now = Rect::xywh(x - display_.x, y - display_.y, width, height);
  if (now == w.rect || width <= 0 || height <= 0) return;
  w.rect = now;
  InputEvent ev;
  ev.kind = InputEvent::Kind::WindowMoved;
  ev.window = w.id;
  ev.x = now.left;
  ev.y = now.top;
  ev.width = now.width();
  ev.height = now.height();
  push(ev);
}

void NativeHost::on_window_event(const SDL_WindowEvent& e) {
  NativeWindow* w = find_sdl(e.windowID);
  if (!w) return;
  InputEvent ev;
  ev.window = w->id;
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      ev.kind = InputEvent::Kind::WindowClose;
      push(ev);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      if (SDL_GetWindowSurface(w->sdl)) SDL_UpdateWindowSurface(w->sdl);
      break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: report_place(*w); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      focus_lost_ = false;
      ev.kind = InputEvent::Kind::WindowFocus;
      push(ev);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST: focus_lost_ = true; break;
    default: break;
  }
}

// A mouse move is reported only when the pointer's place on the screen
// changed (SDL also reports motion when a window moves under it).
void NativeHost::on_motion(const SDL_MouseMotionEvent& e) {
  NativeWindow* w = find_sdl(e.windowID);
  if (!w) return;
  const int x = w->rect.left + e.x, y = w->rect.top + e.y;
  if (x == mouse_x_ && y == mouse_y_) return;
  mouse_x_ = x;
  mouse_y_ = y;
  InputEvent ev;
  ev.kind = InputEvent::Kind::MouseMove;
  ev.window = w->id;
  ev.x = x;
  ev.y = y;
  push(ev);
}

void NativeHost::translate(const SDL_Event& e) {
  InputEvent ev;
  switch (e.type) {
    case SDL_QUIT:
      ev.kind = InputEvent::Kind::Close;
      push(ev);
      break;
    case SDL_WINDOWEVENT: on_window_event(e.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      ev.kind = e.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
      ev.vk = virtual_key(e.key.keysym);
      push(ev);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      NativeWindow* w = find_sdl(e.button.windowID);
      if (!w) break;
      if (e.button.button == SDL_BUTTON_LEFT)
        ev.button = MouseButton::Left;
      else if (e.button.button == SDL_BUTTON_RIGHT)
        ev.button = MouseButton::Right;
      else if (e.button.button == SDL_BUTTON_MIDDLE)
        ev.button = MouseButton::Middle;
      else
        break;
      ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::ButtonDown
                                              : InputEvent::Kind::ButtonUp;
      ev.window = w->id;
      ev.x = mouse_x_ = w->rect.left + e.button.x;
      ev.y = mouse_y_ = w->rect.top + e.button.y;
      push(ev);
      break;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID) on_motion(e.motion);
      break;
    default:  // among them the signal thread's wake-up, read through signal_arrived_
      break;
  }
}

}  // namespace

std::unique_ptr<Host> make_native_host(const DisplayConfig& config, std::string& error) {
  auto host = std::make_unique<NativeHost>();
  host->icon = config.icon;
  if (!host->open(config, error)) return nullptr;
  return host;
}

}  // namespace zorb::sdl
