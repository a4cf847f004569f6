// The native-window mode of the X11 host: the screen is the display's first
// monitor, and every top-level window of the program is an undecorated X
// window of exactly its size at its place, carrying WM_CLASS "zorb",
// "Zorb" and the program's icon. Our own frame is drawn by the platform; a
// press on its caption or its sizing border is handed to the window
// manager with _NET_WM_MOVERESIZE, which then moves or sizes the window as
// it does every other. A popup (a menu) is an override-redirect window: it
// is placed as asked and never takes the focus. What the desktop does to a
// window (a move, a new size, the focus, a close request) is reported as
// an InputEvent; what the platform does to one is carried out here and
// never reported back, so neither side echoes the other.
//
// Each window keeps its pixels in an image of the X11 module, which also
// serves for exposures: a plain one, sent by XPutImage, so that the server
// holds nothing of ours beside what the windows show. Waiting is
// the kit's loop on the X connection and the signal pipe, as in the other
// modes.

#include "x11_native.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "event_loop.h"
#include "frame_hit.h"
#include "x11_keys.h"

// Xlib last: its macros (None, Bool, Status...) must not meet our headers.
#include "x_display.h"
#include "x_errors.h"
#include "x_heads.h"
#include "x_image.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zorb::x11 {
namespace {

// _NET_WM_MOVERESIZE's directions.
enum : long {
  kSizeTopLeft = 0, kSizeTop = 1, kSizeTopRight = 2, kSizeRight = 3, kSizeBottomRight = 4,
  kSizeBottom = 5, kSizeBottomLeft = 6, kSizeLeft = 7, kMove = 8,
};

long moveresize_direction(host::FrameHit hit) {
  switch (hit) {
    case host::FrameHit::Move: return kMove;
    case host::FrameHit::Top: return kSizeTop;
    case host::FrameHit::Bottom: return kSizeBottom;
    case host::FrameHit::Left: return kSizeLeft;
    case host::FrameHit::Right: return kSizeRight;
    case host::FrameHit::TopLeft: return kSizeTopLeft;
    case host::FrameHit::TopRight: return kSizeTopRight;
    case host::FrameHit::BottomLeft: return kSizeBottomLeft;
    case host::FrameHit::BottomRight: return kSizeBottomRight;
    case host::FrameHit::Ours: break;
  }
  return -1;
}

struct NativeWindow {
  unsigned id = 0;
  ::Window xw = 0;
  Rect rect;  // on the screen, as last told or reported
  NativeWindows::Frame frame;
  bool shown = false;
  Image image;
  GC gc{};
};

class NativeHost final : public Host, public NativeWindows, private host::WaitSource {
 public:
  ~NativeHost() override;
  bool open(const DisplayConfig& config, std::string& error);

  // Host
  int screen_width() const override { return screen_.width(); }
  int screen_height() const override { return screen_.height(); }
  uint64_t now_ms() override { return loop_.now_ms(); }
  int64_t calendar_time() override { return loop_.calendar_time(); }
  bool wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) override {
    return loop_.wait(ev, deadline_ms, *this);
  }
  bool poll_event(InputEvent& ev) override { return loop_.poll(ev, *this); }
  void present(const Surface&, const Region&) override {}  // the screen itself is never shown
  void set_cursor_visible(bool visible) override;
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
  Surface* window_pixels(unsigned id, int width, int height) override;

 private:
  // host::WaitSource
  void dispatch() override;
  bool prepare(std::vector<pollfd>& fds) override;
  void finish(const pollfd* fds, size_t n) override;

  NativeWindow* find(unsigned id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.get();
  }
  NativeWindow* find_x(::Window xw);
  NativeWindow* make(unsigned id, const Rect& r, const std::string& title, unsigned owner, const Frame& frame);
  void set_title(::Window xw, const std::string& title);
  void set_size_hints(const NativeWindow& w);
  void on_event(XEvent& e);
  void on_configure(NativeWindow& w);
  void on_button(NativeWindow& w, const XButtonEvent& e);
  void on_motion(NativeWindow& w, int x, int y);
  void move_or_size(NativeWindow& w, const XButtonEvent& e, long direction);
  void activate(NativeWindow& w);
  void check_connection();
  bool dead() const { return connection_.lost(); }

