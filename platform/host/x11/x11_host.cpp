// The X11 saver host. Two ways to show the screen:
//  - full screen: an override-redirect window over the bounding box of
//    every monitor (Xinerama's heads, else the root window), or over the
//    one monitor asked for, mapped at the program's first wait, the cursor
//    hidden through XFIXES;
//  - embedded: an existing X window (XScreenSaver's, by id, or the root
//    window); we draw into it at its size, follow its size and never map,
//    move or select input on it.
//
// The screen's pixels live in one image shared with the X server (MIT-SHM;
// a plain image on a display without it). When a screen pixel is a window
// pixel (no --scale, no --screen of another size) the platform draws into
// that image itself and presenting is only telling the server which
// rectangles changed; otherwise presenting copies the changed rectangles
// into it first. Puts are not waited for: the server may read a rectangle
// while the next frame is being drawn into it, which can only show a newer
// frame a moment early, as every change is followed by a put of its own.
//
// Waiting is poll() on the X connection and on a signal pipe until the
// program's next deadline. The connection is read only when poll says it
// is readable, so a run makes no system calls beyond its ticks, its puts
// and what the server sends. XFlush would also try to read (an empty
// recvmsg each time), so the puts go out through XCB, whose flush only
// writes; Xlib's own rare requests are flushed the Xlib way.

#include "zorb/x11_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "signal_pipe.h"
#include "x11_keys.h"
#include "x11_viewport.h"

// Xlib last: its macros (None, Bool, Status...) must not meet our headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xatom.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xinerama.h>
#include <X11/Xlib-xcb.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace zorb {
namespace {

using Clock = std::chrono::steady_clock;

// Input that arrived while the program did not wait is looked for at most
// this often when it only polls.
constexpr uint64_t kPollIntervalMs = 10;


// ---------------------------------------------------------------------------
// X errors. Xlib's default handler ends the process on any protocol error;
// an embedded window can vanish under us at any time (XScreenSaver destroys
// it), so errors are recorded instead.

unsigned long g_watched_window = 0;
bool g_watched_window_gone = false;
bool g_x_error = false;

int on_x_error(Display*, XErrorEvent* e) {
  g_x_error = true;
  if (e->resourceid != 0 && e->resourceid == g_watched_window) g_watched_window_gone = true;
  return 0;
}

// Why a display did not open: Xlib does not say, so a local display's
// socket is tried by hand.
std::string display_failure(const std::string& name) {
  std::string rest;
  if (!name.empty() && name[0] == ':')
    rest = name.substr(1);
  else if (name.rfind("unix:", 0) == 0)
    rest = name.substr(5);
  else
    return "no X server answers there or it refused the connection";
  const size_t dot = rest.find('.');
  const std::string number = rest.substr(0, dot);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
    return "not a display name";
  const std::string path = "/tmp/.X11-unix/X" + number;
  bool answered = false;
  for (int abstract = 1; abstract >= 0 && !answered; --abstract) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + abstract, path.c_str(), path.size());
    const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(abstract) + path.size());
    answered = ::connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0;
    ::close(fd);
  }
  return answered ? "the X server refused the connection" : "no X server answers";
}

// ---------------------------------------------------------------------------
// The window's pixels: an image shared with the server (MIT-SHM), or a
// plain one sent through the connection.

class Image {
 public:
  ~Image() { destroy(); }

  bool create(Display* d, Visual* v, int depth, int width, int height) {
    destroy();
    display_ = d;
    if (XShmQueryExtension(d) && create_shared(v, depth, width, height)) return true;
    return create_plain(v, depth, width, height);
  }

  void destroy() {
    if (!image_) return;
    if (shared_) {
      XShmDetach(display_, &info_);
      XDestroyImage(image_);
      shmdt(info_.shmaddr);
      XSync(display_, False);
    } else {
      XDestroyImage(image_);  // frees the pixels too
    }
    image_ = nullptr;
    surface_ = Surface();
  }

  bool ok() const { return image_ != nullptr; }
  bool shared() const { return shared_; }
  Surface& surface() { return surface_; }
  int width() const { return image_->width; }
  int height() const { return image_->height; }

