/* What the idle watcher's tests ask of X11 and of the session bus.
 *
 *   idlehelper idletime       the server's IDLETIME counter, in ms
 *   idlehelper settings       the server's screen-saver settings and, where
 *                             the server has DPMS, its state and timeouts
 *   idlehelper reset MS       calls XResetScreenSaver every MS ms, as video
 *                             players do, until its standard input closes
 *   idlehelper inhibit [APP [REASON]]
 *                             org.freedesktop.ScreenSaver.Inhibit on the
 *                             session bus; prints the cookie, then on the
 *                             line "uninhibit" gives it back, on "inhibit"
 *                             takes one again; on the end of its standard
 *                             input leaves the bus holding it
 *   idlehelper call METHOD    calls METHOD (SimulateUserActivity,
 *                             GetActiveTime, GetSessionIdleTime) at
 *                             /ScreenSaver; prints a number it returns, or
 *                             "error NAME"
 *   idlehelper mutter-input   input through mutter's RemoteDesktop: on
 *                             the line "move" a pointer move, on "key" a
 *                             key pressed and released
 *   idlehelper active         GetActive, printed as true or false
 *   idlehelper blank SECONDS  sets the server's own screen saver (the
 *                             desktop's blanking) to come after SECONDS
 *                             (0: never), as xset s SECONDS does
 *   idlehelper blanked        whether the server's own screen saver is on
 *                             (MIT-SCREEN-SAVER), printed as on or off
 */
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/sync.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

static Display *open_display(void) {
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "idlehelper: cannot open the display\n");
    exit(1);
  }
  return d;
}

static int idletime(void) {
  Display *d = open_display();
  int ev, er, major, minor, n;
  if (!XSyncQueryExtension(d, &ev, &er) || !XSyncInitialize(d, &major, &minor)) return 1;
  XSyncSystemCounter *c = XSyncListSystemCounters(d, &n);
  for (int i = 0; i < n; ++i)
    if (strcmp(c[i].name, "IDLETIME") == 0) {
      XSyncValue v;
      XSyncQueryCounter(d, c[i].counter, &v);
      printf("%llu\n", ((unsigned long long)(unsigned)XSyncValueHigh32(v) << 32) | (unsigned)XSyncValueLow32(v));
      return 0;
    }
  return 1;
}

static int settings(void) {
  Display *d = open_display();
  int timeout, interval, blanking, exposures;
  XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
  printf("screensaver %d %d %d %d\n", timeout, interval, blanking, exposures);
  int ev, er;
  if (DPMSQueryExtension(d, &ev, &er) && DPMSCapable(d)) {
    CARD16 level, standby, suspend, off;
    BOOL on;
    DPMSInfo(d, &level, &on);
    DPMSGetTimeouts(d, &standby, &suspend, &off);
    printf("dpms %d %d %u %u %u\n", on, level, standby, suspend, off);
  } else {
    printf("dpms none\n");
  }
  return 0;
}

static int reset(int ms) {
  Display *d = open_display();
  struct pollfd p = {STDIN_FILENO, POLLIN, 0};
  for (;;) {
    XResetScreenSaver(d);
    XFlush(d);
    if (poll(&p, 1, ms) > 0) {
      char buf[64];
      if (read(STDIN_FILENO, buf, sizeof buf) <= 0) return 0;
    }
  }
}

static sd_bus *bus(void) {
  sd_bus *b = NULL;
  if (sd_bus_open_user(&b) < 0) {
    fprintf(stderr, "idlehelper: no session bus\n");
    exit(1);
  }
  return b;
}

