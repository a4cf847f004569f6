// What the desktop says besides its idle time, for the watcher:
// - that someone else locked the session: GNOME Shell's org.gnome.ScreenSaver
//   ActiveChanged, the ActiveChanged of another program's
//   org.freedesktop.ScreenSaver (KDE's screen locker), logind's Lock and
//   Unlock signals and its LockedHint for this session (system bus);
// - that the machine is about to sleep (logind's PrepareForSleep);
// - on KDE Plasma, whether its power management holds an inhibition of the
//   screen's settings: PowerDevil's policy agent
//   (org.kde.Solid.PowerManagement.PolicyAgent, HasInhibition with
//   ChangeScreenSettings, 4), which keeps what programs ask of Plasma's
//   org.freedesktop.ScreenSaver.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "session_bus.h"

namespace zorb {

class DesktopSession {
 public:
  enum class Event { Locked, Unlocked, Sleeping, Woke };
  using Log = std::function<void(const std::string&)>;

  DesktopSession() = default;
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;
  ~DesktopSession();

  // Follows what the buses offer; says in the log what it follows and, once,
  // what is absent. `own_screensaver`: the watcher serves
  // org.freedesktop.ScreenSaver itself (its ActiveChanged is then ours).
  void open(bool own_screensaver, bool count_all, const Log& log);

  // Two descriptors: the session bus's and the system bus's. A bus that
  // goes is only no longer followed (the log says so).
  void before_poll(pollfd* p, int& timeout_ms);
  void after_poll();

  bool locked() const { return locked_by_ != nullptr; }

  // While a saver runs, a delay lock on logind's sleep (Inhibit "sleep",
  // "delay"), so that PrepareForSleep can end the saver before the machine
  // sleeps; given back when the saver has ended.
  void hold_sleep(bool hold);

  // KDE Plasma: whether its policy agent holds an inhibition that counts;
  // false where there is none to ask.
  bool kde_inhibited();
  bool kde() const { return kde_; }
  // What --idle-status shows of it.
  std::string state() const;

  std::function<void(Event, const std::string& by)> on_event;
  // Plasma's last inhibition that counted is gone.
  std::function<void()> on_kde_released;

 private:
  static int on_gnome_active(sd_bus_message* m, void* data, sd_bus_error*);
  static int on_other_active(sd_bus_message* m, void* data, sd_bus_error*);
  static int on_lock(sd_bus_message* m, void* data, sd_bus_error*);
  static int on_unlock(sd_bus_message* m, void* data, sd_bus_error*);
  static int on_properties(sd_bus_message* m, void* data, sd_bus_error*);
  static int on_sleep(sd_bus_message* m, void* data, sd_bus_error*);
  static int on_inhibitions(sd_bus_message* m, void* data, sd_bus_error*);
  void set_locked(bool locked, const char* by);
  void read_locked_hint();

  SessionBus session_, system_;
  bool have_session_ = false, have_system_ = false;
  bool own_screensaver_ = false, count_all_ = false;
  bool kde_ = false, kde_held_ = false, kde_absent_told_ = false;
  Log log_;
  std::string logind_session_;  // its object path
  std::vector<sd_bus_slot*> slots_;
  const char* locked_by_ = nullptr;
  int sleep_lock_ = -1;
  std::vector<std::pair<std::string, std::string>> kde_list_;  // program, reason
};

}  // namespace zorb
