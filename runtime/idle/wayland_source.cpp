// Wayland: the compositor's own idle notice, ext-idle-notify-v1 where it is
// offered, else KDE's org_kde_kwin_idle (sway 1.7, Plasma 5). Both tell of
// the seat's idle time as the compositor counts it, inhibitors (a video
// player's idle-inhibit surface) included, with one event when the time is
// reached and one when input comes again.
#include <wayland-client.h>

#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

namespace zorb {

namespace {

// Keeps one lasting notice for the full idle time and, after restart_idle_time, at most one extra
// notice for the remainder. Whichever protocol was found, its callbacks end in idled, resumed or
// restart_idled, which report to the watcher. They run inside the dispatch calls of open,
// before_poll and after_poll, on the caller's thread.
class WaylandIdleSource : public IdleSource {
 public:
  // Also cleans up after an open that failed halfway, hence the null checks. Notices go before the
  // objects they were made from, and the display goes last because every proxy belongs to it. The
  // flush sends the queued destroy requests before the connection closes.
  ~WaylandIdleSource() override {
    drop_restart();
    if (notification_) ext_idle_notification_v1_destroy(notification_);
    if (kde_timeout_) org_kde_kwin_idle_timeout_release(kde_timeout_);
    if (notifier_) ext_idle_notifier_v1_destroy(notifier_);
    if (kde_idle_) org_kde_kwin_idle_destroy(kde_idle_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) {
      wl_display_flush(display_);
      wl_display_disconnect(display_);
    }
  }

  bool open(uint64_t idle_ms, std::string& why) {
    display_ = wl_display_connect(nullptr);
    if (!display_) {
      why = "the Wayland display does not answer";
      return false;
    }
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistry, this);
    // This round trip waits until the compositor has announced its globals, so on_global has
    // filled in seat_ and the idle interfaces before they are tested.
    if (wl_display_roundtrip(display_) < 0) {
      why = "the Wayland display's connection failed";
      return false;
    }
    if (!seat_ || (!notifier_ && !kde_idle_)) {
      why = !seat_ ? "the compositor has no seat"
                   : "the compositor offers neither ext-idle-notify-v1 nor org_kde_kwin_idle";
      return false;
    }
    idle_ms_ = idle_ms;
    what_ = notifier_ ? "Wayland's ext-idle-notify-v1" : "Wayland's org_kde_kwin_idle";
    arm(idle_ms);
    // A second round trip makes sure the compositor has handled the request for the notice, so
    // that a refusal shows here and not in the poll loop.
    if (wl_display_roundtrip(display_) < 0) {
      why = "the Wayland display's connection failed";
      return false;
    }
    return true;
  }

  std::string description() const override { return what_; }

  // The compositor counts the time of a new notice from its making: one
  // more, for the rest of the idle time, that says idle once and is gone
  // (from now, the notice itself is made again).
  bool restart_idle_time(uint64_t since_ms) override {
    // At most one extra notice exists; an older one would report idle at a time that no longer
    // holds.
    drop_restart();
    if (since_ms == 0) {
      // From now: the notice itself made again, for the whole idle time.
      if (notification_) ext_idle_notification_v1_destroy(notification_);
      if (kde_timeout_) org_kde_kwin_idle_timeout_release(kde_timeout_);
      notification_ = nullptr;
      kde_timeout_ = nullptr;
      // The new notice starts out as not idle, and the old one can no longer send its resumed
      // event, so the idle mark is cleared here.
      idled_at_ = 0;
      arm(idle_ms_);
      wl_display_flush(display_);
      return true;
    }
    // With an idle time of 600000 ms and an inhibitor given back 5000 ms ago, the extra notice is
    // set to 595000 ms. When the idle time has already passed since then, 1 ms is asked for, so
    // that idle still arrives as an event.
    const uint32_t ms = uint32_t(idle_ms_ > since_ms ? idle_ms_ - since_ms : 1);
    if (notifier_) {
      restart_notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, ms, seat_);
      ext_idle_notification_v1_add_listener(restart_notification_, &kRestartNotification, this);
    } else {
      restart_kde_timeout_ = org_kde_kwin_idle_get_idle_timeout(kde_idle_, seat_, ms);
      org_kde_kwin_idle_timeout_add_listener(restart_kde_timeout_, &kRestartKdeTimeout, this);
    }
    wl_display_flush(display_);
    return true;
  }

  std::string desktop_state() const override {
    if (!idled_at_) return "the compositor says: in use, or idle for less than the idle time";
    return "the compositor says: idle for the idle time and " +
           std::to_string((monotonic_now() - idled_at_) / 1000) + " s more";
  }

  void before_poll(pollfd& p, int& timeout_ms) override {
    (void)timeout_ms;
    // libwayland refuses to prepare a read while events are queued, so those are dispatched first,
    // and their callbacks may report from here. A prepared read must be ended by a read or a
    // cancel; reading_ tells after_poll that one is owed.
    reading_ = false;
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    reading_ = true;
    wl_display_flush(display_);
    p.fd = wl_display_get_fd(display_);
    p.events = POLLIN;
  }