  Display* dpy_ = nullptr;
  std::string name_;  // the display, as the loader named it
  int scr_ = 0;
  ::Window root_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  Colormap colormap_ = 0;
  Rect screen_;  // the first monitor, in root coordinates
  const Surface* icon_ = nullptr;
  std::map<unsigned, std::unique_ptr<NativeWindow>> windows_;
  // Windows drawn before they are first shown: their images alone, taken
  // over when the window is made, so that the pixels are never held twice.
  std::map<unsigned, std::unique_ptr<NativeWindow>> unshown_;
  bool focus_lost_ = false;
  bool cursor_hidden_ = false;
  Cursor blank_cursor_ = 0;
  int mouse_x_ = 0, mouse_y_ = 0;
  Time last_time_ = CurrentTime;  // of the last input event: the user's latest action
  std::string target_;
  host::EventLoop loop_;
  std::optional<ErrorTrap> errors_;
  ConnectionWatch connection_;

  Atom wm_protocols_ = 0, wm_delete_ = 0, net_wm_name_ = 0, utf8_ = 0, motif_hints_ = 0;
  Atom net_moveresize_ = 0, net_active_ = 0, net_type_ = 0, net_type_normal_ = 0, net_type_menu_ = 0;
  Atom net_pid_ = 0;
};

// On a lost connection Xlib sends nothing and waits for nothing: what is
// let go here is then only our side's.
NativeHost::~NativeHost() {
  if (!dpy_) return;
  for (auto& [id, w] : windows_) {
    w->image.destroy(dead());
    if (w->gc) XFreeGC(dpy_, w->gc);
    XDestroyWindow(dpy_, w->xw);
  }
  windows_.clear();
  for (auto& [id, w] : unshown_) w->image.destroy(dead());
  unshown_.clear();
  if (blank_cursor_) XFreeCursor(dpy_, blank_cursor_);
  if (colormap_) XFreeColormap(dpy_, colormap_);
  XCloseDisplay(dpy_);
}

bool NativeHost::open(const DisplayConfig& config, std::string& error) {
  name_ = config.display;
  icon_ = config.icon;
  dpy_ = open_display(name_, error);
  if (!dpy_) return false;
  errors_.emplace();
  connection_.watch(dpy_);
  scr_ = DefaultScreen(dpy_);
  root_ = RootWindow(dpy_, scr_);
  screen_ = heads(dpy_).front();

  XVisualInfo vi{};
  if (direct_visual(DefaultVisual(dpy_, scr_), DefaultDepth(dpy_, scr_))) {
    visual_ = DefaultVisual(dpy_, scr_);
    depth_ = DefaultDepth(dpy_, scr_);
  } else if (XMatchVisualInfo(dpy_, scr_, 24, TrueColor, &vi) && direct_visual(vi.visual, 24)) {
    visual_ = vi.visual;
    depth_ = 24;
    colormap_ = XCreateColormap(dpy_, root_, visual_, AllocNone);
  } else {
    error = "the display offers no 24-bit true-colour visual";
    return false;
  }
  // Held keys repeat as presses alone, as on Windows, not as release and
  // press pairs.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(dpy_, True, &supported);

  wm_protocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  wm_delete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
  net_wm_name_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
  utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
  motif_hints_ = XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
  net_moveresize_ = XInternAtom(dpy_, "_NET_WM_MOVERESIZE", False);
  net_active_ = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
  net_type_ = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE", False);
  net_type_normal_ = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_NORMAL", False);
  net_type_menu_ = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
  net_pid_ = XInternAtom(dpy_, "_NET_WM_PID", False);

  if (!loop_.open(error)) return false;
  // The instance lock's name for this screen, as the one-window modes name it.
  target_ = "x11-" + display_name(dpy_) + "-screen";
  ::Window r, child;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (XQueryPointer(dpy_, root_, &r, &child, &rx, &ry, &wx, &wy, &mask)) {
    mouse_x_ = rx - screen_.left;
    mouse_y_ = ry - screen_.top;
  }
  return true;
}