  // Sends a rectangle of the image to the same place in the drawable; a
  // shared image through XCB (nothing is read), a plain one through Xlib.
  // True when Xlib holds requests that still need a flush.
  bool put(Drawable w, GC gc, const Rect& r0) {
    const Rect r = r0.intersect(Rect{0, 0, image_->width, image_->height});
    if (r.empty()) return false;
    if (shared_) {
      xcb_shm_put_image(XGetXCBConnection(display_), xcb_drawable_t(w), xcb_gcontext_t(XGContextFromGC(gc)),
                        uint16_t(image_->width), uint16_t(image_->height), int16_t(r.left), int16_t(r.top),
                        uint16_t(r.width()), uint16_t(r.height()), int16_t(r.left), int16_t(r.top),
                        uint8_t(image_->depth), XCB_IMAGE_FORMAT_Z_PIXMAP, 0, xcb_shm_seg_t(info_.shmseg), 0);
      return false;
    }
    XPutImage(display_, w, gc, image_, r.left, r.top, r.left, r.top, unsigned(r.width()),
              unsigned(r.height()));
    return true;
  }

 private:
  bool usable(XImage* img) const {
    return img->bits_per_pixel == 32 && img->bytes_per_line % 4 == 0;
  }

  bool create_shared(Visual* v, int depth, int width, int height) {
    XImage* img = XShmCreateImage(display_, v, unsigned(depth), ZPixmap, nullptr, &info_,
                                  unsigned(width), unsigned(height));
    if (!img) return false;
    if (!usable(img) || img->byte_order != LSBFirst) {
      XDestroyImage(img);
      return false;
    }
    info_.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
    if (info_.shmid < 0) {
      XDestroyImage(img);
      return false;
    }
    info_.shmaddr = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
    if (info_.shmaddr == reinterpret_cast<char*>(-1)) {
      shmctl(info_.shmid, IPC_RMID, nullptr);
      XDestroyImage(img);
      return false;
    }
    img->data = info_.shmaddr;
    info_.readOnly = False;
    g_x_error = false;
    const bool attached = XShmAttach(display_, &info_) && XSync(display_, False) && !g_x_error;
    shmctl(info_.shmid, IPC_RMID, nullptr);  // goes when both sides let go
    if (!attached) {
      img->data = nullptr;
      XDestroyImage(img);
      shmdt(info_.shmaddr);
      return false;
    }
    image_ = img;
    shared_ = true;
    surface_ = Surface::over(reinterpret_cast<Pixel*>(img->data), width, height, img->bytes_per_line / 4);
    return true;  // fresh shared memory is zero: black
  }

  bool create_plain(Visual* v, int depth, int width, int height) {
    XImage* img = XCreateImage(display_, v, unsigned(depth), ZPixmap, 0, nullptr, unsigned(width),
                               unsigned(height), 32, 0);
    if (!img) return false;
    if (!usable(img)) {
      XDestroyImage(img);
      return false;
    }
    img->byte_order = LSBFirst;  // our pixels' order; Xlib converts if the server's differs
    img->data = static_cast<char*>(std::calloc(size_t(img->bytes_per_line), size_t(height)));
    if (!img->data) {
      XDestroyImage(img);
      return false;
    }
    image_ = img;
    shared_ = false;
    surface_ = Surface::over(reinterpret_cast<Pixel*>(img->data), width, height, img->bytes_per_line / 4);
    return true;
  }

  Display* display_ = nullptr;
  XImage* image_ = nullptr;
  bool shared_ = false;
  XShmSegmentInfo info_{};
  Surface surface_;
};

bool direct_visual(const Visual* v, int depth) {
  return v && v->c_class == TrueColor && v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 &&
         v->blue_mask == 0xFF && (depth == 24 || depth == 32);
}

// ---------------------------------------------------------------------------

class X11Host final : public Host {
 public:
  ~X11Host() override;
  bool open(const DisplayConfig& config, std::string& error, X11HostFailure& failure);

