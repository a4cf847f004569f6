#include "signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zorb::host {

namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_seen = 0;     // the first signal's number
volatile sig_atomic_t g_pending = 0;  // bytes may be waiting in the pipe

// Only the first signal counts: those after it (coreutils' timeout sends
// SIGTERM to the process and again to its group) come while the run is
// ending and must not cut short the completing of its outputs.
void on_end_signal(int sig) {
  if (g_seen) return;
  const int saved_errno = errno;
  g_seen = sig;
  g_pending = 1;
  const int fd = g_pipe[1];
  if (fd >= 0) {
    const char byte = char(sig);
    ssize_t ignored = ::write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

}  // namespace

bool SignalPipe::open(std::string& error) {
  if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  g_seen = 0;
  g_pending = 0;
  struct sigaction sa{};
  sa.sa_handler = on_end_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &sa, &old_[i]);
  installed_ = true;
  return true;
}

SignalPipe::~SignalPipe() {
  // Once a signal has come, the handlers stay: the process is ending, its
  // outputs are still to be put in place, and it ends by that first signal
  // when they are (further ones are only noted).
  if (installed_ && !g_seen)
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &old_[i], nullptr);
  // The handler's end first, so that it never writes into a descriptor
  // that is closed and given to another file.
  for (int& fd : g_pipe) {
    const int closing = fd;
    fd = -1;
    if (closing >= 0) ::close(closing);
  }
}

int SignalPipe::read_fd() const { return g_pipe[0]; }

bool SignalPipe::drain() {
  // Nothing was written: no need to ask the pipe.
  if (!installed_ || !g_pending) return false;
  g_pending = 0;
  bool any = false;
  char buf[16];
  ssize_t n;
  while ((n = ::read(g_pipe[0], buf, sizeof buf)) > 0)
    for (ssize_t i = 0; i < n; ++i) any = any || buf[i] != 0;
  return any;
}

void SignalPipe::wake() {
  const char zero = 0;
  g_pending = 1;
  ssize_t ignored = ::write(g_pipe[1], &zero, 1);
  (void)ignored;
}

int SignalPipe::signal_seen() const { return installed_ ? int(g_seen) : 0; }

}  // namespace zorb::host
