/* Stand-ins for two services Debian 12 has but this machine cannot run
 * for a test: logind on a system bus of the test's own (no system bus runs
 * here; the bus is named by DBUS_SYSTEM_BUS_ADDRESS), and KDE Plasma's
 * power management (PowerDevil, whose daemon needs a whole Plasma session)
 * on the session bus. Each offers only what the idle watcher uses, with
 * the names and signatures of the real interfaces:
 *
 *   system bus, org.freedesktop.login1 (as systemd 252's logind):
 *     /org/freedesktop/login1  org.freedesktop.login1.Manager
 *       GetSession(s id) -> o, GetSessionByPID(u pid) -> o (both fail for
 *         `logind nosession`, as for a user's service, in no session)
 *       GetUser(u uid) -> o
 *     /org/freedesktop/login1/user/_0  org.freedesktop.login1.User
 *       property Display (so): the session below
 *       Inhibit(s what, s who, s why, s mode) -> h: a pipe's end; it
 *         prints "Inhibit WHAT MODE", and "released" once every copy of
 *         that end is closed
 *       signal PrepareForSleep(b start)
 *     /org/freedesktop/login1/session/_31  org.freedesktop.login1.Session
 *       property LockedHint b (PropertiesChanged on change)
 *       signals Lock(), Unlock()
 *   session bus, org.kde.Solid.PowerManagement (as Debian 12's powerdevil
 *   5.27.5, read from its introspection XML):
 *     /org/kde/Solid/PowerManagement/PolicyAgent
 *       org.kde.Solid.PowerManagement.PolicyAgent
 *       AddInhibition(u types, s app, s reason) -> u cookie
 *       ReleaseInhibition(u cookie)
 *       ListInhibitions() -> a{ss}
 *       HasInhibition(u types) -> b
 *       signal InhibitionsChanged(a{ss} added, as removed)
 *
 * and a screen locker's name: `locker NAME PATH` takes NAME (GNOME Shell's
 * org.gnome.ScreenSaver at /org/gnome/ScreenSaver, KDE's
 * org.freedesktop.ScreenSaver at /ScreenSaver) and sends its
 * ActiveChanged(b) signal, interface NAME, at PATH.
 *
 * Usage: desktop_standin logind [nosession]|powerdevil|locker NAME PATH. Driven through
 * standard input, one command a line:
 *   logind:     lock | unlock | hint 0|1 | sleep 0|1
 *   powerdevil: add TYPES APP REASON... | release COOKIE
 *   locker:     active 0|1
 * It prints "ready" once its name is taken and each call it got, one a line.
 */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#define SESSION_PATH "/org/freedesktop/login1/session/_31"
#define AGENT_PATH "/org/kde/Solid/PowerManagement/PolicyAgent"
#define AGENT "org.kde.Solid.PowerManagement.PolicyAgent"

static int locked_hint;
static int no_session;

struct inhibition {
  unsigned cookie, types;
  char app[128], reason[128];
};
static struct inhibition inh[64];
static int n_inh;
static unsigned next_cookie = 1;

static void say(const char *line) {
  printf("%s\n", line);
  fflush(stdout);
}

static int get_session(sd_bus_message *m, void *d, sd_bus_error *e) {
  const char *id;
  (void)d;
  sd_bus_message_read(m, "s", &id);
  printf("GetSession %s\n", id);
  fflush(stdout);
  if (no_session)
    return sd_bus_error_set(e, "org.freedesktop.login1.NoSessionForPID", "Caller does not belong to any known session");
  return sd_bus_reply_method_return(m, "o", SESSION_PATH);
}

static int get_session_by_pid(sd_bus_message *m, void *d, sd_bus_error *e) {
  unsigned pid;
  (void)d;
  sd_bus_message_read(m, "u", &pid);
  say("GetSessionByPID");
  if (no_session) return sd_bus_error_set(e, "org.freedesktop.login1.NoSessionForPID", "PID does not belong to any known session");
  return sd_bus_reply_method_return(m, "o", SESSION_PATH);
}

static int get_user(sd_bus_message *m, void *d, sd_bus_error *e) {
  unsigned uid;
  (void)d, (void)e;
  sd_bus_message_read(m, "u", &uid);
  say("GetUser");
  return sd_bus_reply_method_return(m, "o", "/org/freedesktop/login1/user/_0");
}

static int prop_display(sd_bus *b, const char *path, const char *iface, const char *prop,
                        sd_bus_message *reply, void *d, sd_bus_error *e) {
  (void)b, (void)path, (void)iface, (void)prop, (void)d, (void)e;
  return sd_bus_message_append(reply, "(so)", "31", SESSION_PATH);
}