  int screen_width() const override { return view_.virt_w; }
  int screen_height() const override { return view_.virt_h; }
  uint64_t now_ms() override {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
  }
  int64_t calendar_time() override { return int64_t(std::time(nullptr)); }
  bool wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) override;
  bool poll_event(InputEvent& ev) override;
  void present(const Surface& screen, const Region& dirty) override;
  void set_cursor_visible(bool visible) override;
  int cursor_x() const override { return mouse_x_; }
  int end_signal() const override { return signals_.signal_seen(); }
  int cursor_y() const override { return mouse_y_; }
  std::string target_name() const override { return target_; }
  bool screen_resized(int& w, int& h) override;
  Surface* framebuffer() override { return direct_ ? &image_.surface() : nullptr; }

 private:
  bool open_fullscreen(const DisplayConfig& config, std::string& error);
  void set_icon(const Surface* icon);
  bool open_embedded(unsigned long xid, std::string& error);
  bool make_image(std::string& error);
  void show();
  bool take(InputEvent& ev);
  bool take_signal(InputEvent& ev);
  bool handle_queued();
  void read_connection();
  void on_event(XEvent& e);
  void on_motion(int root_x, int root_y, int wx, int wy);
  void push(const InputEvent& ev) { pending_.push_back(ev); }
  void copy_rect(const Surface& screen, const Rect& v);
  void put(const Rect& r) { xlib_pending_ = image_.put(window_, gc_, r) || xlib_pending_; }
  // Sends what is waiting: XCB's requests, and Xlib's when there are any.
  void flush() {
    if (xlib_pending_) XFlush(display_);
    xlib_pending_ = false;
    xcb_flush(XGetXCBConnection(display_));
  }

  bool embedded_ = false;
  Display* display_ = nullptr;
  ::Window window_ = 0;
  bool own_window_ = false;
  Colormap colormap_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  GC gc_{};
  bool gc_made_ = false;
  Image image_;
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
  std::deque<InputEvent> pending_;
  Clock::time_point start_ = Clock::now();
  uint64_t last_check_ms_ = 0;
  bool xlib_pending_ = false;  // Xlib requests not flushed yet
  std::string target_;
  std::vector<Pixel> row_;
  const Surface* last_screen_ = nullptr;  // what the last present showed
  host::SignalPipe signals_;
  XErrorHandler old_handler_ = nullptr;
  bool handler_set_ = false;
};

X11Host::~X11Host() {
  if (!display_) return;
  image_.destroy();
  if (cursor_hidden_ && have_xfixes_) XFixesShowCursor(display_, window_);
  if (blank_cursor_) XFreeCursor(display_, blank_cursor_);
  if (gc_made_) XFreeGC(display_, gc_);
  if (own_window_) XDestroyWindow(display_, window_);
  if (colormap_) XFreeColormap(display_, colormap_);
  XCloseDisplay(display_);
  if (handler_set_) XSetErrorHandler(old_handler_);
  g_watched_window = 0;
  g_watched_window_gone = false;
}

