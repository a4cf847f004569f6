/*
 * Follows screen locks, sleep and Plasma's inhibitions over two D-Bus connections, the session bus
 * and the system bus. open() subscribes to the signals and reads the first lock state; after that
 * the caller runs before_poll(), poll() and after_poll() in turn, and the static handlers get the
 * object back through their data pointer. Lock news goes through set_locked(), which passes on
 * changes alone. Losing one bus leaves the other followed. Plasma's last answer stays in
 * kde_held_, so that a later signal can tell a release.
 */
#include "desktop_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "screensaver_service.h"

namespace zorb {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSessionIface = "org.freedesktop.login1.Session";
constexpr const char* kGnomeSaver = "org.gnome.ScreenSaver";
constexpr const char* kFdoSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kPowerDevil = "org.kde.Solid.PowerManagement";
constexpr const char* kAgentPath = "/org/kde/Solid/PowerManagement/PolicyAgent";
constexpr const char* kAgent = "org.kde.Solid.PowerManagement.PolicyAgent";
constexpr uint32_t kChangeScreenSettings = 4;

// XDG_CURRENT_DESKTOP is a colon-separated list. Colons put round both sides make a whole-entry
// match: "ubuntu:GNOME" becomes ":ubuntu:GNOME:", which holds ":GNOME:" but not ":GNO:". Unset
// means no match.
bool desktop_is(const char* name) {
  const char* d = std::getenv("XDG_CURRENT_DESKTOP");
  if (!d) return false;
  std::string all = std::string(":") + d + ":";
  return all.find(std::string(":") + name + ":") != std::string::npos;
}

// The reply's object path, or "" when the call failed.
std::string call_path(sd_bus* bus, const char* method, const char* sig, const void* arg) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r;
  // arg is untyped, so sig decides how it is read: "s" takes it as the string itself, anything
  // else as a pointer to a uint32_t.
  if (sig[0] == 's')
    r = sd_bus_call_method(bus, kLogind, kLogindPath, kManager, method, &error, &reply, sig,
                           static_cast<const char*>(arg));
  else
    r = sd_bus_call_method(bus, kLogind, kLogindPath, kManager, method, &error, &reply, sig,
                           *static_cast<const uint32_t*>(arg));
  const char* path = nullptr;
  std::string out;
  // path points into the reply, so it is copied out before the unref below.
  if (r >= 0 && sd_bus_message_read(reply, "o", &path) >= 0 && path) out = path;
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return out;
}

}  // namespace

// Runs before the bus members are destroyed, so the matches are dropped while their connections
// still exist and no handler is left holding this object.
DesktopSession::~DesktopSession() {
  hold_sleep(false);
  for (sd_bus_slot* s : slots_) sd_bus_slot_unref(s);
}

// Holding twice keeps the first lock, and releasing without one does nothing. A failed request
// leaves -1, so a later call tries again.
void DesktopSession::hold_sleep(bool hold) {
  if (!hold) {
    if (sleep_lock_ >= 0) close(sleep_lock_);
    sleep_lock_ = -1;
    return;
  }
  if (sleep_lock_ >= 0 || !have_system_) return;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int fd = -1;
  // The reply owns the descriptor it carries and closes it on unref, so a duplicate is kept,
  // close-on-exec and numbered 3 or above, clear of the standard streams.
  if (sd_bus_call_method(system_.get(), kLogind, kLogindPath, kManager, "Inhibit", &error, &reply,
                         "ssss", "sleep", "Zorb", "ends the screen saver before the machine sleeps",
                         "delay") >= 0 &&
      sd_bus_message_read(reply, "h", &fd) >= 0 && fd >= 0)
    sleep_lock_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
}

