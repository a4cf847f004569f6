/* A stand-in for mutter's idle monitor service (GNOME Shell's
 * org.gnome.Mutter.IdleMonitor), and for the one question the idle watcher
 * asks of gnome-session, on a session bus of a test's own. It implements
 * the interface as mutter's published introspection XML
 * (org.gnome.Mutter.IdleMonitor.xml) gives it, at
 * /org/gnome/Mutter/IdleMonitor/Core:
 *
 *   GetIdletime() -> t idletime           in ms
 *   AddIdleWatch(t interval) -> u id      fires once each time the idle
 *                                         time reaches interval ms
 *   AddUserActiveWatch() -> u id          fires once at the next input, and
 *                                         is gone then
 *   RemoveWatch(u id)
 *   ResetIdletime()                       (newer mutter; a watcher never
 *                                         calls it)
 *   signal WatchFired(u id)
 *
 * Watch ids start at 1 and are never 0. org.gnome.SessionManager's
 * IsInhibited(u flags) -> b and its InhibitorRemoved signal stand for
 * gnome-session.
 *
 * The test drives it through standard input, one command a line:
 *   idle MS      the idle time is now MS: idle watches up to it fire
 *   active       input: the user-active watches fire, the idle time is 0
 *   inhibit 1|0  what IsInhibited(8) answers from now (0 also emits
 *                InhibitorRemoved)
 *   storm MS ID US  WatchFired(ID) for MS milliseconds, one every US
 *                microseconds (answering calls in between), as a broken or
 *                hostile owner of the name might send them; then "storm
 *                done N" with how many it sent
 * and reads every call it got on standard output, one a line ("AddIdleWatch
 * 2000 1", "RemoveWatch 1", "IsInhibited 8 0", "WatchFired 1", ...).
 */
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <systemd/sd-bus.h>

#define MONITOR "org.gnome.Mutter.IdleMonitor"
#define MONITOR_PATH "/org/gnome/Mutter/IdleMonitor/Core"
#define SESSION "org.gnome.SessionManager"
#define SESSION_PATH "/org/gnome/SessionManager"
#define MAX_WATCHES 256

struct watch {
  uint32_t id;
  uint64_t interval; /* 0: a user-active watch */
  int fired;         /* an idle watch that fired in this idle time */
};

static struct watch watches[MAX_WATCHES];
static int nwatches;
static uint32_t next_id = 1;
static uint64_t idletime;
static int inhibited;
static sd_bus *bus;

__attribute__((format(printf, 1, 2))) static void say(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
  putchar('\n');
  fflush(stdout);
}

static uint32_t add(uint64_t interval) {
  if (nwatches == MAX_WATCHES) return 0;
  watches[nwatches].id = next_id++;
  watches[nwatches].interval = interval;
  watches[nwatches].fired = 0;
  return watches[nwatches++].id;
}

static void drop(int i) { watches[i] = watches[--nwatches]; }

static void fire(uint32_t id) {
  say("WatchFired %u", id);
  sd_bus_emit_signal(bus, MONITOR_PATH, MONITOR, "WatchFired", "u", id);
}

static int get_idletime(sd_bus_message *m, void *data, sd_bus_error *e) {
  (void)data, (void)e;
  say("GetIdletime %llu", (unsigned long long)idletime);
  return sd_bus_reply_method_return(m, "t", idletime);
}

static int add_idle_watch(sd_bus_message *m, void *data, sd_bus_error *e) {
  (void)data;
  uint64_t interval;
  int r = sd_bus_message_read(m, "t", &interval);
  if (r < 0) return r;
  if (interval == 0) return sd_bus_error_set(e, SD_BUS_ERROR_INVALID_ARGS, "interval 0");
  uint32_t id = add(interval);
  say("AddIdleWatch %llu %u", (unsigned long long)interval, id);
  return sd_bus_reply_method_return(m, "u", id);
}

static int add_user_active_watch(sd_bus_message *m, void *data, sd_bus_error *e) {
  (void)data, (void)e;
  uint32_t id = add(0);
  say("AddUserActiveWatch %u", id);
  return sd_bus_reply_method_return(m, "u", id);
}

static int remove_watch(sd_bus_message *m, void *data, sd_bus_error *e) {
  (void)data, (void)e;
  uint32_t id;
  int r = sd_bus_message_read(m, "u", &id);
  if (r < 0) return r;
  int found = 0;
  for (int i = 0; i < nwatches; ++i)
    if (watches[i].id == id) {
      drop(i);
      found = 1;
      break;
    }
  say("RemoveWatch %u%s", id, found ? "" : " unknown");
  return sd_bus_reply_method_return(m, "");
}