bool X11Host::open(const DisplayConfig& c, std::string& error, X11HostFailure& failure) {
  failure = X11HostFailure::Other;
  if (c.mode == DisplayConfig::Mode::Window || c.mode == DisplayConfig::Mode::Native) {
    error = "a window of its own is not the X11 saver host's";
    return false;
  }
  // The display the loader chose (DISPLAY's value, as it named it).
  const char* env = std::getenv("DISPLAY");
  const std::string name = !c.display.empty() ? c.display : env ? env : "";
  if (name.empty()) {
    failure = X11HostFailure::NoDisplay;
    error = "DISPLAY is not set";
    return false;
  }
  display_ = XOpenDisplay(name.c_str());
  // Right after another client of ours went away, a server now and then
  // turns a new connection down although it answers; a few more tries
  // within a tenth of a second get through.
  for (int tries = 0; !display_ && tries < 5; ++tries) {
    ::usleep(20'000);
    display_ = XOpenDisplay(name.c_str());
  }
  if (!display_) {
    // The loader says which display, with this as the reason.
    failure = X11HostFailure::NoDisplay;
    error = display_failure(name);
    return false;
  }
  old_handler_ = XSetErrorHandler(on_x_error);
  handler_set_ = true;
  int ev_base = 0, err_base = 0;
  have_xfixes_ = XFixesQueryExtension(display_, &ev_base, &err_base);
  view_.scale = std::max(1, c.scale);

  embedded_ = c.mode == DisplayConfig::Mode::Embedded;
  const bool ok = embedded_ ? open_embedded(c.window_id ? c.window_id : DefaultRootWindow(display_), error)
                            : open_fullscreen(c, error);
  if (!ok || !make_image(error) || !signals_.open(error)) return false;

  std::string display_name = DisplayString(display_);
  if (display_name.size() > 2 && display_name.compare(display_name.size() - 2, 2, ".0") == 0)
    display_name.resize(display_name.size() - 2);
  if (embedded_) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "-0x%lx", static_cast<unsigned long>(window_));
    target_ = "x11-" + display_name + buf;
  } else {
    target_ = "x11-" + display_name + "-screen";
  }

  ::Window root, child;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  if (XQueryPointer(display_, window_, &root, &child, &rx, &ry, &wx, &wy, &mask)) {
    root_x_ = rx;
    root_y_ = ry;
    view_.to_virtual(wx, wy, mouse_x_, mouse_y_);
  }
  failure = X11HostFailure::Opened;
  return true;
}

// The bounding box of every monitor (Xinerama's heads, else the root
// window), or the one monitor asked for.
bool X11Host::open_fullscreen(const DisplayConfig& c, std::string& error) {
  const int scr = DefaultScreen(display_);
  const ::Window root = RootWindow(display_, scr);
  Rect box{0, 0, DisplayWidth(display_, scr), DisplayHeight(display_, scr)};
  int n = 0;
  int xev = 0, xerr = 0;
  if (XineramaQueryExtension(display_, &xev, &xerr) && XineramaIsActive(display_)) {
    if (XineramaScreenInfo* heads = XineramaQueryScreens(display_, &n)) {
      if (n > 0) {
        box = Rect::xywh(heads[0].x_org, heads[0].y_org, heads[0].width, heads[0].height);
        for (int i = 1; i < n; ++i) {
          const Rect h = Rect::xywh(heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height);
          box = {std::min(box.left, h.left), std::min(box.top, h.top), std::max(box.right, h.right),
                 std::max(box.bottom, h.bottom)};
        }
        if (c.monitor && *c.monitor >= 0 && *c.monitor < n) {
          const XineramaScreenInfo& h = heads[*c.monitor];
          box = Rect::xywh(h.x_org, h.y_org, h.width, h.height);
        }
      }
      XFree(heads);
    }
  }
  // A monitor the display does not have (without Xinerama the root window
  // is its one monitor).
  if (c.monitor && *c.monitor != 0 && (*c.monitor < 0 || *c.monitor >= std::max(n, 1))) {
    error = "the display has no monitor " + std::to_string(*c.monitor);
    return false;
  }
  if (box.empty()) {
    error = "the display has no size";
    return false;
  }

  XVisualInfo vi{};
  if (direct_visual(DefaultVisual(display_, scr), DefaultDepth(display_, scr))) {
    visual_ = DefaultVisual(display_, scr);
    depth_ = DefaultDepth(display_, scr);
  } else if (XMatchVisualInfo(display_, scr, 24, TrueColor, &vi) && direct_visual(vi.visual, 24)) {
    visual_ = vi.visual;
    depth_ = 24;
    colormap_ = XCreateColormap(display_, root, visual_, AllocNone);
  } else {
    error = "the display offers no 24-bit true-colour visual";
    return false;
  }
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0;
  a.border_pixel = 0;
  a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                 PointerMotionMask | ExposureMask | StructureNotifyMask;
  unsigned long mask = CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask;
  if (colormap_) {
    a.colormap = colormap_;
    mask |= CWColormap;
  }
  window_ = XCreateWindow(display_, root, box.left, box.top, unsigned(box.width()), unsigned(box.height()),
                          0, depth_, InputOutput, visual_, mask, &a);
  if (!window_) {
    error = "cannot make a window";
    return false;
  }
  own_window_ = true;
  XStoreName(display_, window_, "Zorb");
  XClassHint hint{const_cast<char*>("zorb"), const_cast<char*>("Zorb")};
  XSetClassHint(display_, window_, &hint);
  set_icon(c.icon);
  const int scale = view_.scale;
  const int vw = c.width ? *c.width : std::max(1, box.width() / scale);
  const int vh = c.height ? *c.height : std::max(1, box.height() / scale);
  view_ = x11::Viewport::centred(box.width(), box.height(), vw, vh, scale);
  return true;
}