NativeWindow* NativeHost::find_x(::Window xw) {
  for (auto& [id, w] : windows_)
    if (w->xw == xw) return w.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// What the platform does to its windows

void NativeHost::set_title(::Window xw, const std::string& title) {
  XStoreName(dpy_, xw, title.c_str());
  XChangeProperty(dpy_, xw, net_wm_name_, utf8_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
}

// Where the window manager places it and how it may size it: at its place,
// of its size; a window without a sizing border keeps its size.
void NativeHost::set_size_hints(const NativeWindow& w) {
  XSizeHints* h = XAllocSizeHints();
  if (!h) return;
  h->flags = USPosition | PPosition | USSize | PSize | PMinSize | PWinGravity;
  h->x = screen_.left + w.rect.left;
  h->y = screen_.top + w.rect.top;
  h->width = std::max(1, w.rect.width());
  h->height = std::max(1, w.rect.height());
  h->win_gravity = NorthWestGravity;
  if (w.frame.border > 0) {
    h->min_width = std::max(1, w.frame.min_width);
    h->min_height = std::max(1, w.frame.min_height);
  } else {
    h->flags |= PMaxSize;
    h->min_width = h->max_width = h->width;
    h->min_height = h->max_height = h->height;
  }
  XSetWMNormalHints(dpy_, w.xw, h);
  XFree(h);
}

NativeWindow* NativeHost::make(unsigned id, const Rect& r, const std::string& title, unsigned owner,
                               const Frame& frame) {
  std::unique_ptr<NativeWindow> w;
  if (auto it = unshown_.find(id); it != unshown_.end()) {
    w = std::move(it->second);  // with the image it was drawn in
    unshown_.erase(it);
  } else {
    w = std::make_unique<NativeWindow>();
  }
  w->id = id;
  w->rect = r;
  w->frame = frame;
  XSetWindowAttributes a{};
  a.background_pixel = 0;
  a.border_pixel = 0;
  a.override_redirect = frame.popup ? True : False;
  a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                 ExposureMask | StructureNotifyMask | FocusChangeMask;
  unsigned long mask = CWBackPixel | CWBorderPixel | CWOverrideRedirect | CWEventMask;
  if (colormap_) {
    a.colormap = colormap_;
    mask |= CWColormap;
  }
  if (cursor_hidden_ && blank_cursor_) {
    a.cursor = blank_cursor_;
    mask |= CWCursor;
  }
  w->xw = XCreateWindow(dpy_, root_, screen_.left + r.left, screen_.top + r.top, unsigned(std::max(1, r.width())),
                        unsigned(std::max(1, r.height())), 0, depth_, InputOutput, visual_, mask, &a);
  if (!w->xw) {
    unshown_[id] = std::move(w);  // the platform may still be drawing in its image
    return nullptr;
  }
  if (!title.empty()) set_title(w->xw, title);
  set_class_and_icon(dpy_, w->xw, icon_);
  const long pid = long(::getpid());
  XChangeProperty(dpy_, w->xw, net_pid_, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  const Atom type = frame.popup ? net_type_menu_ : net_type_normal_;
  XChangeProperty(dpy_, w->xw, net_type_, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  if (!frame.popup) {
    set_size_hints(*w);
    XWMHints* wm = XAllocWMHints();
    if (wm) {
      wm->flags = InputHint | StateHint;
      wm->input = True;
      wm->initial_state = NormalState;
      XSetWMHints(dpy_, w->xw, wm);
      XFree(wm);
    }
    XSetWMProtocols(dpy_, w->xw, &wm_delete_, 1);
    // Our frame is the platform's: none of the window manager's.
    const long motif[5] = {2 /* decorations */, 0, 0, 0, 0};
    XChangeProperty(dpy_, w->xw, motif_hints_, motif_hints_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    if (NativeWindow* o = find(owner); o) XSetTransientForHint(dpy_, w->xw, o->xw);
  }
  XGCValues gcv{};
  gcv.graphics_exposures = False;
  w->gc = XCreateGC(dpy_, w->xw, GCGraphicsExposures, &gcv);
  NativeWindow* made = w.get();
  windows_[id] = std::move(w);
  return made;
}

void NativeHost::window_shown(unsigned id, const Rect& r, const std::string& title, unsigned owner,
                              const Frame& frame) {
  if (dead()) return;
  NativeWindow* w = find(id);
  if (!w) w = make(id, r, title, owner, frame);
  if (!w) return;  // the program goes on; the window is not shown
  if (w->shown) return;
  w->shown = true;
  XMapRaised(dpy_, w->xw);
  XFlush(dpy_);
}

void NativeHost::window_hidden(unsigned id) {
  NativeWindow* w = find(id);
  if (!w || !w->shown || dead()) return;
  w->shown = false;
  XWithdrawWindow(dpy_, w->xw, scr_);
  XFlush(dpy_);
}

void NativeHost::window_moved(unsigned id, const Rect& r) {
  NativeWindow* w = find(id);
  if (!w || dead()) return;
  const Rect old = w->rect;
  w->rect = r;
  if (r == old) return;
  if (!w->frame.popup) set_size_hints(*w);
  XMoveResizeWindow(dpy_, w->xw, screen_.left + r.left, screen_.top + r.top, unsigned(std::max(1, r.width())),
                    unsigned(std::max(1, r.height())));
  XFlush(dpy_);
}

// To the front with the keyboard: asked of the window manager when there
// is one (it decides the focus), else done here.
void NativeHost::activate(NativeWindow& w) {
  XRaiseWindow(dpy_, w.xw);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w.xw;
  e.xclient.message_type = net_active_;
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;  // from an application
  e.xclient.data.l[1] = long(last_time_);
  XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XWindowAttributes attr{};
  if (XGetWindowAttributes(dpy_, w.xw, &attr) && attr.map_state == IsViewable)
    XSetInputFocus(dpy_, w.xw, RevertToParent, last_time_);
  XFlush(dpy_);
}

void NativeHost::window_activated(unsigned id) {
  NativeWindow* w = find(id);
  if (w && w->shown && !w->frame.popup && !dead()) activate(*w);
}

void NativeHost::window_retitled(unsigned id, const std::string& title) {
  if (NativeWindow* w = find(id); w && !dead()) {
    set_title(w->xw, title);
    XFlush(dpy_);
  }
}

void NativeHost::window_destroyed(unsigned id) {
  if (auto u = unshown_.find(id); u != unshown_.end()) {
    u->second->image.destroy(dead());
    unshown_.erase(u);
  }
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  NativeWindow& w = *it->second;
  w.image.destroy(dead());
  XFreeGC(dpy_, w.gc);
  XDestroyWindow(dpy_, w.xw);
  XFlush(dpy_);
  windows_.erase(it);
}

void NativeHost::present_window(unsigned id, const Surface& pixels, const Region& dirty) {
  NativeWindow* w = find(id);
  if (!w || dead() || pixels.width <= 0 || pixels.height <= 0) return;
  std::vector<Rect> parts = dirty.rects();
  if (!w->image.ok() || w->image.width() != pixels.width || w->image.height() != pixels.height) {
    if (!w->image.create(dpy_, visual_, depth_, pixels.width, pixels.height, Image::Kept::Client)) return;
    parts.assign(1, pixels.bounds());
  }
  Surface& img = w->image.surface();
  // Pixels drawn in place (window_pixels) are the image's own already.
  const bool in_place = img.row(0) == pixels.row(0);
  for (const Rect& d : parts) {
    const Rect r = d.intersect(pixels.bounds());
    if (r.empty()) continue;
    if (!in_place)
      for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(img.row(y) + r.left, pixels.row(y) + r.left, size_t(r.width()) * sizeof(Pixel));
    w->image.put(w->xw, w->gc, r);
  }
  w->image.flush();
}

// The window's image itself: the platform draws the window there, so that
// it is held once, not in a surface of its own and again here.
Surface* NativeHost::window_pixels(unsigned id, int width, int height) {
  if (dead() || width <= 0 || height <= 0) return nullptr;
  NativeWindow* w = find(id);
  if (!w) {
    // Not shown yet: the image is made now and the window later.
    std::unique_ptr<NativeWindow>& u = unshown_[id];
    if (!u) u = std::make_unique<NativeWindow>();
    w = u.get();
  }
  if (!w->image.ok() || w->image.width() != width || w->image.height() != height) {
    if (!w->image.create(dpy_, visual_, depth_, width, height, Image::Kept::Client)) return nullptr;
  }
  return &w->image.surface();
}

// Hidden over our windows only: the rest of the desktop keeps its cursor.
void NativeHost::set_cursor_visible(bool visible) {
  if (visible == !cursor_hidden_ || dead()) return;
  cursor_hidden_ = !visible;
  if (!visible && !blank_cursor_) {
    const char none[1] = {0};
    Pixmap p = XCreateBitmapFromData(dpy_, root_, none, 1, 1);
    XColor black{};
    blank_cursor_ = XCreatePixmapCursor(dpy_, p, p, &black, &black, 0, 0);
    XFreePixmap(dpy_, p);
  }
  for (auto& [id, w] : windows_) {
    if (visible)
      XUndefineCursor(dpy_, w->xw);
    else
      XDefineCursor(dpy_, w->xw, blank_cursor_);
  }
  XFlush(dpy_);
}

// ---------------------------------------------------------------------------
// What the desktop does

void NativeHost::check_connection() {
  if (connection_.lost()) throw DisplayLost("lost the connection to display " + name_);
}

void NativeHost::dispatch() {
  check_connection();
  while (XEventsQueued(dpy_, QueuedAlready) > 0) {
    XEvent e;
    XNextEvent(dpy_, &e);
    on_event(e);
  }
  // The focus going from one of our windows to another comes as a loss and
  // a gain; only a loss with no gain after it leaves none of ours active.
  if (focus_lost_) {
    focus_lost_ = false;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    if (!find_x(focus)) {
      InputEvent ev;
      ev.kind = InputEvent::Kind::WindowFocus;
      ev.window = 0;
      loop_.push(ev);
    }
  }
  check_connection();
}

bool NativeHost::prepare(std::vector<pollfd>& fds) {
  if (XEventsQueued(dpy_, QueuedAlready) > 0) return false;
  XFlush(dpy_);
  // Sending may have read what the server sent meanwhile into XCB's
  // buffer, where poll() would not see it.
  if (XEventsQueued(dpy_, QueuedAfterReading) > 0) return false;
  fds.push_back(pollfd{ConnectionNumber(dpy_), POLLIN, 0});
  return true;
}

void NativeHost::finish(const pollfd* fds, size_t n) {
  if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) XEventsQueued(dpy_, QueuedAfterReading);
  check_connection();
}

// Where the window is on the screen now, as the window manager placed it
// (its parent is the manager's frame, so the event's own x and y are not).
void NativeHost::on_configure(NativeWindow& w) {
  ::Window child;
  int x = 0, y = 0;
  XWindowAttributes attr{};
  if (!XGetWindowAttributes(dpy_, w.xw, &attr) ||
      !XTranslateCoordinates(dpy_, w.xw, root_, 0, 0, &x, &y, &child))
    return;
  const Rect now = Rect::xywh(x - screen_.left, y - screen_.top, attr.width, attr.height);
  if (now == w.rect || attr.width <= 0 || attr.height <= 0) return;
  w.rect = now;
  InputEvent ev;
  ev.kind = InputEvent::Kind::WindowMoved;
  ev.window = w.id;
  ev.x = now.left;
  ev.y = now.top;
  ev.width = now.width();
  ev.height = now.height();
  loop_.push(ev);
}

// The press is the window manager's when it falls on our caption or our
// sizing border: it moves or sizes the window from here on, and the
// program never sees the press.
void NativeHost::move_or_size(NativeWindow& w, const XButtonEvent& b, long direction) {
  XUngrabPointer(dpy_, b.time);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w.xw;
  e.xclient.message_type = net_moveresize_;
  e.xclient.format = 32;
  e.xclient.data.l[0] = b.x_root;
  e.xclient.data.l[1] = b.y_root;
  e.xclient.data.l[2] = direction;
  e.xclient.data.l[3] = Button1;
  e.xclient.data.l[4] = 1;  // from an application
  XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(dpy_);
}

void NativeHost::on_button(NativeWindow& w, const XButtonEvent& b) {
  InputEvent ev;
  switch (b.button) {
    case Button1: ev.button = MouseButton::Left; break;
    case Button2: ev.button = MouseButton::Middle; break;
    case Button3: ev.button = MouseButton::Right; break;
    default: return;  // wheel and extra buttons
  }
  if (b.type == ButtonPress && b.button == Button1 && !w.frame.popup) {
    const long direction = moveresize_direction(host::frame_hit(w.frame, w.rect.width(), w.rect.height(), b.x, b.y));
    if (direction >= 0) {
      move_or_size(w, b, direction);
      return;
    }
  }
  ev.kind = b.type == ButtonPress ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
  ev.window = w.id;
  ev.x = mouse_x_ = w.rect.left + b.x;
  ev.y = mouse_y_ = w.rect.top + b.y;
  loop_.push(ev);
}

// A mouse move is reported only when the pointer's place on the screen
// changed; moves that follow one another unread are folded into the last.
void NativeHost::on_motion(NativeWindow& w, int ex, int ey) {
  const int x = w.rect.left + ex, y = w.rect.top + ey;
  if (x == mouse_x_ && y == mouse_y_) return;
  mouse_x_ = x;
  mouse_y_ = y;
  if (InputEvent* last = loop_.last();
      last && last->kind == InputEvent::Kind::MouseMove && last->window == w.id) {
    last->x = x;
    last->y = y;
    return;
  }
  InputEvent ev;
  ev.kind = InputEvent::Kind::MouseMove;
  ev.window = w.id;
  ev.x = x;
  ev.y = y;
  loop_.push(ev);
}

void NativeHost::on_event(XEvent& e) {
  NativeWindow* w = find_x(e.xany.window);
  if (!w) return;
  InputEvent ev;
  ev.window = w->id;
  switch (e.type) {
    case Expose:
      if (w->image.ok()) {
        w->image.put(w->xw, w->gc, Rect::xywh(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height));
        if (e.xexpose.count == 0) w->image.flush();
      }
      break;
    case ConfigureNotify:
      if (!w->frame.popup) on_configure(*w);
      break;
    case FocusIn:
      // A grab's coming and going moves no focus.
      if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab || e.xfocus.detail == NotifyPointer ||
          e.xfocus.detail == NotifyInferior)
        break;
      focus_lost_ = false;
      ev.kind = InputEvent::Kind::WindowFocus;
      loop_.push(ev);
      break;
    case FocusOut:
      if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab || e.xfocus.detail == NotifyPointer ||
          e.xfocus.detail == NotifyInferior)
        break;
      focus_lost_ = true;
      break;
    case ClientMessage:
      if (e.xclient.message_type == wm_protocols_ && Atom(e.xclient.data.l[0]) == wm_delete_) {
        ev.kind = InputEvent::Kind::WindowClose;
        loop_.push(ev);
      }
      break;
    case KeyPress:
    case KeyRelease: {
      last_time_ = e.xkey.time;
      ev.kind = e.type == KeyPress ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
      const KeySym sym = XLookupKeysym(&e.xkey, 0);
      const KeySym base = XkbKeycodeToKeysym(dpy_, KeyCode(e.xkey.keycode), 0, 0);
      ev.vk = virtual_key(sym, base);
      ev.window = 0;
      loop_.push(ev);
      break;
    }
    case ButtonPress:
    case ButtonRelease:
      last_time_ = e.xbutton.time;
      on_button(*w, e.xbutton);
      break;
    case MotionNotify:
      last_time_ = e.xmotion.time;
      on_motion(*w, e.xmotion.x, e.xmotion.y);
      break;
    default:
      break;
  }
}

}  // namespace

std::unique_ptr<Host> make_native_host(const DisplayConfig& config, std::string& error) {
  auto host = std::make_unique<NativeHost>();
  if (!host->open(config, error)) return nullptr;
  return host;
}

}  // namespace zorb::x11
