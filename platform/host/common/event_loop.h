// The skeleton every display host stands on: the run's clock, the queue of
// input events the host has made, the end signals, and the one wait.
//
// How a host uses it:
//  - it keeps an EventLoop, opens it (which installs the signal pipe) and
//    answers now_ms(), calendar_time() and end_signal() from it;
//  - it turns what its display sends into InputEvents and push()es them;
//  - it implements WaitSource for its connection and hands it to wait()
//    and poll(), which Host::wait_event and Host::poll_event become:
//      dispatch()  turns what was already read into events (never blocks);
//      prepare()   flushes what the host has to send and appends the fds to
//                  watch; false when something arrived meanwhile (the loop
//                  goes round instead of sleeping);
//      finish()    is called after every poll that followed a prepare(),
//                  whatever the poll returned (revents zero when it failed
//                  or timed out), to read what is readable.
//    An X11 host watches the X connection and reads it in finish() when it
//    is readable; a Wayland host calls wl_display_prepare_read (dispatching
//    pending events until it succeeds) and wl_display_flush in prepare(),
//    and wl_display_read_events or wl_display_cancel_read in finish().
//
// The loop polls the host's fds and the signal pipe together until the
// deadline. A signal is one Close event, before anything queued. A poll
// that fails (other than by EINTR) gives the run up: RunAbandoned with the
// reason, in every host alike.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "signal_pipe.h"
#include "zorb/host.h"

namespace zorb::host {

class WaitSource {
 public:
  virtual ~WaitSource() = default;
  virtual void dispatch() = 0;
  virtual bool prepare(std::vector<pollfd>& fds) = 0;
  virtual void finish(const pollfd* fds, size_t n) = 0;
};

class EventLoop {
 public:
  using Clock = std::chrono::steady_clock;

  // Makes the signal pipe; false with a message when it cannot.
  bool open(std::string& error) { return signals_.open(error); }

  // Milliseconds since the loop was made (the run's start).
  uint64_t now_ms() const;
  static int64_t calendar_time();
  int end_signal() const { return signals_.signal_seen(); }
  SignalPipe& signals() { return signals_; }

  void push(const InputEvent& ev) { queue_.push_back(ev); }
  // The last event queued and not yet taken, or null (to fold mouse moves).
  InputEvent* last() { return queue_.empty() ? nullptr : &queue_.back(); }
  bool take(InputEvent& ev);

  // Host::wait_event: the next event, waiting until `deadline_ms` at most
  // (none: until one comes). False when the deadline passed first.
  bool wait(InputEvent& ev, std::optional<uint64_t> deadline_ms, WaitSource& source);
  // Host::poll_event: an event that is waiting. The connection itself is
  // looked at no more often than every `interval_ms`, so a program that
  // only polls makes few system calls.
  bool poll(InputEvent& ev, WaitSource& source, uint64_t interval_ms = 10);
  // Ends the wait under way (called from the source's dispatch or finish)
  // as if its deadline had passed: wait() returns false. For a host that
  // waits without a deadline while it has nothing to show (every output
  // off) and must give the program its timers again when that changes.
  void end_wait() { wait_ended_ = true; }

 private:
  bool take_signal(InputEvent& ev);
  // One poll of the source's fds and the signal pipe; throws RunAbandoned
  // when poll() fails.
  void block(WaitSource& source, int timeout_ms);

  Clock::time_point start_ = Clock::now();
  std::deque<InputEvent> queue_;
  SignalPipe signals_;
  bool signal_reported_ = false;
  bool wait_ended_ = false;
  uint64_t last_check_ms_ = 0;
  std::vector<pollfd> fds_;
};

}  // namespace zorb::host