// The program's icon as _NET_WM_ICON (width, height, then ARGB pixels as
// CARDINALs, which Xlib takes as longs), so that task switchers show the
// saver as every other window of ours.
void X11Host::set_icon(const Surface* icon) {
  if (!icon || icon->width <= 0 || icon->height <= 0) return;
  std::vector<long> data;
  data.reserve(2 + icon->pixels.size());
  data.push_back(icon->width);
  data.push_back(icon->height);
  for (Pixel p : icon->pixels)
    data.push_back(long(0xFF000000u | (uint32_t(pixel_r(p)) << 16) | (uint32_t(pixel_g(p)) << 8) |
                        uint32_t(pixel_b(p))));
  const Atom net_wm_icon = XInternAtom(display_, "_NET_WM_ICON", False);
  XChangeProperty(display_, window_, net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
}

bool X11Host::open_embedded(unsigned long xid, std::string& error) {
  g_x_error = false;
  XWindowAttributes attr{};
  const Status got = XGetWindowAttributes(display_, xid, &attr);
  XSync(display_, False);
  if (!got || g_x_error) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "no X window 0x%lx", xid);
    error = buf;
    return false;
  }
  if (!direct_visual(attr.visual, attr.depth)) {
    error = "the window's visual is not 24-bit true colour";
    return false;
  }
  window_ = xid;
  visual_ = attr.visual;
  depth_ = attr.depth;
  g_watched_window = xid;
  g_watched_window_gone = false;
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
  }
  if (!image_.create(display_, visual_, depth_, view_.win_w, view_.win_h)) {
    error = "cannot make an image of the window's size";
    return false;
  }
  direct_ = view_.identity();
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

bool X11Host::take(InputEvent& ev) {
  if (pending_.empty()) return false;
  ev = pending_.front();
  pending_.pop_front();
  return true;
}

bool X11Host::take_signal(InputEvent& ev) {
  if (!signals_.drain()) return false;
  ev = InputEvent{};
  ev.kind = InputEvent::Kind::Close;
  return true;
}

// Handles the events Xlib has already read; never touches the connection.
bool X11Host::handle_queued() {
  bool any = false;
  while (XEventsQueued(display_, QueuedAlready) > 0) {
    XEvent e;
    XNextEvent(display_, &e);
    on_event(e);
    any = true;
  }
  if (g_watched_window_gone && !gone_reported_) {
    // The window we drew into is gone: the run is over.
    gone_reported_ = true;
    InputEvent close;
    close.kind = InputEvent::Kind::Close;
    push(close);
    any = true;
  }
  return any;
}

// Reads what the server sent; called only when poll says there is some.
void X11Host::read_connection() {
  XEventsQueued(display_, QueuedAfterReading);
  handle_queued();
}

bool X11Host::poll_event(InputEvent& ev) {
  if (take_signal(ev) || take(ev)) return true;
  handle_queued();
  if (take(ev)) return true;
  const uint64_t now = now_ms();
  if (now - last_check_ms_ < kPollIntervalMs) return false;
  last_check_ms_ = now;
  flush();
  pollfd p{ConnectionNumber(display_), POLLIN, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) read_connection();
  return take(ev);
}