  bool after_poll(short revents, std::string& error) override {
    // Without POLLIN there is nothing to read, but the prepared read must still be cancelled, or
    // the next reader of this display could wait on it.
    if (reading_) {
      reading_ = false;
      if (revents & POLLIN) {
        if (wl_display_read_events(display_) < 0) {
          error = std::string("the Wayland display's connection failed: ") + std::strerror(errno);
          return false;
        }
      } else {
        wl_display_cancel_read(display_);
      }
    }
    // Reading only queues events; this call runs the callbacks. It comes before the hang-up test,
    // so events that arrived ahead of the close are still reported.
    if (wl_display_dispatch_pending(display_) < 0 || (revents & (POLLERR | POLLHUP))) {
      error = "the Wayland display's connection ended";
      return false;
    }
    return true;
  }

 private:
  static uint64_t monotonic_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
  }

  // Timeouts are 32 bits of milliseconds; the longest idle time fits.
  void arm(uint64_t ms) {
    if (notifier_) {
      notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, uint32_t(ms), seat_);
      ext_idle_notification_v1_add_listener(notification_, &kNotification, this);
    } else {
      kde_timeout_ = org_kde_kwin_idle_get_idle_timeout(kde_idle_, seat_, uint32_t(ms));
      org_kde_kwin_idle_timeout_add_listener(kde_timeout_, &kKdeTimeout, this);
    }
  }
  // Safe to call with no extra notice. Clearing the pointers keeps a later call or the destructor
  // from destroying the same proxy twice.
  void drop_restart() {
    if (restart_notification_) ext_idle_notification_v1_destroy(restart_notification_);
    if (restart_kde_timeout_) org_kde_kwin_idle_timeout_release(restart_kde_timeout_);
    restart_notification_ = nullptr;
    restart_kde_timeout_ = nullptr;
  }
  // The extra notice is used once, so it is destroyed before the report; a handler of the report
  // may then set a new one.
  void restart_idled() {
    drop_restart();
    report(IdleEvent::Idle);
  }
  void idled() {
    idled_at_ = monotonic_now();
    report(IdleEvent::Idle);
  }
  // Input makes the remainder meaningless, so a pending extra notice is dropped and the lasting
  // notice alone counts from here.
  void resumed() {
    idled_at_ = 0;
    drop_restart();
    report(IdleEvent::Active);
  }

  // Called once for each global. The first seat is kept and further ones are passed over. Both
  // idle interfaces may be bound, in which case the code prefers ext-idle-notify-v1. Version 1 is
  // requested, which every announced global supports.
  static void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                        uint32_t version) {
    auto* self = static_cast<WaylandIdleSource*>(data);
    (void)version;
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_)
      self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && !self->notifier_)
      self->notifier_ = static_cast<ext_idle_notifier_v1*>(
          wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && !self->kde_idle_)
      self->kde_idle_ = static_cast<org_kde_kwin_idle*>(
          wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
  }
  static void on_global_remove(void*, wl_registry*, uint32_t) {}
  // libwayland keeps the pointer to a listener and does not copy it, so these tables are static.
  static constexpr wl_registry_listener kRegistry = {on_global, on_global_remove};

  static void on_idled(void* data, ext_idle_notification_v1*) {
    static_cast<WaylandIdleSource*>(data)->idled();
  }
  static void on_resumed(void* data, ext_idle_notification_v1*) {
    static_cast<WaylandIdleSource*>(data)->resumed();
  }
  static constexpr ext_idle_notification_v1_listener kNotification = {on_idled, on_resumed};
  static void on_restart_idled(void* data, ext_idle_notification_v1*) {
    static_cast<WaylandIdleSource*>(data)->restart_idled();
  }
  // Nothing to do: the extra notice is destroyed as soon as it says idle, and the lasting notice
  // reports input.
  static void on_restart_resumed(void*, ext_idle_notification_v1*) {}
  static constexpr ext_idle_notification_v1_listener kRestartNotification = {on_restart_idled,
                                                                             on_restart_resumed};

  static void on_kde_idle(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<WaylandIdleSource*>(data)->idled();
  }
  static void on_kde_resumed(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<WaylandIdleSource*>(data)->resumed();
  }
  static constexpr org_kde_kwin_idle_timeout_listener kKdeTimeout = {on_kde_idle, on_kde_resumed};
  static void on_restart_kde_idle(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<WaylandIdleSource*>(data)->restart_idled();
  }
  static void on_restart_kde_resumed(void*, org_kde_kwin_idle_timeout*) {}
  static constexpr org_kde_kwin_idle_timeout_listener kRestartKdeTimeout = {on_restart_kde_idle,
                                                                            on_restart_kde_resumed};

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* notifier_ = nullptr;
  ext_idle_notification_v1* notification_ = nullptr;
  org_kde_kwin_idle* kde_idle_ = nullptr;
  org_kde_kwin_idle_timeout* kde_timeout_ = nullptr;
  // A notice for the rest of the idle time after an inhibitor went.
  ext_idle_notification_v1* restart_notification_ = nullptr;
  org_kde_kwin_idle_timeout* restart_kde_timeout_ = nullptr;
  std::string what_;
  uint64_t idle_ms_ = 0;
  uint64_t idled_at_ = 0;  // when the compositor said idle (monotonic ms), 0 since input
  bool reading_ = false;
};

}  // namespace

// The variable is checked first because libwayland would otherwise try its default socket name. On
// failure the source is destroyed on return, which closes whatever open had set up.
std::unique_ptr<IdleSource> make_wayland_idle_source(uint64_t idle_ms, std::string& why) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) {
    why = "WAYLAND_DISPLAY is unset";
    return nullptr;
  }
  auto source = std::make_unique<WaylandIdleSource>();
  if (!source->open(idle_ms, why)) return nullptr;
  return source;
}

}  // namespace zorb
