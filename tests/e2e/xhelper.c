/* Small X11 helper for the end-to-end tests.
 *
 *   xhelper window X Y W H   make an override-redirect window as XScreenSaver
 *                            makes its screen windows, map it, print its id
 *                            and keep it until stdin ends; stdin lines
 *                            "resize W H" resize it, "destroy" destroys it.
 *   xhelper masks ID         print the event masks that all clients together
 *                            selected on the window, as hex
 *   xhelper cursor           print "blank" when the cursor image on screen
 *                            has no visible pixel, else "visible"
 *   xhelper children         print the ids of the root's mapped children
 *   xhelper close ID         ask the window's client to close it, as a
 *                            window manager does (WM_DELETE_WINDOW)
 */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fail(const char* what) {
  fprintf(stderr, "xhelper: %s\n", what);
  return 1;
}

static int cmd_window(Display* d, int x, int y, int w, int h) {
  XSetWindowAttributes a;
  memset(&a, 0, sizeof a);
  a.override_redirect = True;
  a.background_pixel = BlackPixel(d, DefaultScreen(d));
  a.event_mask = StructureNotifyMask;
  Window win = XCreateWindow(d, DefaultRootWindow(d), x, y, (unsigned)w, (unsigned)h, 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
  XMapRaised(d, win);
  for (;;) { /* wait until it is on screen */
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify && e.xmap.window == win) break;
  }
  /* From here on the helper selects nothing on its window: every mask seen
     on it is someone else's. */
  XSelectInput(d, win, NoEventMask);
  XSync(d, False);
  printf("0x%lx\n", (unsigned long)win);
  fflush(stdout);
  char line[128];
  while (fgets(line, sizeof line, stdin)) {
    int nw, nh;
    if (sscanf(line, "resize %d %d", &nw, &nh) == 2) {
      XResizeWindow(d, win, (unsigned)nw, (unsigned)nh);
    } else if (strncmp(line, "destroy", 7) == 0) {
      XDestroyWindow(d, win);
      win = 0;
    }
    XSync(d, False);
    printf("ok\n");
    fflush(stdout);
  }
  return 0;
}

static int cmd_masks(Display* d, const char* id) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, (Window)strtoul(id, NULL, 0), &a)) return fail("no such window");
  printf("0x%lx\n", (unsigned long)a.all_event_masks);
  return 0;
}

static int cmd_cursor(Display* d) {
  int ev, err;
  if (!XFixesQueryExtension(d, &ev, &err)) return fail("no XFIXES");
  XFixesCursorImage* c = XFixesGetCursorImage(d);
  if (!c) return fail("no cursor image");
  int visible = 0;
  for (int i = 0; i < c->width * c->height; ++i)
    if ((c->pixels[i] >> 24) & 0xFF) visible = 1;
  printf("%s\n", visible ? "visible" : "blank");
  XFree(c);
  return 0;
}

static int cmd_children(Display* d) {
  Window root, parent, *kids = NULL;
  unsigned int n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return fail("XQueryTree failed");
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, kids[i], &a) && a.map_state != IsUnmapped) printf("0x%lx\n", (unsigned long)kids[i]);
  }
  if (kids) XFree(kids);
  return 0;
}

static int cmd_close(Display* d, const char* id) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = (Window)strtoul(id, NULL, 0);
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  if (!XSendEvent(d, e.xclient.window, False, NoEventMask, &e)) return fail("cannot send to the window");
  XSync(d, False);
  return 0;
}

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d) return fail("cannot open the display");
  if (argc == 6 && strcmp(argv[1], "window") == 0)
    return cmd_window(d, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
  if (argc == 3 && strcmp(argv[1], "masks") == 0) return cmd_masks(d, argv[2]);
  if (argc == 2 && strcmp(argv[1], "cursor") == 0) return cmd_cursor(d);
  if (argc == 2 && strcmp(argv[1], "children") == 0) return cmd_children(d);
  if (argc == 3 && strcmp(argv[1], "close") == 0) return cmd_close(d, argv[2]);
  return fail("usage: xhelper window X Y W H | masks ID | cursor | children | close ID");
}