static int reset_idletime(sd_bus_message *m, void *data, sd_bus_error *e) {
  (void)data, (void)e;
  say("ResetIdletime");
  return sd_bus_reply_method_return(m, "");
}

static int is_inhibited(sd_bus_message *m, void *data, sd_bus_error *e) {
  (void)data, (void)e;
  uint32_t flags;
  int r = sd_bus_message_read(m, "u", &flags);
  if (r < 0) return r;
  int answer = (flags & 8) && inhibited;
  say("IsInhibited %u %d", flags, answer);
  return sd_bus_reply_method_return(m, "b", answer);
}

static const sd_bus_vtable monitor_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_NAMES("GetIdletime", "", , "t", SD_BUS_PARAM(idletime), get_idletime,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("AddIdleWatch", "t", SD_BUS_PARAM(interval), "u", SD_BUS_PARAM(id),
                             add_idle_watch, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("AddUserActiveWatch", "", , "u", SD_BUS_PARAM(id),
                             add_user_active_watch, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("RemoveWatch", "u", SD_BUS_PARAM(id), "", , remove_watch,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ResetIdletime", "", "", reset_idletime, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL_WITH_NAMES("WatchFired", "u", SD_BUS_PARAM(id), 0),
    SD_BUS_VTABLE_END};

static const sd_bus_vtable session_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("IsInhibited", "u", "b", is_inhibited, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("InhibitorRemoved", "o", 0),
    SD_BUS_VTABLE_END};

static void command(const char *line) {
  unsigned long long ms;
  unsigned id;
  int flag;
  if (sscanf(line, "idle %llu", &ms) == 1) {
    idletime = ms;
    for (int i = 0; i < nwatches; ++i)
      if (watches[i].interval && !watches[i].fired && watches[i].interval <= idletime) {
        watches[i].fired = 1;
        fire(watches[i].id);
      }
  } else if (strncmp(line, "active", 6) == 0) {
    idletime = 0;
    for (int i = 0; i < nwatches;) {
      watches[i].fired = 0;
      if (watches[i].interval == 0) {
        fire(watches[i].id);
        drop(i);
      } else {
        ++i;
      }
    }
  } else if (sscanf(line, "storm %llu %u %d", &ms, &id, &flag) == 3) {
    struct timespec t0, t;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    unsigned long long sent = 0;
    for (;;) {
      clock_gettime(CLOCK_MONOTONIC, &t);
      if ((t.tv_sec - t0.tv_sec) * 1000 + (t.tv_nsec - t0.tv_nsec) / 1000000 >= (long long)ms) break;
      sd_bus_emit_signal(bus, MONITOR_PATH, MONITOR, "WatchFired", "u", id);
      ++sent;
      while (sd_bus_process(bus, NULL) > 0) {
      }
      sd_bus_flush(bus);
      if (flag > 0) usleep((useconds_t)flag);
    }
    say("storm done %llu", sent);
  } else if (sscanf(line, "inhibit %d", &flag) == 1) {
    inhibited = flag;
    if (!flag)
      sd_bus_emit_signal(bus, SESSION_PATH, SESSION, "InhibitorRemoved", "o",
                         "/org/gnome/SessionManager/Inhibitor1");
  } else {
    say("bad command %s", line);
  }
}

int main(void) {
  if (sd_bus_open_user(&bus) < 0) {
    fprintf(stderr, "mutter_standin: no session bus\n");
    return 1;
  }
  if (sd_bus_add_object_vtable(bus, NULL, MONITOR_PATH, MONITOR, monitor_vtable, NULL) < 0 ||
      sd_bus_add_object_vtable(bus, NULL, SESSION_PATH, SESSION, session_vtable, NULL) < 0 ||
      sd_bus_request_name(bus, MONITOR, 0) < 0 || sd_bus_request_name(bus, SESSION, 0) < 0) {
    fprintf(stderr, "mutter_standin: cannot serve\n");
    return 1;
  }
  say("ready");
  char line[128];
  size_t have = 0;
  for (;;) {
    while (sd_bus_process(bus, NULL) > 0) {
    }
    sd_bus_flush(bus);
    struct pollfd p[2] = {{sd_bus_get_fd(bus), (short)sd_bus_get_events(bus), 0}, {0, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) return 1;
    if (p[1].revents) {
      ssize_t n = read(0, line + have, sizeof line - 1 - have);
      if (n <= 0) return 0;
      have += (size_t)n;
      line[have] = 0;
      char *nl;
      while ((nl = strchr(line, '\n'))) {
        *nl = 0;
        command(line);
        memmove(line, nl + 1, strlen(nl + 1) + 1);
        have = strlen(line);
      }
      sd_bus_flush(bus);
    }
  }
}