void DesktopSession::open(bool own_screensaver, bool count_all, const Log& log) {
  own_screensaver_ = own_screensaver;
  count_all_ = count_all;
  log_ = log;
  std::string why;
  sd_bus_slot* slot = nullptr;
  if (session_.open(why)) {
    have_session_ = true;
    sd_bus* b = session_.get();
    if (sd_bus_match_signal(b, &slot, kGnomeSaver, "/org/gnome/ScreenSaver", kGnomeSaver,
                            "ActiveChanged", on_gnome_active, this) >= 0)
      slots_.push_back(slot);
    if (!own_screensaver) {
      for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"})
        if (sd_bus_match_signal(b, &slot, kFdoSaver, path, kFdoSaver, "ActiveChanged",
                                on_other_active, this) >= 0)
          slots_.push_back(slot);
    }
    // The desktop's name alone is enough, so the signal is matched even while PowerDevil is not on
    // the bus yet.
    kde_ = desktop_is("KDE") || session_.has_owner(kPowerDevil);
    if (kde_) {
      if (sd_bus_match_signal(b, &slot, kPowerDevil, kAgentPath, kAgent, "InhibitionsChanged",
                              on_inhibitions, this) >= 0)
        slots_.push_back(slot);
      if (session_.has_owner(kPowerDevil)) {
        log("asking KDE's power management (" + std::string(kAgent) +
            ") whether Plasma holds inhibitions");
      } else {
        kde_absent_told_ = true;
        log("KDE's power management (" + std::string(kPowerDevil) +
            ") is not on the session bus: inhibits that Plasma keeps are not seen");
      }
    }
  }
  if (!system_.open_system(why)) {
    log("not following logind's lock and sleep signals: " + why);
    return;
  }
  sd_bus* s = system_.get();
  if (!system_.has_owner(kLogind)) {
    log("not following logind's lock and sleep signals: logind is not on the system bus");
    return;
  }
  // Set only once logind is known to be there; hold_sleep() and the poll methods go by it.
  have_system_ = true;
  if (sd_bus_match_signal(s, &slot, kLogind, kLogindPath, kManager, "PrepareForSleep", on_sleep,
                          this) >= 0)
    slots_.push_back(slot);
  // This session: the one named in XDG_SESSION_ID, else the caller's, else
  // the user's graphical one.
  const char* id = std::getenv("XDG_SESSION_ID");
  if (id && *id) logind_session_ = call_path(s, "GetSession", "s", id);
  if (logind_session_.empty()) logind_session_ = call_path(s, "GetSession", "s", "auto");
  if (logind_session_.empty()) {
    const uint32_t pid = uint32_t(getpid());
    logind_session_ = call_path(s, "GetSessionByPID", "u", &pid);
  }
  // A user's service (zorb-idle.service) is in no session: the user's
  // graphical one, logind's Display of the user.
  if (logind_session_.empty()) {
    const uint32_t uid = uint32_t(getuid());
    const std::string user = call_path(s, "GetUser", "u", &uid);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char *sid = nullptr, *path = nullptr;
    // Display is a pair of session id and object path; the path "/" stands for no graphical
    // session and is not taken.
    if (!user.empty() &&
        sd_bus_get_property(s, kLogind, user.c_str(), "org.freedesktop.login1.User", "Display",
                            &error, &reply, "(so)") >= 0 &&
        sd_bus_message_read(reply, "(so)", &sid, &path) >= 0 && path && std::strcmp(path, "/") != 0)
      logind_session_ = path;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
  }
  // have_system_ stays true, so sleep is still followed and can be held off without a session.
  if (logind_session_.empty()) {
    log("following logind's PrepareForSleep; this process is in no logind session, so its Lock "
        "is not followed");
    return;
  }
  const char* p = logind_session_.c_str();
  if (sd_bus_match_signal(s, &slot, kLogind, p, kSessionIface, "Lock", on_lock, this) >= 0)
    slots_.push_back(slot);
  if (sd_bus_match_signal(s, &slot, kLogind, p, kSessionIface, "Unlock", on_unlock, this) >= 0)
    slots_.push_back(slot);
  if (sd_bus_match_signal(s, &slot, kLogind, p, "org.freedesktop.DBus.Properties",
                          "PropertiesChanged", on_properties, this) >= 0)
    slots_.push_back(slot);
  // Read after the matches are in place, so that a change in between is not missed. A session
  // already locked is reported from inside open(), so on_event should be set before.
  read_locked_hint();
  log("following logind's Lock, LockedHint and PrepareForSleep for " + logind_session_);
}

