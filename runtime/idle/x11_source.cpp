// X11: the server's IDLETIME counter (milliseconds since the last input,
// which XResetScreenSaver also sets back to 0) with two alarms of the
// XSync extension: one when it rises to the idle time, one when it falls
// below it again. The server sends an event only when an alarm triggers,
// so the watcher sleeps while the desktop is in use and while it is idle.
// An alarm triggers on a rise through its value only: each time the idle
// alarm is set, the counter is read once, and a desktop already idle for
// that long (a watcher started on an idle desktop) is idle at once.
#include "backend.h"

#ifdef ZORB_HAVE_X11_HOST
#include <X11/Xlib.h>
#include <X11/extensions/sync.h>
#include <signal.h>

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zorb {

namespace {

XSyncValue sync_value(uint64_t v) {
  XSyncValue out;
  XSyncIntsToValue(&out, static_cast<unsigned int>(v & 0xFFFFFFFFu), static_cast<int>(v >> 32));
  return out;
}

uint64_t plain_value(const XSyncValue& v) {
  return (uint64_t(uint32_t(XSyncValueHigh32(v))) << 32) | uint32_t(XSyncValueLow32(v));
}

// The server gone: Xlib's own handler would print its words and end the
// process; the watcher says so in its own line and ends as it chooses.
int quiet_io_error(Display*) { return 0; }

class X11IdleSource : public IdleSource {
 public:
  X11IdleSource(Display* dpy, std::string name, int event_base, XSyncCounter counter, uint64_t idle_ms)
      : dpy_(dpy), name_(std::move(name)), event_base_(event_base), counter_(counter), idle_ms_(idle_ms) {
    old_io_ = XSetIOErrorHandler(quiet_io_error);
    XSetIOErrorExitHandler(dpy_, [](Display*, void* self) { static_cast<X11IdleSource*>(self)->lost_ = true; },
                           this);
    // XCB's writes to a server that has gone raise SIGPIPE, which would
    // end the watcher before it can say why: ignored, the write fails.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    pipe_ignored_ = sigaction(SIGPIPE, &ignore, &old_pipe_) == 0;
    idle_alarm_ = make_alarm(XSyncPositiveTransition, idle_ms_);
    // IDLETIME falls from at least the idle time to below it: input came.
    active_alarm_ = make_alarm(XSyncNegativeTransition, idle_ms_ - 1);
    check_reached(idle_ms_);
    XFlush(dpy_);
  }
  ~X11IdleSource() override {
    if (!lost_) {
      XSyncDestroyAlarm(dpy_, idle_alarm_);
      XSyncDestroyAlarm(dpy_, active_alarm_);
    }
    XCloseDisplay(dpy_);
    XSetIOErrorHandler(old_io_);
    if (pipe_ignored_) sigaction(SIGPIPE, &old_pipe_, nullptr);
  }

  std::string description() const override { return "X11's XSync IDLETIME counter"; }

  void before_poll(pollfd& p, int& timeout_ms) override {
    XFlush(dpy_);
    p.fd = ConnectionNumber(dpy_);
    p.events = POLLIN;
    // Events already read from the connection, and an idle time found
    // reached, are handled at once.
    if (XEventsQueued(dpy_, QueuedAlready) > 0 || idle_found_) timeout_ms = 0;
  }

  bool after_poll(short revents, std::string& error) override {
    if (revents & (POLLERR | POLLNVAL)) {
      error = "the X server's connection failed";
      return false;
    }
    // XPending reads what the poll found; when the server has gone the
    // exit handler above marks it lost.
    while (!lost_ && XPending(dpy_) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (ev.type != event_base_ + XSyncAlarmNotify) continue;
      const auto& a = reinterpret_cast<const XSyncAlarmNotifyEvent&>(ev);
      if (a.alarm == idle_alarm_) {
        idle_found_ = false;
        report_idle();
      } else if (a.alarm == active_alarm_) {
        idle_ = idle_found_ = false;
        // Back to the idle time counted from the last input.
        if (restarted_) {
          set_alarm(idle_alarm_, idle_ms_);
          set_alarm(active_alarm_, idle_ms_ - 1);
          check_reached(idle_ms_);
        }
        restarted_ = false;
        report(IdleEvent::Active);
      }
    }
    if (lost_) {
      error = "lost the connection to display " + name_;
      return false;
    }
    if (idle_found_) {
      idle_found_ = false;
      report_idle();
    }
    return true;
  }

  bool restart_idle_time(uint64_t since_ms) override {
    XSyncValue v;
    if (!XSyncQueryCounter(dpy_, counter_, &v)) return false;
    const uint64_t now = plain_value(v);
    // Counted again from then: the next idle time is a new one. Any input
    // from now on (the counter falling below where it is) sets both alarms
    // back to the idle time counted from the last input.
    idle_ = idle_found_ = false;
    const uint64_t left = idle_ms_ > since_ms ? idle_ms_ - since_ms : 0;
    set_alarm(idle_alarm_, now + left);
    set_alarm(active_alarm_, std::max<uint64_t>(1, std::min(now, idle_ms_ - 1)));
    check_reached(now + left);
    restarted_ = true;
    XFlush(dpy_);
    return true;
  }

  std::optional<uint64_t> idle_now_ms() override {
    XSyncValue v;
    if (!XSyncQueryCounter(dpy_, counter_, &v)) return std::nullopt;
    return plain_value(v);
  }

 private:
  XSyncAlarm make_alarm(XSyncTestType test, uint64_t value) {
    XSyncAlarmAttributes attr{};
    attr.trigger.counter = counter_;
    attr.trigger.value_type = XSyncAbsolute;
    attr.trigger.test_type = test;
    attr.trigger.wait_value = sync_value(value);
    XSyncIntToValue(&attr.delta, 0);  // a transition alarm with delta 0 stays armed
    attr.events = True;
    return XSyncCreateAlarm(dpy_,
                            XSyncCACounter | XSyncCAValueType | XSyncCATestType | XSyncCAValue |
                                XSyncCADelta | XSyncCAEvents,
                            &attr);
  }
  // After the idle alarm is set to `value`: when the counter is there
  // already, the alarm will not trigger until the next input and idle time,
  // so the idle time counts as reached now. (Read after the alarm was set:
  // a rise in between is found twice and reported once.)
  void check_reached(uint64_t value) {
    XSyncValue now;
    if (XSyncQueryCounter(dpy_, counter_, &now) && plain_value(now) >= value) idle_found_ = true;
  }
  // One Idle for each idle time, however it was found.
  void report_idle() {
    if (idle_) return;
    idle_ = true;
    report(IdleEvent::Idle);
  }
  void set_alarm(XSyncAlarm alarm, uint64_t value) {
    XSyncAlarmAttributes attr{};
    attr.trigger.wait_value = sync_value(value);
    XSyncChangeAlarm(dpy_, alarm, XSyncCAValue, &attr);
  }

  Display* dpy_;
  std::string name_;
  bool lost_ = false;
  XIOErrorHandler old_io_ = nullptr;
  struct sigaction old_pipe_ {};
  bool pipe_ignored_ = false;
  int event_base_;
  XSyncCounter counter_;
  uint64_t idle_ms_;
  XSyncAlarm idle_alarm_ = None, active_alarm_ = None;
  bool restarted_ = false;
  bool idle_ = false;        // Idle reported, no input since
  bool idle_found_ = false;  // the counter was found past the idle time
};

}  // namespace

namespace {

// The text of a window's STRING property, or false.
bool string_property(Display* dpy, Window w, Atom prop, std::string& text) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(dpy, w, prop, 0, 64, False, AnyPropertyType, &type, &format,
                                        &n, &after, &data) == Success &&
                     type != None && format == 8;
  if (found) {
    text.assign(reinterpret_cast<const char*>(data), n);
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
  }
  if (data) XFree(data);
  return found;
}

}  // namespace

