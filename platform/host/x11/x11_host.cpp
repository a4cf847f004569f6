// The X11 host. Three ways to show the screen:
//  - full screen: an override-redirect window over the bounding box of
//    every monitor (Xinerama's heads, else the root window), or over the
//    one monitor asked for, mapped at the program's first wait, the cursor
//    hidden through XFIXES;
//  - a window of our own, of the screen's size times the scale, centred on
//    the first monitor (the saver with --window, the setup with --desktop,
//    --screen, --scale or a screenshot);
//  - embedded: an existing X window (XScreenSaver's, by id, or the root
//    window); we draw into it at its size, follow its size and never map,
//    move or select input on it.
// The setup on the desktop, each top-level window an X window of its own,
// is the native-window host of x11_native.cpp, which make_x11_host hands
// DisplayConfig::Mode::Native.
//
// Full screen and embedded, one screen pixel a window pixel, no frames
// kept: no screen anywhere. Every change is drawn straight into the window
// (x11_screen.h); what the window's exposures report the program paints
// again (Exposed), as on Windows. Otherwise (a window of our own, scaled,
// or frames kept) the screen's pixels live in the window's image
// (xlib/x_image.h), drawn into in place where the platform can, copied in
// by present() where it cannot. Should the platform need the screen's
// pixels back, they are read from the window once: the image's way on.
//
// Waiting is the kit's loop (event_loop.h) on the X connection and the
// signal pipe until the program's next deadline. Before it sleeps the wait
// sends what is waiting and reads what XCB took in while sending (one
// read that finds nothing, as a rule); otherwise the connection is read
// only when poll says it is readable, so a run makes few system calls
// beyond its ticks, its puts and what the server sends. When the server
// goes away the wait ends the run (DisplayLost), naming the display.

#include "zorb/x11_host.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "event_loop.h"
#include "x11_keys.h"
#include "x11_native.h"
#include "x11_screen.h"
#include "x11_viewport.h"
#include "x11_window.h"

// Xlib last: its macros (None, Bool, Status...) must not meet our headers.
#include "x11_blanking.h"
#include "x_display.h"
#include "x_errors.h"
#include "x_heads.h"
#include "x_image.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>

namespace zorb {
namespace {

class X11Host final : public Host, private host::WaitSource {
 public:
  ~X11Host() override;
  bool open(const DisplayConfig& config, std::string& error);

  int screen_width() const override { return view_.virt_w; }
  int screen_height() const override { return view_.virt_h; }
  uint64_t now_ms() override { return loop_.now_ms(); }
  int64_t calendar_time() override { return loop_.calendar_time(); }
  bool wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) override;
  bool poll_event(InputEvent& ev) override;
  void present(const Surface& screen, const Region& dirty) override;
  void set_cursor_visible(bool visible) override;
  int cursor_x() const override { return mouse_x_; }
  int cursor_y() const override { return mouse_y_; }
  int end_signal() const override { return loop_.end_signal(); }
  std::string target_name() const override { return target_; }
  bool screen_resized(int& w, int& h) override;
  Surface* framebuffer() override { return direct_ && image_.ok() ? &image_.surface() : nullptr; }
  ServerPictures* server_pictures() override { return &drawing_; }
  ServerScreen* server_screen() override { return drawing_.screen() ? &drawing_ : nullptr; }

 private:
  // host::WaitSource
  void dispatch() override;
  bool prepare(std::vector<pollfd>& fds) override;
  void finish(const pollfd* fds, size_t n) override;

  bool open_fullscreen(const DisplayConfig& config, std::string& error);
  bool open_embedded(unsigned long xid, std::string& error);
  bool open_window(const DisplayConfig& config, std::string& error);
  void on_window_size(int width, int height);
  bool make_image(std::string& error);
  void show();
  void check_connection();
  void on_event(XEvent& e);
  void on_motion(int root_x, int root_y, int wx, int wy);
  void copy_rect(const Surface& screen, const Rect& v);
  // The platform keeps the screen from here on (it read it back): the
  // image's way, the image made here holding what the window shows.
  bool leave_server_screen(const Surface& screen);
  // Tells the platform that `r` (window pixels) shows nothing of the screen.
  void report_exposed(const Rect& r);
  bool window_alive() const { return !connection_.lost() && !x11::watched_window_gone(); }
  // Whether the connection broke, as Xlib or XCB (which sends the
  // server's drawing's requests) found: Xlib must then be asked nothing,
  // as a request on a broken connection can find no room in its buffer.
  bool broken() const {
    return connection_.lost() || xcb_connection_has_error(XGetXCBConnection(display_));
  }
  // Sends what is waiting: the image's puts, and Xlib's requests when there are any.
  void flush() {
    drawing_.flush_puts();
    if (xlib_pending_) XFlush(display_);
    xlib_pending_ = false;
    image_.flush();
    xcb_flush(XGetXCBConnection(display_));  // the server's drawing's requests
  }