// p[0] and p[1] are written only while their bus is followed; otherwise the entry reaches poll()
// as the caller left it.
void DesktopSession::before_poll(pollfd* p, int& timeout_ms) {
  if (have_session_) session_.before_poll(p[0], timeout_ms);
  if (have_system_) system_.before_poll(p[1], timeout_ms);
}

// A bus that goes is no reason to stop watching: only what it told is no
// longer followed.
void DesktopSession::after_poll() {
  std::string error;
  if (have_session_ && !session_.after_poll(error)) {
    log_("no longer following the session bus's lockers and KDE's power management: " + error);
    have_session_ = false;
    kde_ = false;
  }
  if (have_system_ && !system_.after_poll(error)) {
    log_("no longer following logind: " + error);
    have_system_ = false;
  }
}

// One lock may be told twice, as by GNOME's ActiveChanged and then by LockedHint: the first
// changes the state and gives its name, the second is dropped. An unlock from any source ends the
// lock, whoever reported it. `by` is kept as a pointer, so it must outlive the lock, as a literal
// does.
void DesktopSession::set_locked(bool locked, const char* by) {
  if (locked == (locked_by_ != nullptr)) return;
  locked_by_ = locked ? by : nullptr;
  if (on_event) on_event(locked ? Event::Locked : Event::Unlocked, by);
}

void DesktopSession::read_locked_hint() {
  // sd-bus writes a boolean as an int, so a bool here would be overrun.
  int hint = 0;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  if (sd_bus_get_property_trivial(system_.get(), kLogind, logind_session_.c_str(), kSessionIface,
                                  "LockedHint", &error, 'b', &hint) >= 0)
    set_locked(hint != 0, "logind's LockedHint");
  sd_bus_error_free(&error);
}

int DesktopSession::on_gnome_active(sd_bus_message* m, void* data, sd_bus_error*) {
  int on = 0;
  if (sd_bus_message_read(m, "b", &on) >= 0)
    static_cast<DesktopSession*>(data)->set_locked(on != 0, "GNOME's org.gnome.ScreenSaver");
  return 0;
}

int DesktopSession::on_other_active(sd_bus_message* m, void* data, sd_bus_error*) {
  int on = 0;
  if (sd_bus_message_read(m, "b", &on) >= 0)
    static_cast<DesktopSession*>(data)->set_locked(on != 0, "another program's org.freedesktop.ScreenSaver");
  return 0;
}

int DesktopSession::on_lock(sd_bus_message*, void* data, sd_bus_error*) {
  static_cast<DesktopSession*>(data)->set_locked(true, "logind's Lock");
  return 0;
}

int DesktopSession::on_unlock(sd_bus_message*, void* data, sd_bus_error*) {
  static_cast<DesktopSession*>(data)->set_locked(false, "logind's Unlock");
  return 0;
}

// The message holds the interface name, a dictionary of changed properties with their values, and
// a list of names that changed without values. They are read in that order, front to back;
// LockedHint may be in either.
int DesktopSession::on_properties(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* self = static_cast<DesktopSession*>(data);
  const char* iface = nullptr;
  if (sd_bus_message_read(m, "s", &iface) < 0 || std::strcmp(iface, kSessionIface) != 0) return 0;
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* name = nullptr;
    if (sd_bus_message_read(m, "s", &name) < 0) return 0;
    if (std::strcmp(name, "LockedHint") == 0) {
      int hint = 0;
      if (sd_bus_message_read(m, "v", "b", &hint) < 0) return 0;
      self->set_locked(hint != 0, "logind's LockedHint");
    } else if (sd_bus_message_skip(m, "v") < 0) {
      return 0;
    }
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
  // Changed without its value: read it.
  if (sd_bus_message_enter_container(m, 'a', "s") >= 0) {
    const char* name = nullptr;
    while (sd_bus_message_read(m, "s", &name) > 0)
      if (std::strcmp(name, "LockedHint") == 0) self->read_locked_hint();
  }
  return 0;
}

