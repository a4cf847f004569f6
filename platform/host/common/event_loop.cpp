/*
 * Hands a display host its next input event, either sleeping until one comes or a deadline passes,
 * or just looking. Both ways try the end signal first, then the queue, then let the source
 * dispatch what it has already read, and only after that reach block(), which polls the source's
 * fds and the signal pipe together. Sources deliver through push(), so the queue is looked at
 * again after each dispatch.
 */
#include "event_loop.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace zorb::host {

uint64_t EventLoop::now_ms() const {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
}

int64_t EventLoop::calendar_time() { return int64_t(std::time(nullptr)); }

bool EventLoop::take(InputEvent& ev) {
  if (queue_.empty()) return false;
  ev = queue_.front();
  queue_.pop_front();
  return true;
}

// The first end signal is one Close; the handler drops those after it, so
// there is never a second Close to report.
bool EventLoop::take_signal(InputEvent& ev) {
  signals_.drain();
  if (signal_reported_ || !signals_.signal_seen()) return false;
  signal_reported_ = true;
  ev = InputEvent{};
  ev.kind = InputEvent::Kind::Close;
  return true;
}

void EventLoop::block(WaitSource& source, int timeout_ms) {
  fds_.clear();
  if (!source.prepare(fds_)) return;
  const size_t n = fds_.size();
  fds_.push_back(pollfd{signals_.read_fd(), POLLIN, 0});
  const int got = ::poll(fds_.data(), nfds_t(fds_.size()), timeout_ms);
  // Saved at once because finish() may change errno. The throw waits until after finish(), so the
  // source can complete what prepare() began.
  const int err = errno;
  if (got <= 0)
    for (pollfd& p : fds_) p.revents = 0;
  source.finish(fds_.data(), n);
  if (got < 0 && err != EINTR)
    throw RunAbandoned(std::string("cannot wait for the display: ") + std::strerror(err));
}

bool EventLoop::wait(InputEvent& ev, std::optional<uint64_t> deadline_ms, WaitSource& source) {
  wait_ended_ = false;
  for (;;) {
    if (take_signal(ev) || take(ev)) return true;
    source.dispatch();
    if (take(ev)) return true;
    // Tested after the queue, so an event that arrived along with end_wait() is delivered first.
    if (wait_ended_) {
      wait_ended_ = false;
      return false;
    }
    const uint64_t now = now_ms();
    if (deadline_ms && now >= *deadline_ms) return false;
    // The deadline is still ahead here, so the subtraction cannot wrap. A wait too long for poll's
    // int is capped, and the loop goes round for the rest; -1 waits without limit.
    const int timeout = deadline_ms ? int(std::min<uint64_t>(*deadline_ms - now, INT_MAX)) : -1;
    block(source, timeout);
    last_check_ms_ = now_ms();
  }
}

bool EventLoop::poll(InputEvent& ev, WaitSource& source, uint64_t interval_ms) {
  if (take_signal(ev) || take(ev)) return true;
  source.dispatch();
  if (take(ev)) return true;
  const uint64_t now = now_ms();
  // wait() updates this time too, so a poll soon after a wait skips the system call. With an
  // interval of 10 and a check at 100, a call at 105 returns false and one at 110 looks.
  if (now - last_check_ms_ < interval_ms) return false;
  last_check_ms_ = now;
  block(source, 0);
  source.dispatch();
  return take_signal(ev) || take(ev);
}

}  // namespace zorb::host
