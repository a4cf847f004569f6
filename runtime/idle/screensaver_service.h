// org.freedesktop.ScreenSaver on the session bus, offered on every desktop
// where no other program owns the name (X11 and Wayland alike): what
// browsers, video players and games call to keep the screen on. Inhibit
// hands out a cookie, UnInhibit takes it back (only from the client that
// got it), and a client that leaves the bus loses its inhibitors (sd-bus
// tracks each caller). SimulateUserActivity counts as input. GetActive,
// GetActiveTime and GetSessionIdleTime answer as KDE's and the freedesktop
// interface define them; ActiveChanged says when the saver comes and goes.
//
// Not every inhibitor counts: one whose reason speaks only of audio (music
// in a browser's tab) does not, unless the watcher is told to count all.
// An inhibitor given back stays for a few seconds, so that a program that
// drops and takes it again (Steam, every 30 s) holds the saver off
// throughout.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "inhibit_reason.h"
#include "session_bus.h"

namespace zorb {

class ScreenSaverService {
 public:
  // How long a given-back inhibitor still holds.
  static constexpr uint64_t kLingerMs = 5000;

  struct Inhibitor {
    uint32_t cookie = 0;
    std::string sender;  // the holder's unique name on the bus
    std::string app, reason;
    int64_t since = 0;       // when it was taken, in seconds since 1970
    bool counts = true;      // false: audio only
    uint64_t gone_at = 0;    // when it was given back (monotonic ms), 0 while held
  };

  explicit ScreenSaverService(bool count_all) : count_all_(count_all) {}
  ~ScreenSaverService();
  ScreenSaverService(const ScreenSaverService&) = delete;
  ScreenSaverService& operator=(const ScreenSaverService&) = delete;

  // Takes the name; false with the reason when the bus cannot be reached
  // or another program owns it.
  bool open(std::string& why);

  void before_poll(pollfd& p, int& timeout_ms);
  bool after_poll(std::string& error);

  // Whether an inhibitor that counts is held (or was given back moments ago).
  bool inhibited() const;
  const std::vector<Inhibitor>& inhibitors() const { return inhibitors_; }
  void set_active(bool active);

  // Called when the last inhibitor that counts is gone, with how long ago
  // it was given back (ms).
  std::function<void(uint64_t)> on_released;
  // SimulateUserActivity was called.
  std::function<void()> on_activity;
  // The desktop's idle time now (ms), when the idle source can tell.
  std::function<std::optional<uint64_t>()> idle_now;

 private:
  static int inhibit(sd_bus_message* m, void* data, sd_bus_error* error);
  static int uninhibit(sd_bus_message* m, void* data, sd_bus_error* error);
  static int simulate_activity(sd_bus_message* m, void* data, sd_bus_error* error);
  static int get_active(sd_bus_message* m, void* data, sd_bus_error* error);
  static int get_active_time(sd_bus_message* m, void* data, sd_bus_error* error);
  static int get_idle_time(sd_bus_message* m, void* data, sd_bus_error* error);
  void give_back(size_t i, uint64_t now);
  void expire(uint64_t now);

  bool count_all_;
  SessionBus bus_;
  sd_bus_slot* objects_[2] = {};
  sd_bus_track* track_ = nullptr;  // every client that holds an inhibitor
  std::vector<Inhibitor> inhibitors_;
  uint32_t next_cookie_ = 1;
  bool active_ = false;
  uint64_t active_since_ = 0;  // monotonic ms
};

// The monotonic clock, in ms.
uint64_t steady_ms();

}  // namespace zorb