bool xscreensaver_runs(std::string& version) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  Display* dpy = XOpenDisplay(name);
  if (!dpy) return false;
  // XScreenSaver's daemon keeps its version on a top-level window of its
  // own (6.x; older ones on the root window), where xscreensaver-command
  // looks for it.
  const Atom prop = XInternAtom(dpy, "_SCREENSAVER_VERSION", True);
  bool runs = false;
  if (prop != None) {
    const Window root = DefaultRootWindow(dpy);
    runs = string_property(dpy, root, prop, version);
    Window parent = None, unused = None, *children = nullptr;
    unsigned int n = 0;
    if (!runs && XQueryTree(dpy, root, &unused, &parent, &children, &n)) {
      for (unsigned int i = 0; i < n && !runs; ++i) runs = string_property(dpy, children[i], prop, version);
      if (children) XFree(children);
    }
  }
  XCloseDisplay(dpy);
  return runs;
}

std::unique_ptr<IdleSource> make_x11_idle_source(uint64_t idle_ms, std::string& why) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    why = "DISPLAY is unset";
    return nullptr;
  }
  Display* dpy = XOpenDisplay(name);
  if (!dpy) {
    why = std::string("display ") + name + " does not open";
    return nullptr;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XSyncQueryExtension(dpy, &event_base, &error_base) || !XSyncInitialize(dpy, &major, &minor)) {
    why = std::string("display ") + name + " has no XSync extension";
    XCloseDisplay(dpy);
    return nullptr;
  }
  int n = 0;
  XSyncSystemCounter* counters = XSyncListSystemCounters(dpy, &n);
  XSyncCounter idle = None;
  for (int i = 0; i < n; ++i)
    if (counters[i].name && std::strcmp(counters[i].name, "IDLETIME") == 0) idle = counters[i].counter;
  if (counters) XSyncFreeSystemCounterList(counters);
  if (idle == None) {
    why = std::string("display ") + name + " has no IDLETIME counter";
    XCloseDisplay(dpy);
    return nullptr;
  }
  return std::make_unique<X11IdleSource>(dpy, name, event_base, idle, idle_ms);
}

}  // namespace zorb

#else

namespace zorb {

std::unique_ptr<IdleSource> make_x11_idle_source(uint64_t, std::string& why) {
  why = "this zorb is built without X11";
  return nullptr;
}

bool xscreensaver_runs(std::string&) { return false; }

}  // namespace zorb
#endif
