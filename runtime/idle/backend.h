// What the idle watcher asks of the desktop: a notice when it has had no
// input for the idle time, and one when input comes again. Each source
// (GNOME's idle monitor, a Wayland compositor's idle protocol, X11's idle
// counter) is one connection whose file descriptor the watcher's poll()
// waits on; a source wakes the watcher only for what it has to say.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorb {

enum class IdleEvent {
  Idle,    // no input for the idle time
  Active,  // input after an Idle
};

class IdleSource {
 public:
  using Sink = std::function<void(IdleEvent)>;
  virtual ~IdleSource() = default;

  // What it watches through, for the log: "X11's XSync IDLETIME counter".
  virtual std::string description() const = 0;

  // Before each poll(): the descriptor and events to wait for, and a
  // timeout in ms (-1: none) for work of the connection's own.
  virtual void before_poll(pollfd& p, int& timeout_ms) = 0;
  // After each poll() (also when it was another descriptor that woke it):
  // reads what came and reports events. False when the connection is lost,
  // with the reason.
  virtual bool after_poll(short revents, std::string& error) = 0;

  // The saver started or ended (a source that watches for input only
  // while the saver runs arms its watch here; one that keeps an answer
  // for the length of an idle time forgets it).
  virtual void saver_started() {}
  virtual void saver_ended() {}
  // Whether the desktop asks not to be disturbed (GNOME's session manager
  // knows; others have their inhibitors counted by the compositor or by
  // the watcher's own screen-saver service).
  // When the service to ask is absent, `absent` says so (for the log).
  virtual bool desktop_inhibited(std::string& absent) {
    (void)absent;
    return false;
  }
  // What the desktop's own inhibit question answered last, for
  // --idle-status; empty where there is none.
  virtual std::string desktop_state() const { return {}; }
  // An inhibitor was dropped `since_ms` ago (or a program said the user is
  // active, since 0): count the idle time again from then, so that the
  // saver comes one idle time after the end of the video. False when the
  // source cannot, and the saver waits for the next idle time.
  virtual bool restart_idle_time(uint64_t since_ms) {
    (void)since_ms;
    return false;
  }
  // Report Active at the next input even when no saver runs (after a lock
  // ended the saver, the next idle time comes only after input).
  virtual void watch_for_input() {}
  // The desktop's idle time now in ms, when the source can tell.
  virtual std::optional<uint64_t> idle_now_ms() { return std::nullopt; }

  void set_sink(Sink sink) { sink_ = std::move(sink); }

 protected:
  void report(IdleEvent e) {
    if (sink_) sink_(e);
  }

 private:
  Sink sink_;
};

// Each returns the source when the desktop offers it, else null with a
// few words on why not ("WAYLAND_DISPLAY is unset").
std::unique_ptr<IdleSource> make_gnome_idle_source(uint64_t idle_ms, std::string& why);
std::unique_ptr<IdleSource> make_wayland_idle_source(uint64_t idle_ms, std::string& why);
std::unique_ptr<IdleSource> make_x11_idle_source(uint64_t idle_ms, std::string& why);

// Whether XScreenSaver's daemon runs on the X display (its version on the
// root window), with that version.
bool xscreensaver_runs(std::string& version);

}  // namespace zorb