  bool embedded_ = false;
  bool window_mode_ = false;  // a window of our own, the window manager's to place
  Atom wm_protocols_ = 0, wm_delete_ = 0;
  Display* display_ = nullptr;
  std::string name_;  // the display, as the loader named it
  ::Window window_ = 0;
  bool own_window_ = false;
  x11::WindowVisual vis_;  // of the window we draw into
  GC gc_{};
  bool gc_made_ = false;
  x11::Image image_;
  bool direct_ = false;      // the platform draws into the image
  bool redraw_all_ = false;  // the image was remade: push all of it at the next present
  x11::Viewport view_;
  int pending_w_ = 0, pending_h_ = 0;  // the embedded window's new size, not yet taken
  bool shown_ = false;
  bool cursor_hidden_ = false;
  bool have_xfixes_ = false;
  Cursor blank_cursor_ = 0;
  bool gone_reported_ = false;
  int mouse_x_ = 0, mouse_y_ = 0;  // last reported, virtual pixels
  int root_x_ = INT_MIN, root_y_ = INT_MIN;
  bool xlib_pending_ = false;  // Xlib requests not flushed yet
  std::string target_;
  std::vector<Pixel> row_;
  const Surface* last_screen_ = nullptr;  // what the last present showed
  bool server_ok_ = false;  // the screen may be drawn by the server alone
  x11::ServerDrawing drawing_;
  host::EventLoop loop_;
  x11::ServerBlanking blanking_;  // the server's own blanking, when it hides us
  std::optional<x11::ErrorTrap> errors_;
  x11::ConnectionWatch connection_;
};

// On a lost connection Xlib sends nothing and waits for nothing: what is
// let go here is then only our side's.
X11Host::~X11Host() {
  if (!display_) return;
  // A server gone shows in a read (a write to it would raise SIGPIPE)
  // before anything else is asked of Xlib.
  if (!connection_.lost()) XEventsQueued(display_, QueuedAfterReading);
  const bool lost = connection_.lost();
  if (!lost && broken()) {
    // XCB found the connection broken and Xlib has not yet: Xlib would
    // find out inside the next request and hand back no room for it.
    // Nothing is asked of it; the process is ending anyway.
    x11::watch_window(0);
    return;
  }
  image_.destroy(lost);
  drawing_.destroy(lost);
  // Once Xlib knows, its calls send nothing and only let go of our side,
  // where its buffer has room for them.
  if (!lost) {
    if (cursor_hidden_ && have_xfixes_) XFixesShowCursor(display_, window_);
    if (blank_cursor_) XFreeCursor(display_, blank_cursor_);
    if (own_window_) XDestroyWindow(display_, window_);
  }
  if (gc_made_ && (!lost || x11::request_room(display_, 64))) XFreeGC(display_, gc_);
  if (vis_.colormap && (!lost || x11::request_room(display_, 64))) XFreeColormap(display_, vis_.colormap);
  if (!lost || x11::request_room(display_, 256)) XCloseDisplay(display_);
  x11::watch_window(0);
}

bool X11Host::open(const DisplayConfig& c, std::string& error) {
  if (c.mode == DisplayConfig::Mode::Native) {
    error = "native windows are made by their own host";
    return false;
  }
  // The display the loader chose, and no other.
  name_ = c.display;
  display_ = x11::open_display(name_, error);
  if (!display_) return false;
  errors_.emplace();
  connection_.watch(display_);
  int ev_base = 0, err_base = 0;
  have_xfixes_ = XFixesQueryExtension(display_, &ev_base, &err_base);
  view_.scale = std::max(1, c.scale);

  embedded_ = c.mode == DisplayConfig::Mode::Embedded;
  window_mode_ = c.mode == DisplayConfig::Mode::Window;
  const bool ok = embedded_      ? open_embedded(c.window_id ? c.window_id : DefaultRootWindow(display_), error)
                  : window_mode_ ? open_window(c, error)
                                 : open_fullscreen(c, error);
  // A run that keeps what it shows needs the screen's pixels on our side.
  server_ok_ = !c.keeps_frames;
  if (!ok || !make_image(error) || !loop_.open(error)) return false;
  blanking_.open(display_);

  target_ = x11::target_name(display_, embedded_ ? window_ : 0);

  ::Window root, child;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  if (XQueryPointer(display_, window_, &root, &child, &rx, &ry, &wx, &wy, &mask)) {
    root_x_ = rx;
    root_y_ = ry;
    view_.to_virtual(wx, wy, mouse_x_, mouse_y_);
  }
  return true;
}

// The bounding box of every monitor, or the one monitor asked for.
bool X11Host::open_fullscreen(const DisplayConfig& c, std::string& error) {
  const std::vector<Rect> heads = x11::heads(display_);
  if (c.monitor && (*c.monitor < 0 || size_t(*c.monitor) >= heads.size())) {
    error = "the display has no monitor " + std::to_string(*c.monitor);
    return false;
  }
  const Rect box = c.monitor ? heads[size_t(*c.monitor)] : x11::bounding_box(heads);
  if (box.empty()) {
    error = "the display has no size";
    return false;
  }
  if (!x11::choose_visual(display_, vis_, error)) return false;
  window_ = x11::make_window(display_, vis_, box, c.icon, true);
  if (!window_) {
    error = "cannot make a window";
    return false;
  }
  own_window_ = true;
  const int scale = view_.scale;
  const int vw = c.width ? *c.width : std::max(1, box.width() / scale);
  const int vh = c.height ? *c.height : std::max(1, box.height() / scale);
  view_ = x11::Viewport::centred(box.width(), box.height(), vw, vh, scale);
  return true;
}

// A window of the screen's size (800 x 600 unless asked) times the scale,
// centred on the first monitor, of a size the window manager keeps.
bool X11Host::open_window(const DisplayConfig& c, std::string& error) {
  constexpr int kDefaultWidth = 800, kDefaultHeight = 600;
  if (!x11::choose_visual(display_, vis_, error)) return false;
  const Rect head = x11::heads(display_).front();
  const int scale = view_.scale;
  const int vw = c.width ? *c.width : kDefaultWidth;
  const int vh = c.height ? *c.height : kDefaultHeight;
  const int ww = vw * scale, wh = vh * scale;
  const int x = head.left + (head.width() - ww) / 2, y = head.top + (head.height() - wh) / 2;
  window_ = x11::make_window(display_, vis_,
                             Rect::xywh(x, y, ww, wh), c.icon, false);
  if (!window_) {
    error = "cannot make a window";
    return false;
  }
  own_window_ = true;
  wm_protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
  wm_delete_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display_, window_, &wm_delete_, 1);
  view_ = x11::Viewport::centred(ww, wh, vw, vh, scale);
  return true;
}