static int take(sd_bus *b, const char *app, const char *reason, uint32_t *cookie) {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message *reply = NULL;
  if (sd_bus_call_method(b, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", "Inhibit", &e, &reply, "ss", app, reason) < 0 ||
      sd_bus_message_read(reply, "u", cookie) < 0) {
    fprintf(stderr, "idlehelper: Inhibit failed: %s\n", e.message ? e.message : "?");
    return 0;
  }
  sd_bus_message_unref(reply);
  printf("cookie %u\n", *cookie);
  fflush(stdout);
  return 1;
}

static int inhibit(const char *app, const char *reason) {
  sd_bus *b = bus();
  sd_bus_error e = SD_BUS_ERROR_NULL;
  uint32_t cookie;
  if (!take(b, app, reason, &cookie)) return 1;
  char line[64];
  while (fgets(line, sizeof line, stdin)) {
    if (strncmp(line, "uninhibit", 9) == 0) {
      if (sd_bus_call_method(b, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                             "org.freedesktop.ScreenSaver", "UnInhibit", &e, NULL, "u", cookie) < 0) {
        fprintf(stderr, "idlehelper: UnInhibit failed\n");
        return 1;
      }
      printf("released\n");
      fflush(stdout);
    } else if (strncmp(line, "inhibit", 7) == 0) {
      if (!take(b, app, reason, &cookie)) return 1;
    }
  }
  /* Leaves without a word: the bus tells the service. */
  return 0;
}

/* A method of org.freedesktop.ScreenSaver without arguments; a reply of
 * type u or b is printed. */
static int call(const char *method) {
  sd_bus *b = bus();
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message *reply = NULL;
  if (sd_bus_call_method(b, "org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver",
                         method, &e, &reply, "") < 0) {
    printf("error %s\n", e.name ? e.name : "?");
    return 1;
  }
  uint32_t u;
  if (strcmp(sd_bus_message_get_signature(reply, 1), "u") == 0 && sd_bus_message_read(reply, "u", &u) >= 0)
    printf("%u\n", u);
  return 0;
}

static int active(void) {
  sd_bus *b = bus();
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message *reply = NULL;
  int on;
  if (sd_bus_call_method(b, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", "GetActive", &e, &reply, "") < 0 ||
      sd_bus_message_read(reply, "b", &on) < 0)
    return 1;
  printf("%s\n", on ? "true" : "false");
  return 0;
}

/* Input through mutter's org.gnome.Mutter.RemoteDesktop: a session of this
 * connection's (it ends with it), started; then a line "move" moves the
 * pointer, "key" presses and releases a key (evdev's KEY_A). */
static int mutter_input(void) {
  sd_bus *b = bus();
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message *reply = NULL;
  const char *path;
  char session[256];
  if (sd_bus_call_method(b, "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                         "org.gnome.Mutter.RemoteDesktop", "CreateSession", &e, &reply, "") < 0 ||
      sd_bus_message_read(reply, "o", &path) < 0) {
    fprintf(stderr, "idlehelper: CreateSession failed: %s\n", e.message ? e.message : "?");
    return 1;
  }
  snprintf(session, sizeof session, "%s", path);
  sd_bus_message_unref(reply);
#define RD_SESSION "org.gnome.Mutter.RemoteDesktop.Session"
  if (sd_bus_call_method(b, "org.gnome.Mutter.RemoteDesktop", session, RD_SESSION, "Start", &e, NULL, "") < 0) {
    fprintf(stderr, "idlehelper: Start failed: %s\n", e.message ? e.message : "?");
    return 1;
  }
  printf("started\n");
  fflush(stdout);
  char line[64];
  while (fgets(line, sizeof line, stdin)) {
    int r = 0;
    if (strncmp(line, "move", 4) == 0) {
      r = sd_bus_call_method(b, "org.gnome.Mutter.RemoteDesktop", session, RD_SESSION,
                             "NotifyPointerMotionRelative", &e, NULL, "dd", 7.0, 3.0);
    } else if (strncmp(line, "key", 3) == 0) {
      r = sd_bus_call_method(b, "org.gnome.Mutter.RemoteDesktop", session, RD_SESSION,
                             "NotifyKeyboardKeycode", &e, NULL, "ub", 30u, 1);
      if (r >= 0)
        r = sd_bus_call_method(b, "org.gnome.Mutter.RemoteDesktop", session, RD_SESSION,
                               "NotifyKeyboardKeycode", &e, NULL, "ub", 30u, 0);
    }
    printf(r < 0 ? "failed %s\n" : "done\n", e.message ? e.message : "?");
    fflush(stdout);
    sd_bus_error_free(&e);
  }
  return 0;
}

static int blank(int seconds) {
  Display *d = open_display();
  int timeout, interval, blanking, exposures;
  XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
  XSetScreenSaver(d, seconds, interval, blanking, exposures);
  XCloseDisplay(d);
  return 0;
}

static int blanked(void) {
  Display *d = open_display();
  XScreenSaverInfo *info = XScreenSaverAllocInfo();
  if (!XScreenSaverQueryInfo(d, DefaultRootWindow(d), info)) return 1;
  printf("%s\n", info->state == ScreenSaverOn ? "on" : "off");
  return 0;
}

int main(int argc, char **argv) {
  if (argc >= 2 && strcmp(argv[1], "idletime") == 0) return idletime();
  if (argc >= 2 && strcmp(argv[1], "settings") == 0) return settings();
  if (argc >= 3 && strcmp(argv[1], "reset") == 0) return reset(atoi(argv[2]));
  if (argc >= 2 && strcmp(argv[1], "inhibit") == 0)
    return inhibit(argc >= 3 ? argv[2] : "idlehelper", argc >= 4 ? argv[3] : "a test's video");
  if (argc >= 3 && strcmp(argv[1], "call") == 0) return call(argv[2]);
  if (argc >= 2 && strcmp(argv[1], "mutter-input") == 0) return mutter_input();
  if (argc >= 2 && strcmp(argv[1], "active") == 0) return active();
  if (argc >= 3 && strcmp(argv[1], "blank") == 0) return blank(atoi(argv[2]));
  if (argc >= 2 && strcmp(argv[1], "blanked") == 0) return blanked();
  fprintf(stderr, "usage: idlehelper idletime|settings|reset MS|inhibit [APP [REASON]]|call METHOD|active|blank S|blanked\n");
  return 2;
}
