// GNOME (on Wayland and on X11): mutter's idle monitor on the session bus,
// org.gnome.Mutter.IdleMonitor at /org/gnome/Mutter/IdleMonitor/Core. An
// idle watch (AddIdleWatch) fires each time the idle time is reached; a
// user-active watch (AddUserActiveWatch), armed while the saver runs,
// fires once at the next input. Whether the session asks not to be
// disturbed is GNOME's session manager's to say (IsInhibited with the idle
// flag, 8).
#include <time.h>

#include <cstring>
#include <vector>

#include "backend.h"
#include "session_bus.h"

namespace zorb {

namespace {

constexpr const char* kMonitor = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kMonitorPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kSession = "org.gnome.SessionManager";
constexpr const char* kSessionPath = "/org/gnome/SessionManager";
constexpr uint32_t kInhibitIdle = 8;
// Mutter and gnome-session answer in milliseconds; a call never holds the
// watcher (and its SIGTERM) longer than this.
constexpr uint64_t kCallTimeoutUs = 500'000;
// Within one idle time (no input, no saver between) IsInhibited is asked
// at most this often: a storm of WatchFired (from a broken or hostile
// owner of the monitor's name) costs one call a second, not one a signal.
constexpr uint64_t kAskEveryMs = 1000;

uint64_t now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1'000'000;
}

class GnomeIdleSource : public IdleSource {
 public:
  explicit GnomeIdleSource(uint64_t idle_ms) : idle_ms_(idle_ms) {}
  ~GnomeIdleSource() override {
    // Mutter keeps a watch until its client leaves the bus; each is
    // removed all the same, and before the connection closes.
    for (uint32_t* id : {&idle_watch_, &active_watch_, &restart_watch_}) remove_watch(*id);
    for (sd_bus_slot* s : slots_) sd_bus_slot_unref(s);
  }

  bool open(std::string& why) {
    if (!bus_.open(why)) return false;
    sd_bus_set_method_call_timeout(bus_.get(), kCallTimeoutUs);
    if (!bus_.has_owner(kMonitor)) {
      why = "nobody owns it on the session bus";
      return false;
    }
    sd_bus* b = bus_.get();
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal(b, &slot, kMonitor, kMonitorPath, kMonitor, "WatchFired", on_fired,
                            this) < 0) {
      why = "cannot listen to WatchFired";
      return false;
    }
    slots_.push_back(slot);
    // Mutter started again (GNOME Shell restarted on X11): its watches are gone.
    if (sd_bus_add_match(b, &slot,
                         "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                         "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                         "arg0='org.gnome.Mutter.IdleMonitor'",
                         on_owner, this) >= 0)
      slots_.push_back(slot);
    // A dropped inhibitor: see whether the session is free again.
    if (sd_bus_match_signal(b, &slot, kSession, kSessionPath, kSession, "InhibitorRemoved",
                            on_inhibitor_removed, this) >= 0)
      slots_.push_back(slot);
    idle_watch_ = add_idle_watch(idle_ms_);
    if (!idle_watch_) {
      why = "AddIdleWatch failed";
      return false;
    }
    return true;
  }

  std::string description() const override { return "GNOME's org.gnome.Mutter.IdleMonitor"; }
  void before_poll(pollfd& p, int& timeout_ms) override { bus_.before_poll(p, timeout_ms); }
  bool after_poll(short revents, std::string& error) override {
    (void)revents;
    return bus_.after_poll(error);
  }

  void saver_started() override {
    if (!active_watch_) active_watch_ = call_u("AddUserActiveWatch", nullptr);
  }
  void saver_ended() override { asked_ = false; }

  void watch_for_input() override { saver_started(); }

  bool desktop_inhibited(std::string& absent) override {
    const uint64_t now = now_ms();
    if (asked_ && now - asked_at_ < kAskEveryMs) return held_;
    return ask_inhibited(now, absent);
  }

  std::string desktop_state() const override {
    return "GNOME's session manager: " + (session_state_.empty() ? "not asked yet" : session_state_);
  }

  std::optional<uint64_t> idle_now_ms() override {
    uint64_t now = 0;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    bool ok = sd_bus_call_method(bus_.get(), kMonitor, kMonitorPath, kMonitor, "GetIdletime",
                                 &error, &reply, "") >= 0 &&
              sd_bus_message_read(reply, "t", &now) >= 0;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    if (!ok) return std::nullopt;
    return now;
  }