// The window manager gave our window another size: the screen stays as it
// is, centred in it.
void X11Host::on_window_size(int width, int height) {
  if (width <= 0 || height <= 0 || (width == view_.win_w && height == view_.win_h)) return;
  view_ = x11::Viewport::centred(width, height, view_.virt_w, view_.virt_h, view_.scale);
  std::string error;
  if (!make_image(error)) return;
  if (last_screen_) present(*last_screen_, Region(last_screen_->bounds()));
}

bool X11Host::open_embedded(unsigned long xid, std::string& error) {
  XWindowAttributes attr{};
  if (!x11::check_window(display_, xid, error) || !XGetWindowAttributes(display_, xid, &attr)) {
    if (error.empty()) error = "cannot read the window's attributes";
    return false;
  }
  if (!x11::direct_visual(attr.visual, attr.depth)) {
    error = "the window's visual is not 24-bit true colour";
    return false;
  }
  window_ = xid;
  vis_.visual = attr.visual;
  vis_.depth = attr.depth;
  x11::watch_window(xid);
  // Input on that window belongs to its owner: only size changes,
  // destruction and exposure are ours.
  XSelectInput(display_, window_, StructureNotifyMask | ExposureMask);
  const int scale = view_.scale;
  view_ = x11::Viewport::centred(attr.width, attr.height, std::max(1, attr.width / scale),
                                 std::max(1, attr.height / scale), scale);
  shown_ = true;  // the owner maps it; we never do
  return true;
}