static const sd_bus_vtable user_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Display", "(so)", prop_display, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

static int lock_writer = -1; /* the other end of the last Inhibit's pipe */

static int inhibit(sd_bus_message *m, void *d, sd_bus_error *e) {
  const char *what, *who, *why, *mode;
  int p[2];
  (void)d, (void)e;
  sd_bus_message_read(m, "ssss", &what, &who, &why, &mode);
  if (pipe(p) != 0) return -1;
  printf("Inhibit %s %s\n", what, mode);
  fflush(stdout);
  int r = sd_bus_reply_method_return(m, "h", p[0]);
  close(p[0]);
  if (lock_writer >= 0) close(lock_writer);
  lock_writer = p[1];
  return r;
}

static int prop_locked(sd_bus *b, const char *path, const char *iface, const char *prop,
                       sd_bus_message *reply, void *d, sd_bus_error *e) {
  (void)b, (void)path, (void)iface, (void)prop, (void)d, (void)e;
  return sd_bus_message_append(reply, "b", locked_hint);
}

static const sd_bus_vtable manager_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetSession", "s", "o", get_session, 0),
    SD_BUS_METHOD("GetSessionByPID", "u", "o", get_session_by_pid, 0),
    SD_BUS_METHOD("GetUser", "u", "o", get_user, 0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, 0),
    SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
    SD_BUS_VTABLE_END};

static const sd_bus_vtable session_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("LockedHint", "b", prop_locked, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_SIGNAL("Lock", "", 0),
    SD_BUS_SIGNAL("Unlock", "", 0),
    SD_BUS_VTABLE_END};

static int changed(sd_bus *b, const char *removed_app) {
  sd_bus_message *s = NULL;
  int r = sd_bus_message_new_signal(b, &s, AGENT_PATH, AGENT, "InhibitionsChanged");
  if (r < 0) return r;
  sd_bus_message_open_container(s, 'a', "{ss}");
  sd_bus_message_close_container(s);
  if (removed_app)
    sd_bus_message_append(s, "as", 1, removed_app);
  else
    sd_bus_message_append(s, "as", 0);
  r = sd_bus_send(b, s, NULL);
  sd_bus_message_unref(s);
  return r;
}

static int add(sd_bus *b, unsigned types, const char *app, const char *reason) {
  if (n_inh == 64) return 0;
  struct inhibition *i = &inh[n_inh++];
  i->cookie = next_cookie++;
  i->types = types;
  snprintf(i->app, sizeof i->app, "%s", app);
  snprintf(i->reason, sizeof i->reason, "%s", reason);
  changed(b, NULL);
  return (int)i->cookie;
}

static void release(sd_bus *b, unsigned cookie) {
  for (int k = 0; k < n_inh; ++k)
    if (inh[k].cookie == cookie) {
      char app[128];
      snprintf(app, sizeof app, "%s", inh[k].app);
      inh[k] = inh[--n_inh];
      changed(b, app);
      return;
    }
}

static int add_inhibition(sd_bus_message *m, void *d, sd_bus_error *e) {
  unsigned types;
  const char *app, *reason;
  (void)d, (void)e;
  sd_bus_message_read(m, "uss", &types, &app, &reason);
  return sd_bus_reply_method_return(m, "u", add(sd_bus_message_get_bus(m), types, app, reason));
}

static int release_inhibition(sd_bus_message *m, void *d, sd_bus_error *e) {
  unsigned cookie;
  (void)d, (void)e;
  sd_bus_message_read(m, "u", &cookie);
  release(sd_bus_message_get_bus(m), cookie);
  return sd_bus_reply_method_return(m, "");
}

static int list_inhibitions(sd_bus_message *m, void *d, sd_bus_error *e) {
  sd_bus_message *reply = NULL;
  (void)d, (void)e;
  say("ListInhibitions");
  sd_bus_message_new_method_return(m, &reply);
  sd_bus_message_open_container(reply, 'a', "{ss}");
  for (int k = 0; k < n_inh; ++k) sd_bus_message_append(reply, "{ss}", inh[k].app, inh[k].reason);
  sd_bus_message_close_container(reply);
  int r = sd_bus_send(NULL, reply, NULL);
  sd_bus_message_unref(reply);
  return r;
}

static int has_inhibition(sd_bus_message *m, void *d, sd_bus_error *e) {
  unsigned types;
  int has = 0;
  (void)d, (void)e;
  sd_bus_message_read(m, "u", &types);
  for (int k = 0; k < n_inh; ++k)
    if (inh[k].types & types) has = 1;
  printf("HasInhibition %u %d\n", types, has);
  fflush(stdout);
  return sd_bus_reply_method_return(m, "b", has);
}