bool X11Host::wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) {
  // Our window appears once the program waits for the first time: by then
  // the loader knows this is the only saver on its screen.
  if (!shown_) show();
  for (;;) {
    if (take_signal(ev) || take(ev)) return true;
    if (handle_queued()) continue;
    const uint64_t now = now_ms();
    if (deadline_ms && now >= *deadline_ms) return false;
    const int timeout = deadline_ms ? int(std::min<uint64_t>(*deadline_ms - now, INT_MAX)) : -1;
    flush();
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {signals_.read_fd(), POLLIN, 0}};
    const int n = ::poll(fds, 2, timeout);
    if (n < 0 && errno != EINTR) throw RunAbandoned(std::string("cannot wait for the display: ") + std::strerror(errno));
    last_check_ms_ = now_ms();
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) read_connection();
  }
}

void X11Host::on_event(XEvent& e) {
  InputEvent ev;
  switch (e.type) {
    case Expose:
      if (e.xexpose.window == window_ && image_.ok())
        put(Rect::xywh(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height));
      break;
    case MapNotify:
      if (own_window_ && e.xmap.window == window_) {
        // The saver takes the keys wherever the pointer is.
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        xlib_pending_ = true;
      }
      break;
    case ConfigureNotify:
      if (embedded_ && e.xconfigure.window == window_ &&
          (e.xconfigure.width != view_.win_w || e.xconfigure.height != view_.win_h)) {
        pending_w_ = e.xconfigure.width;
        pending_h_ = e.xconfigure.height;
      }
      break;
    case DestroyNotify:
      if (embedded_ && e.xdestroywindow.window == window_) g_watched_window_gone = true;
      break;
    case KeyPress:
    case KeyRelease: {
      if (embedded_) break;  // an embedded window's input is its owner's
      ev.kind = e.type == KeyPress ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
      const KeySym sym = XLookupKeysym(&e.xkey, 0);
      const KeySym base = XkbKeycodeToKeysym(display_, KeyCode(e.xkey.keycode), 0, 0);
      ev.vk = x11::virtual_key(sym, base);
      push(ev);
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
      push(ev);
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
  if (!pending_.empty() && pending_.back().kind == InputEvent::Kind::MouseMove) {
    pending_.back().x = vx;
    pending_.back().y = vy;
    return;
  }
  InputEvent ev;
  ev.kind = InputEvent::Kind::MouseMove;
  ev.x = vx;
  ev.y = vy;
  push(ev);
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
  std::string error;
  if (!make_image(error)) {
    // Nothing to draw into: the run cannot show anything any more.
    g_watched_window_gone = true;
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

void X11Host::present(const Surface& screen, const Region& dirty) {
  if (g_watched_window_gone || !image_.ok()) return;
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
  for (const Rect& r : puts) put(r);
  flush();
}

// Hidden twice over: XFIXES hides the sprite while we are connected (and
// gives it back should we end without saying so), and our window's own
// cursor is an empty one, which is what every server shows over it.
void X11Host::set_cursor_visible(bool visible) {
  // The cursor over an embedded window is its owner's to set.
  if (embedded_ || visible == !cursor_hidden_) return;
  cursor_hidden_ = !visible;
  if (have_xfixes_) {
    if (visible)
      XFixesShowCursor(display_, window_);
    else
      XFixesHideCursor(display_, window_);
  }
  if (!visible) {
    if (!blank_cursor_) {
      const char none[1] = {0};
      Pixmap p = XCreateBitmapFromData(display_, window_, none, 1, 1);
      XColor black{};
      blank_cursor_ = XCreatePixmapCursor(display_, p, p, &black, &black, 0, 0);
      XFreePixmap(display_, p);
    }
    XDefineCursor(display_, window_, blank_cursor_);
  } else {
    XUndefineCursor(display_, window_);
  }
  xlib_pending_ = true;
  flush();
}

}  // namespace

std::unique_ptr<Host> make_x11_host(const DisplayConfig& config, std::string& error,
                                    X11HostFailure* failure) {
  auto host = std::make_unique<X11Host>();
  X11HostFailure f = X11HostFailure::Other;
  const bool ok = host->open(config, error, f);
  if (failure) *failure = ok ? X11HostFailure::Opened : f;
  if (!ok) return nullptr;
  return host;
}

}  // namespace zorb