bool X11Host::make_image(std::string& error) {
  if (!gc_made_) {
    XGCValues gcv{};
    gcv.graphics_exposures = False;
    gc_ = XCreateGC(display_, window_, GCGraphicsExposures, &gcv);
    gc_made_ = true;
    drawing_.open(display_, window_, gc_, vis_.visual, vis_.depth);
    drawing_.set_checks([this] { return window_alive(); },
                        [this] { return shown_ && direct_ && image_.ok() && view_.scale == 1; });
  }
  drawing_.set_view(view_.virt_w, view_.virt_h, view_.off_x, view_.off_y);
  // Full screen and embedded, one window pixel a screen pixel: the server
  // draws the screen, unless the run went the image's way already.
  if (server_ok_ && !image_.ok() && view_.scale == 1 && !window_mode_) {
    drawing_.set_screen(true);
    direct_ = false;
    redraw_all_ = false;
    return true;
  }
  if (!image_.create(display_, vis_.visual, vis_.depth, view_.win_w, view_.win_h)) {
    error = "cannot make an image of the window's size";
    return false;
  }
  // A window of our own can be given another size at any time: the platform
  // keeps its own screen there.
  direct_ = view_.identity() && !window_mode_;
  redraw_all_ = true;
  return true;
}

void X11Host::show() {
  if (shown_) return;
  shown_ = true;
  XMapRaised(display_, window_);
  xlib_pending_ = true;
  flush();
}

// ---------------------------------------------------------------------------
// Events

// The server went away: the run ends here, its outputs completed.
void X11Host::check_connection() {
  if (connection_.lost()) throw DisplayLost("lost the connection to display " + name_);
}

// Handles the events Xlib has already read; never touches the connection.
void X11Host::dispatch() {
  check_connection();
  while (XEventsQueued(display_, QueuedAlready) > 0) {
    XEvent e;
    XNextEvent(display_, &e);
    on_event(e);
  }
  if (x11::watched_window_gone() && !gone_reported_) {
    // The window we drew into is gone: the run is over.
    gone_reported_ = true;
    InputEvent close;
    close.kind = InputEvent::Kind::Close;
    loop_.push(close);
  }
}

bool X11Host::prepare(std::vector<pollfd>& fds) {
  if (XEventsQueued(display_, QueuedAlready) > 0) return false;
  flush();
  // Sending may have read what the server sent meanwhile into XCB's
  // buffer (XCB reads while it writes), where poll() would not see it.
  if (XEventsQueued(display_, QueuedAfterReading) > 0) return false;
  fds.push_back(pollfd{ConnectionNumber(display_), POLLIN, 0});
  return true;
}

// Reads what the server sent; only when poll says there is some.
void X11Host::finish(const pollfd* fds, size_t n) {
  if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) XEventsQueued(display_, QueuedAfterReading);
  check_connection();
}

bool X11Host::poll_event(InputEvent& ev) { return loop_.poll(ev, *this); }

bool X11Host::wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) {
  // Our window appears once the program waits for the first time: by then
  // the loader knows this is the only saver on its screen.
  if (!shown_) show();
  // Hidden by the server's blanking: nothing is drawn until it shows us again.
  return loop_.wait(ev, blanking_.hidden() ? std::nullopt : deadline_ms, *this);
}