static const sd_bus_vtable agent_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("AddInhibition", "uss", "u", add_inhibition, 0),
    SD_BUS_METHOD("ReleaseInhibition", "u", "", release_inhibition, 0),
    SD_BUS_METHOD("ListInhibitions", "", "a{ss}", list_inhibitions, 0),
    SD_BUS_METHOD("HasInhibition", "u", "b", has_inhibition, 0),
    SD_BUS_SIGNAL("InhibitionsChanged", "a{ss}as", 0),
    SD_BUS_VTABLE_END};

int main(int argc, char **argv) {
  sd_bus *b = NULL;
  int logind = argc >= 2 && strcmp(argv[1], "logind") == 0;
  int locker = argc >= 4 && strcmp(argv[1], "locker") == 0;
  if (argc < 2 || (!logind && !locker && strcmp(argv[1], "powerdevil") != 0)) {
    fprintf(stderr, "usage: desktop_standin logind|powerdevil|locker NAME PATH\n");
    return 2;
  }
  const char *name = logind ? "org.freedesktop.login1" : locker ? argv[2] : "org.kde.Solid.PowerManagement";
  if ((logind ? sd_bus_open_system(&b) : sd_bus_open_user(&b)) < 0) {
    fprintf(stderr, "desktop_standin: no bus\n");
    return 1;
  }
  if (logind) {
    sd_bus_add_object_vtable(b, NULL, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                             manager_vtable, NULL);
    sd_bus_add_object_vtable(b, NULL, SESSION_PATH, "org.freedesktop.login1.Session", session_vtable,
                             NULL);
    sd_bus_add_object_vtable(b, NULL, "/org/freedesktop/login1/user/_0", "org.freedesktop.login1.User",
                             user_vtable, NULL);
    no_session = argc >= 3 && strcmp(argv[2], "nosession") == 0;
  } else if (!locker) {
    sd_bus_add_object_vtable(b, NULL, AGENT_PATH, AGENT, agent_vtable, NULL);
  }
  if (sd_bus_request_name(b, name, 0) < 0) {
    fprintf(stderr, "desktop_standin: cannot take the name\n");
    return 1;
  }
  say("ready");
  char line[512];
  size_t have = 0;
  for (;;) {
    while (sd_bus_process(b, NULL) > 0) {
    }
    sd_bus_flush(b);
    struct pollfd p[3] = {{0, POLLIN, 0}, {sd_bus_get_fd(b), (short)sd_bus_get_events(b), 0},
                          {lock_writer, 0, 0}};
    if (poll(p, 3, -1) < 0) return 1;
    if (p[2].revents & (POLLERR | POLLHUP)) {
      close(lock_writer);
      lock_writer = -1;
      say("released");
    }
    if (!(p[0].revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = read(0, line + have, sizeof line - 1 - have);
    if (n <= 0) return 0;
    have += (size_t)n;
    line[have] = 0;
    char *nl;
    while ((nl = strchr(line, '\n'))) {
      *nl = 0;
      unsigned a = 0;
      char app[128], reason[256];
      if (strcmp(line, "lock") == 0) {
        sd_bus_emit_signal(b, SESSION_PATH, "org.freedesktop.login1.Session", "Lock", "");
      } else if (strcmp(line, "unlock") == 0) {
        sd_bus_emit_signal(b, SESSION_PATH, "org.freedesktop.login1.Session", "Unlock", "");
      } else if (sscanf(line, "hint %u", &a) == 1) {
        locked_hint = a != 0;
        sd_bus_emit_properties_changed(b, SESSION_PATH, "org.freedesktop.login1.Session", "LockedHint",
                                       NULL);
      } else if (sscanf(line, "sleep %u", &a) == 1) {
        sd_bus_emit_signal(b, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "PrepareForSleep", "b", a != 0);
      } else if (sscanf(line, "add %u %127s %255[^\n]", &a, app, reason) == 3) {
        printf("cookie %d\n", add(b, a, app, reason));
        fflush(stdout);
      } else if (locker && sscanf(line, "active %u", &a) == 1) {
        sd_bus_emit_signal(b, argv[3], argv[2], "ActiveChanged", "b", a != 0);
      } else if (sscanf(line, "release %u", &a) == 1) {
        release(b, a);
      }
      say(line);
      size_t used = (size_t)(nl + 1 - line);
      memmove(line, nl + 1, have - used + 1);
      have -= used;
    }
  }
}