  bool restart_idle_time(uint64_t since_ms) override {
    const std::optional<uint64_t> now = idle_now_ms();
    if (!now) return false;
    remove_watch(restart_watch_);
    const uint64_t left = idle_ms_ > since_ms ? idle_ms_ - since_ms : 1;
    restart_watch_ = add_idle_watch(*now + left);
    return restart_watch_ != 0;
  }

 private:
  // The session manager's answer, asked afresh; kept for kAskEveryMs.
  bool ask_inhibited(uint64_t now, std::string& absent) {
    asked_ = true;
    asked_at_ = now;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int inhibited = 0;
    if (sd_bus_call_method(bus_.get(), kSession, kSessionPath, kSession, "IsInhibited", &error,
                           &reply, "u", kInhibitIdle) >= 0) {
      if (sd_bus_message_read(reply, "b", &inhibited) < 0) inhibited = 0;
      session_state_ = inhibited ? "idle inhibited" : "idle not inhibited";
    } else {
      session_state_ = std::string("not answering (") + (error.message ? error.message : "?") + ")";
      absent = "GNOME's session manager (org.gnome.SessionManager) does not answer IsInhibited (" +
               std::string(error.message ? error.message : "no reply") +
               "): inhibitors kept by it are not seen";
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    held_ = inhibited != 0;
    return held_;
  }

  uint32_t add_idle_watch(uint64_t ms) { return call_u("AddIdleWatch", &ms); }

  // AddIdleWatch (with an interval) or AddUserActiveWatch: the watch's id,
  // 0 when the call failed.
  uint32_t call_u(const char* method, const uint64_t* interval) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    uint32_t id = 0;
    const int r = interval ? sd_bus_call_method(bus_.get(), kMonitor, kMonitorPath, kMonitor,
                                                method, &error, &reply, "t", *interval)
                           : sd_bus_call_method(bus_.get(), kMonitor, kMonitorPath, kMonitor,
                                                method, &error, &reply, "");
    if (r < 0 || sd_bus_message_read(reply, "u", &id) < 0) id = 0;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return id;
  }

  void remove_watch(uint32_t& id) {
    if (!id) return;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_call_method(bus_.get(), kMonitor, kMonitorPath, kMonitor, "RemoveWatch", &error,
                       nullptr, "u", id);
    sd_bus_error_free(&error);
    id = 0;
  }

  static int on_fired(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<GnomeIdleSource*>(data);
    uint32_t id = 0;
    if (sd_bus_message_read(m, "u", &id) < 0 || id == 0) return 0;
    if (id == self->idle_watch_) {
      self->report(IdleEvent::Idle);
    } else if (id == self->restart_watch_) {
      // One idle time after the inhibitor went: once only.
      self->remove_watch(self->restart_watch_);
      self->report(IdleEvent::Idle);
    } else if (id == self->active_watch_) {
      self->active_watch_ = 0;  // a user-active watch fires once and is gone
      self->asked_ = false;
      self->remove_watch(self->restart_watch_);
      self->held_ = false;
      self->report(IdleEvent::Active);
    }
    return 0;
  }

  static int on_owner(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<GnomeIdleSource*>(data);
    const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0) return 0;
    if (std::strcmp(name, kMonitor) != 0 || !new_owner || !*new_owner) return 0;
    self->idle_watch_ = self->add_idle_watch(self->idle_ms_);
    self->active_watch_ = self->restart_watch_ = 0;
    return 0;
  }

  static int on_inhibitor_removed(sd_bus_message*, void* data, sd_bus_error*) {
    auto* self = static_cast<GnomeIdleSource*>(data);
    std::string absent;
    if (self->held_ && !self->ask_inhibited(now_ms(), absent)) self->restart_idle_time(0);
    return 0;
  }

  SessionBus bus_;
  uint64_t idle_ms_;
  uint32_t idle_watch_ = 0, active_watch_ = 0, restart_watch_ = 0;
  bool held_ = false;
  bool asked_ = false;
  uint64_t asked_at_ = 0;
  std::string session_state_;
  std::vector<sd_bus_slot*> slots_;
};

}  // namespace

std::unique_ptr<IdleSource> make_gnome_idle_source(uint64_t idle_ms, std::string& why) {
  auto source = std::make_unique<GnomeIdleSource>(idle_ms);
  if (!source->open(why)) return nullptr;
  return source;
}

}  // namespace zorb