void X11Host::on_event(XEvent& e) {
  if (blanking_.on_event(e) != x11::ServerBlanking::Change::Unchanged) {
    // The wait under way ends, so that the next one takes the new state
    // (and the ticks missed while hidden come at once).
    loop_.end_wait();
    return;
  }
  InputEvent ev;
  switch (e.type) {
    case Expose:
      if (e.xexpose.window != window_) break;
      if (drawing_.screen())
        report_exposed(Rect::xywh(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height));
      else if (image_.ok())
        image_.put(window_, gc_, Rect::xywh(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height));
      break;
    case MapNotify:
      if (own_window_ && !window_mode_ && e.xmap.window == window_) {
        // The saver takes the keys wherever the pointer is.
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        xlib_pending_ = true;
      }
      break;
    case ClientMessage:
      if (window_mode_ && e.xclient.message_type == wm_protocols_ && Atom(e.xclient.data.l[0]) == wm_delete_) {
        ev.kind = InputEvent::Kind::Close;
        loop_.push(ev);
      }
      break;
    case ConfigureNotify:
      if (window_mode_ && e.xconfigure.window == window_) on_window_size(e.xconfigure.width, e.xconfigure.height);
      if (embedded_ && e.xconfigure.window == window_ &&
          (e.xconfigure.width != view_.win_w || e.xconfigure.height != view_.win_h)) {
        pending_w_ = e.xconfigure.width;
        pending_h_ = e.xconfigure.height;
      }
      break;
    case DestroyNotify:
      if (embedded_ && e.xdestroywindow.window == window_) x11::mark_watched_window_gone();
      break;
    case KeyPress:
    case KeyRelease: {
      if (embedded_) break;  // an embedded window's input is its owner's
      ev.kind = e.type == KeyPress ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
      const KeySym sym = XLookupKeysym(&e.xkey, 0);
      const KeySym base = XkbKeycodeToKeysym(display_, KeyCode(e.xkey.keycode), 0, 0);
      ev.vk = x11::virtual_key(sym, base);
      loop_.push(ev);
      break;
    }
    case ButtonPress:
    case ButtonRelease: {
      if (embedded_) break;
      switch (e.xbutton.button) {
        case Button1: ev.button = MouseButton::Left; break;
        case Button2: ev.button = MouseButton::Middle; break;
        case Button3: ev.button = MouseButton::Right; break;
        default: return;  // wheel and extra buttons
      }
      ev.kind = e.type == ButtonPress ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
      view_.to_virtual(e.xbutton.x, e.xbutton.y, ev.x, ev.y);
      mouse_x_ = ev.x;
      mouse_y_ = ev.y;
      root_x_ = e.xbutton.x_root;
      root_y_ = e.xbutton.y_root;
      loop_.push(ev);
      break;
    }
    case MotionNotify:
      if (embedded_) break;
      on_motion(e.xmotion.x_root, e.xmotion.y_root, e.xmotion.x, e.xmotion.y);
      break;
    default:
      break;
  }
}

// A mouse move is reported only when the pointer's place on the display
// changed and it lands on another virtual pixel; moves that follow one
// another unread are folded into the last, as Windows folds mouse moves.
void X11Host::on_motion(int root_x, int root_y, int wx, int wy) {
  if (root_x == root_x_ && root_y == root_y_) return;
  root_x_ = root_x;
  root_y_ = root_y;
  int vx, vy;
  view_.to_virtual(wx, wy, vx, vy);
  if (vx == mouse_x_ && vy == mouse_y_) return;
  mouse_x_ = vx;
  mouse_y_ = vy;
  if (InputEvent* last = loop_.last(); last && last->kind == InputEvent::Kind::MouseMove) {
    last->x = vx;
    last->y = vy;
    return;
  }
  InputEvent ev;
  ev.kind = InputEvent::Kind::MouseMove;
  ev.x = vx;
  ev.y = vy;
  loop_.push(ev);
}

// The embedded window's new size is taken here only, when the platform
// asks: until then the image (and the platform's screen in it) stay as
// they were.
bool X11Host::screen_resized(int& w, int& h) {
  if (!pending_w_ || !pending_h_) return false;
  const int win_w = pending_w_, win_h = pending_h_;
  pending_w_ = pending_h_ = 0;
  const int scale = view_.scale;
  const int vw = std::max(1, win_w / scale), vh = std::max(1, win_h / scale);
  const bool virt_changed = vw != view_.virt_w || vh != view_.virt_h;
  view_ = x11::Viewport::centred(win_w, win_h, vw, vh, scale);
  if (drawing_.screen()) {
    // The same screen in a window of another size is painted again; a
    // screen of another size is filled by the platform as it takes it.
    drawing_.set_view(vw, vh, view_.off_x, view_.off_y);
    if (!virt_changed) {
      report_exposed(Rect{0, 0, view_.win_w, view_.win_h});
      return false;
    }
    w = vw;
    h = vh;
    return true;
  }
  std::string error;
  if (!make_image(error)) {
    // Nothing to draw into: the run cannot show anything any more.
    x11::mark_watched_window_gone();
    direct_ = false;
  }
  if (!virt_changed) {
    // The same screen in a window of another size: shown again from the
    // screen as it was last presented.
    if (last_screen_ && !direct_) present(*last_screen_, Region(last_screen_->bounds()));
    return false;
  }
  last_screen_ = nullptr;
  w = vw;
  h = vh;
  return true;
}