int DesktopSession::on_sleep(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* self = static_cast<DesktopSession*>(data);
  int going = 0;
  if (sd_bus_message_read(m, "b", &going) >= 0 && self->on_event)
    self->on_event(going ? Event::Sleeping : Event::Woke, "logind's PrepareForSleep");
  return 0;
}

// Asks in two steps: HasInhibition for whether there is one, then ListInhibitions for the reasons.
// With count_all_ false, a single audio-only entry gives false; a second entry with another reason
// makes it true. A failed first call counts as no inhibition, a failed second one as an inhibition
// that counts.
bool DesktopSession::kde_inhibited() {
  if (!kde_ || !have_session_) return false;
  sd_bus* b = session_.get();
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int has = 0;
  const int r = sd_bus_call_method(b, kPowerDevil, kAgentPath, kAgent, "HasInhibition", &error,
                                   &reply, "u", kChangeScreenSettings);
  if (r < 0 || sd_bus_message_read(reply, "b", &has) < 0) {
    if (!kde_absent_told_)
      log_("KDE's power management does not answer HasInhibition (" +
           std::string(error.message ? error.message : "no reply") +
           "): inhibits that Plasma keeps are not seen");
    kde_absent_told_ = true;
    has = 0;
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  // Cleared because the second call may not be made or may fail, and the unref at the end would
  // then release the first reply twice.
  reply = nullptr;
  // The reasons, to leave out inhibitions for audio alone.
  kde_list_.clear();
  bool any_counts = has != 0 && count_all_;
  if (has && sd_bus_call_method(b, kPowerDevil, kAgentPath, kAgent, "ListInhibitions", &error,
                                &reply, "") >= 0 &&
      sd_bus_message_enter_container(reply, 'a', "{ss}") >= 0) {
    const char *app = nullptr, *reason = nullptr;
    while (sd_bus_message_read(reply, "{ss}", &app, &reason) > 0) {
      kde_list_.emplace_back(app, reason);
      if (!audio_only_reason(reason)) any_counts = true;
    }
  } else if (has) {
    any_counts = true;  // no reasons to go by
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  kde_held_ = any_counts;
  return kde_held_;
}

// Acts only on the step from held to free. kde_held_ is tested first, as kde_inhibited()
// overwrites it with the fresh answer; when nothing was held, KDE is not asked at all.
int DesktopSession::on_inhibitions(sd_bus_message*, void* data, sd_bus_error*) {
  auto* self = static_cast<DesktopSession*>(data);
  if (self->kde_held_ && !self->kde_inhibited() && self->on_kde_released) self->on_kde_released();
  return 0;
}

// Makes no bus call: shows what the last kde_inhibited() found, and judges each reason by the same
// rule.
std::string DesktopSession::state() const {
  std::string out;
  if (kde_) {
    out += "KDE's power management: ";
    out += kde_held_ ? "holds an inhibition that counts" : "holds none that counts (when last asked)";
    for (const auto& [app, reason] : kde_list_)
      out += "\n  Plasma's inhibitor: " + app + " \"" + reason + "\"" +
             (count_all_ || !audio_only_reason(reason) ? ", counts" : ", does not count (audio only)");
    out += "\n";
  }
  out += "session lock: ";
  out += locked_by_ ? std::string("locked (") + locked_by_ + ")" : std::string("not locked");
  out += have_system_ ? "" : " (logind not followed)";
  return out;
}

}  // namespace zorb
