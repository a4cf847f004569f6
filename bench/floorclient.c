/* floorclient: the least an X client can do to show a floating picture:
 * a full-screen window with a black background, and a Pixmap of the
 * picture's size (316 x 269, filled once) copied onto it once a second at
 * a new place, the last place cleared first. Nothing else is kept, no
 * reply is waited for. Runs until killed.
 *
 *   floorclient [TICKS_PER_SECOND]   (default 1) */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { kW = 316, kH = 269 };

int main(int argc, char** argv) {
  const double rate = argc > 1 ? atof(argv[1]) : 1.0;
  const long period_ns = rate > 0 ? (long)(1e9 / rate) : 1000000000L;
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "floorclient: cannot open the display\n");
    return 1;
  }
  const int s = DefaultScreen(d);
  const int sw = DisplayWidth(d, s), sh = DisplayHeight(d, s);
  XSetWindowAttributes a;
  a.background_pixel = BlackPixel(d, s);
  a.override_redirect = True;
  Window w = XCreateWindow(d, RootWindow(d, s), 0, 0, (unsigned)sw, (unsigned)sh, 0, CopyFromParent,
                           InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
  XMapRaised(d, w);
  GC gc = XCreateGC(d, w, 0, NULL);
  Pixmap p = XCreatePixmap(d, w, kW, kH, (unsigned)DefaultDepth(d, s));
  /* A picture's worth of varied pixels, sent once; the image is freed. */
  XImage* im = XCreateImage(d, DefaultVisual(d, s), (unsigned)DefaultDepth(d, s), ZPixmap, 0, NULL,
                            kW, kH, 32, 0);
  im->data = malloc((size_t)im->bytes_per_line * kH);
  unsigned v = 12345;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      v = v * 1103515245u + 12345u;
      XPutPixel(im, x, y, (v >> 8) & 0xFFFFFF);
    }
  XPutImage(d, p, gc, im, 0, 0, 0, 0, kW, kH);
  XDestroyImage(im);
  int x = 0, y = 0;
  unsigned r = 1;
  for (;;) {
    XClearArea(d, w, x, y, kW, kH, False);
    r = r * 1103515245u + 12345u;
    x = (int)((r >> 8) % (unsigned)(sw > kW ? sw - kW : 1));
    y = (int)((r >> 16) % (unsigned)(sh > kH ? sh - kH : 1));
    XCopyArea(d, p, w, gc, 0, 0, kW, kH, x, y);
    XFlush(d);
    struct timespec t = {period_ns / 1000000000L, period_ns % 1000000000L};
    nanosleep(&t, NULL);
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
    }
  }
}