// ---------------------------------------------------------------------------
// Presentation

// Copies a virtual rectangle of the screen (already inside it) into the
// image, each pixel scale x scale.
void X11Host::copy_rect(const Surface& screen, const Rect& v) {
  const Rect out = view_.to_window(v).intersect(Rect{0, 0, image_.width(), image_.height()});
  if (out.empty()) return;
  Surface& img = image_.surface();
  const int width = out.width();
  int built_for = INT_MIN;
  for (int wy = out.top; wy < out.bottom; ++wy) {
    const Pixel* src = view_.window_row(screen, wy, out.left, width, row_, built_for);
    std::memcpy(img.row(wy) + out.left, src, size_t(width) * sizeof(Pixel));
  }
}

void X11Host::report_exposed(const Rect& r) {
  const Rect v = Rect::xywh(r.left - view_.off_x, r.top - view_.off_y, r.width(), r.height())
                     .intersect(Rect{0, 0, view_.virt_w, view_.virt_h});
  if (v.empty()) return;
  InputEvent ev;
  ev.kind = InputEvent::Kind::Exposed;
  ev.x = v.left;
  ev.y = v.top;
  ev.width = v.width();
  ev.height = v.height();
  loop_.push(ev);
}

bool X11Host::leave_server_screen(const Surface& screen) {
  server_ok_ = false;
  drawing_.set_screen(false);
  drawing_.flush_puts();
  std::string error;
  if (!make_image(error)) return false;
  // The window shows the screen already: the image takes it as it is.
  redraw_all_ = false;
  copy_rect(screen, Rect{0, 0, view_.virt_w, view_.virt_h}.intersect(screen.bounds()));
  return true;
}

void X11Host::present(const Surface& screen, const Region& dirty) {
  if (drawing_.screen() && !leave_server_screen(screen)) return;
  if (x11::watched_window_gone() || connection_.lost() || !image_.ok()) return;
  const Rect limit = Rect{0, 0, view_.virt_w, view_.virt_h}.intersect(screen.bounds());
  std::vector<Rect> parts = redraw_all_ ? std::vector<Rect>{limit} : dirty.rects();
  const bool drawn_in_place = direct_ && &screen == &image_.surface();
  last_screen_ = &screen;
  std::vector<Rect> puts;
  for (const Rect& r : parts) {
    const Rect v = r.intersect(limit);
    if (v.empty()) continue;
    if (!drawn_in_place) copy_rect(screen, v);
    puts.push_back(view_.to_window(v));
  }
  if (redraw_all_) {
    redraw_all_ = false;
    puts.assign(1, Rect{0, 0, view_.win_w, view_.win_h});  // the border round a centred screen too
  }
  if (!shown_) return;  // the window's first exposure shows it whole
  for (const Rect& r : puts) image_.put(window_, gc_, r);
  flush();
}

// Hidden twice over: XFIXES hides the sprite while we are connected (and
// gives it back should we end without saying so), and our window's own
// cursor is an empty one, which is what every server shows over it.
void X11Host::set_cursor_visible(bool visible) {
  // The cursor over an embedded window is its owner's to set.
  if (embedded_ || visible == !cursor_hidden_ || connection_.lost()) return;
  // A server gone shows in a read (a write to it would raise SIGPIPE).
  XEventsQueued(display_, QueuedAfterReading);
  if (broken()) return;
  cursor_hidden_ = !visible;
  // The whole display's cursor is the full-screen saver's alone to hide.
  if (have_xfixes_ && !window_mode_) {
    if (visible)
      XFixesShowCursor(display_, window_);
    else
      XFixesHideCursor(display_, window_);
    if (broken()) return;  // it went while we asked
  }
  if (!visible) {
    if (!blank_cursor_) blank_cursor_ = x11::empty_cursor(display_, window_);
    XDefineCursor(display_, window_, blank_cursor_);
  } else {
    XUndefineCursor(display_, window_);
  }
  xlib_pending_ = true;
  flush();
}

}  // namespace

std::unique_ptr<Host> make_x11_host(const DisplayConfig& config, std::string& error) {
  if (config.mode == DisplayConfig::Mode::Native) return x11::make_native_host(config, error);
  auto host = std::make_unique<X11Host>();
  if (!host->open(config, error)) return nullptr;
  return host;
}

}  // namespace zorb
