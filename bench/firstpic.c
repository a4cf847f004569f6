/* firstpic COMMAND [ARG...]: starts COMMAND on $DISPLAY and prints the
 * milliseconds from its start to the first picture it shows: the first
 * damage to the screen (the root window and everything on it) where a
 * pixel is neither black nor white. Times are the server's own (its
 * timestamp when the command starts and that of the damage), so reading
 * the screen here adds nothing to them. Run the server with a white root
 * (Xvfb -wr) so that neither the root nor a black cover counts. Ends the
 * command with SIGTERM once it is seen; gives up after 10 s (exit 1). */
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Whether any pixel of the damaged rectangle is neither black nor white. */
static int picture_in(Display* d, Window root, const XRectangle* r) {
  XImage* im = XGetImage(d, root, r->x, r->y, r->width, r->height, AllPlanes, ZPixmap);
  if (!im) return 0;
  int found = 0;
  for (int y = 0; y < r->height && !found; ++y)
    for (int x = 0; x < r->width; ++x) {
      unsigned long p = XGetPixel(im, x, y) & 0xFFFFFF;
      if (p != 0 && p != 0xFFFFFF) {
        found = 1;
        break;
      }
    }
  XDestroyImage(im);
  return found;
}

/* The server's time now, from a property change of our own. */
static Time server_time(Display* d, Window w) {
  Atom a = XInternAtom(d, "FIRSTPIC_TIME", False);
  XChangeProperty(d, w, a, XA_STRING, 8, PropModeReplace, (const unsigned char*)"", 0);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == PropertyNotify && e.xproperty.atom == a) return e.xproperty.time;
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: firstpic COMMAND [ARG...]\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "firstpic: cannot open the display\n");
    return 2;
  }
  int ev, err;
  if (!XDamageQueryExtension(d, &ev, &err)) {
    fprintf(stderr, "firstpic: no DAMAGE extension\n");
    return 2;
  }
  Window root = DefaultRootWindow(d);
  Window self = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);  /* never mapped */
  XSelectInput(d, self, PropertyChangeMask);
  XDamageCreate(d, root, XDamageReportRawRectangles);
  XSync(d, False);
  Time start = server_time(d, self);
  double t0 = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int found = 0;
  double t = 0;
  while (!found && now_ms() - t0 < 10000) {
    if (XPending(d) == 0) {
      struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 100);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != ev + XDamageNotify) continue;
    const XDamageNotifyEvent* de = (const XDamageNotifyEvent*)&e;
    if (picture_in(d, root, &de->area)) {
      found = 1;
      t = (double)(de->timestamp - start);
    }
  }
  kill(pid, SIGTERM);
  int status;
  waitpid(pid, &status, 0);
  if (!found) {
    fprintf(stderr, "firstpic: no picture within 10 s\n");
    return 1;
  }
  printf("%.1f\n", t);
  return 0;
}
