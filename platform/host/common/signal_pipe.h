// SIGTERM, SIGINT and SIGHUP end a run on a display, whichever host shows it. The handler only writes
// the signal's number to a pipe; the host's event wait watches the pipe and
// turns it into a Close event, so the program ends through WM_CLOSE and the
// screen and cursor are given back. The loader then ends the process by the
// same signal, so that a parent sees how it ended. Signals after the first
// are only noted: they come while the run ends (coreutils' timeout signals
// the process and then its group) and must not cut short its outputs.
#pragma once

#include <signal.h>

#include <iterator>
#include <string>

namespace zorb::host {

class SignalPipe {
 public:
  SignalPipe() = default;
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;
  ~SignalPipe();

  // Makes the pipe and installs the handlers (one pipe per process).
  bool open(std::string& error);
  int read_fd() const;
  // Empties the pipe; true when a signal had arrived.
  bool drain();
  // Wakes a thread blocked on the pipe without meaning a signal.
  void wake();
  // The first end signal that arrived since open(), or 0.
  int signal_seen() const;

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  struct sigaction old_[std::size(kSignals)]{};
  bool installed_ = false;
};

}  // namespace zorb::host
