/*
 * Picks a visual that shows the program's pixels unconverted, makes windows on it, and derives a
 * run's name and an invisible cursor. choose_visual must succeed first, because make_window takes
 * the visual, the depth and the optional colormap from the WindowVisual it fills. Both kinds of
 * window share one creation path and part only at the end, where a managed window also gets its
 * size hints.
 */
#include "x11_window.h"

#include "x_display.h"
#include "x_image.h"

#include <X11/Xutil.h>

#include <cstdio>

namespace zorb::x11 {

bool choose_visual(Display* d, WindowVisual& out, std::string& error) {
  const int scr = DefaultScreen(d);
  XVisualInfo vi{};
  // This branch leaves out.colormap alone; at 0, make_window sets no CWColormap and the window
  // inherits the root's.
  if (direct_visual(DefaultVisual(d, scr), DefaultDepth(d, scr))) {
    out.visual = DefaultVisual(d, scr);
    out.depth = DefaultDepth(d, scr);
  } else if (XMatchVisualInfo(d, scr, 24, TrueColor, &vi) && direct_visual(vi.visual, 24)) {
    out.visual = vi.visual;
    out.depth = 24;
    out.colormap = XCreateColormap(d, RootWindow(d, scr), out.visual, AllocNone);
  } else {
    error = "the display offers no 24-bit true-colour visual";
    return false;
  }
  return true;
}

::Window make_window(Display* d, const WindowVisual& v, const Rect& at, const Surface* icon,
                     bool over_all) {
  XSetWindowAttributes a{};
  a.override_redirect = over_all ? True : False;
  a.background_pixel = 0;
  // Without a border pixel, a depth other than the root's makes XCreateWindow fail with BadMatch.
  a.border_pixel = 0;
  a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                 PointerMotionMask | ExposureMask | StructureNotifyMask;
  unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask;
  if (over_all) mask |= CWOverrideRedirect;
  if (v.colormap) {
    a.colormap = v.colormap;
    mask |= CWColormap;
  }
  const ::Window w = XCreateWindow(d, DefaultRootWindow(d), at.left, at.top, unsigned(at.width()),
                                   unsigned(at.height()), 0, v.depth, InputOutput, v.visual, mask, &a);
  if (!w) return 0;
  XStoreName(d, w, "Zorb");
  set_class_and_icon(d, w, icon);
  if (over_all) return w;
  if (XSizeHints* h = XAllocSizeHints()) {
    h->flags = PPosition | PSize | PMinSize | PMaxSize;
    h->x = at.left;
    h->y = at.top;
    // Equal minimum and maximum sizes ask the window manager to refuse resizing.
    h->width = h->min_width = h->max_width = at.width();
    h->height = h->min_height = h->max_height = at.height();
    XSetWMNormalHints(d, w, h);
    XFree(h);
  }
  return w;
}

std::string target_name(Display* d, ::Window embedded_in) {
  const std::string name = "x11-" + display_name(d);
  if (!embedded_in) return name + "-screen";
  char buf[32];
  // Window 0x1a00003 on display :1 gives x11-:1-0x1a00003.
  std::snprintf(buf, sizeof buf, "-0x%lx", static_cast<unsigned long>(embedded_in));
  return name + buf;
}

::Cursor empty_cursor(Display* d, ::Window w) {
  const char none[1] = {0};
  // The one clear bit serves as shape and mask, so no pixel is painted.
  Pixmap p = XCreateBitmapFromData(d, w, none, 1, 1);
  XColor black{};
  const ::Cursor c = XCreatePixmapCursor(d, p, p, &black, &black, 0, 0);
  XFreePixmap(d, p);
  return c;
}

}  // namespace zorb::x11
