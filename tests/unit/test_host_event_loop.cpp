// The display hosts' one wait: what it returns and when, a signal as one
// Close, and a poll() that fails ending the run for every host alike.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "event_loop.h"

namespace {

using zorb::InputEvent;
using zorb::host::EventLoop;

// A connection that reads one pipe; each byte that arrives is a key.
struct PipeSource : zorb::host::WaitSource {
  EventLoop& loop;
  int fds[2] = {-1, -1};
  int prepared = 0, finished = 0;
  size_t extra_fds = 0;  // more (ignored) entries for poll, to make it fail
  explicit PipeSource(EventLoop& l) : loop(l) { EXPECT_EQ(::pipe(fds), 0); }
  ~PipeSource() override {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  bool readable = false;
  void dispatch() override {
    if (!readable) return;
    readable = false;
    char c;
    if (::read(fds[0], &c, 1) == 1) {
      if (c == '!') {  // news that is no event: the wait under way ends
        loop.end_wait();
        return;
      }
      InputEvent ev;
      ev.kind = InputEvent::Kind::KeyDown;
      ev.vk = c;
      loop.push(ev);
    }
  }
  bool prepare(std::vector<pollfd>& out) override {
    ++prepared;
    out.push_back(pollfd{fds[0], POLLIN, 0});
    for (size_t i = 0; i < extra_fds; ++i) out.push_back(pollfd{-1, 0, 0});
    return true;
  }
  void finish(const pollfd* p, size_t n) override {
    ++finished;
    ASSERT_EQ(n, 1 + extra_fds);
    readable = (p[0].revents & POLLIN) != 0;
  }
};

TEST(HostEventLoop, WaitsForTheConnectionTheDeadlineAndTheQueue) {
  EventLoop loop;
  std::string error;
  ASSERT_TRUE(loop.open(error)) << error;
  PipeSource src(loop);
  InputEvent ev;
  // Nothing arrives: the deadline passes, after a wait of its length.
  const uint64_t start = loop.now_ms();
  EXPECT_FALSE(loop.wait(ev, start + 30, src));
  EXPECT_GE(loop.now_ms(), start + 30);
  EXPECT_EQ(src.prepared, src.finished) << "a poll without its finish";
  // A byte on the connection is an event, before the deadline.
  ASSERT_EQ(::write(src.fds[1], "A", 1), 1);
  ASSERT_TRUE(loop.wait(ev, std::nullopt, src));
  EXPECT_EQ(ev.kind, InputEvent::Kind::KeyDown);
  EXPECT_EQ(ev.vk, 'A');
  // What the host queued itself comes first, in order.
  InputEvent a, b;
  a.kind = InputEvent::Kind::MouseMove;
  b.kind = InputEvent::Kind::ButtonDown;
  loop.push(a);
  loop.push(b);
  ASSERT_TRUE(loop.poll(ev, src));
  EXPECT_EQ(ev.kind, InputEvent::Kind::MouseMove);
  ASSERT_TRUE(loop.wait(ev, loop.now_ms(), src));
  EXPECT_EQ(ev.kind, InputEvent::Kind::ButtonDown);
  EXPECT_FALSE(loop.poll(ev, src));
}

// A wait without a deadline (every output off) ends when the source says
// so, with nothing to report; the next wait is a wait again.
TEST(HostEventLoop, TheSourceCanEndAWaitWithoutADeadline) {
  EventLoop loop;
  std::string error;
  ASSERT_TRUE(loop.open(error)) << error;
  PipeSource src(loop);
  InputEvent ev;
  ASSERT_EQ(::write(src.fds[1], "!", 1), 1);
  EXPECT_FALSE(loop.wait(ev, std::nullopt, src));
  const uint64_t start = loop.now_ms();
  EXPECT_FALSE(loop.wait(ev, start + 20, src));
  EXPECT_GE(loop.now_ms(), start + 20) << "an ended wait ended the next one too";
  ASSERT_EQ(::write(src.fds[1], "B", 1), 1);
  ASSERT_TRUE(loop.wait(ev, std::nullopt, src));
  EXPECT_EQ(ev.vk, 'B');
}

TEST(HostEventLoop, AnEndSignalIsOneCloseBeforeAnythingQueued) {
  EventLoop loop;
  std::string error;
  ASSERT_TRUE(loop.open(error)) << error;
  PipeSource src(loop);
  InputEvent key;
  key.kind = InputEvent::Kind::KeyDown;
  loop.push(key);
  ::raise(SIGTERM);
  InputEvent ev;
  ASSERT_TRUE(loop.wait(ev, std::nullopt, src));
  EXPECT_EQ(ev.kind, InputEvent::Kind::Close);
  EXPECT_EQ(loop.end_signal(), SIGTERM);
  ASSERT_TRUE(loop.wait(ev, std::nullopt, src));
  EXPECT_EQ(ev.kind, InputEvent::Kind::KeyDown) << "the signal came twice";
  EXPECT_FALSE(loop.wait(ev, loop.now_ms() + 20, src)) << "the signal came twice";
}

// poll() fails (here: more entries than the process may have descriptors):
// the run is given up with the reason, after the source had its finish.
TEST(HostEventLoop, AFailingPollGivesTheRunUp) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  EventLoop loop;
  std::string error;
  ASSERT_TRUE(loop.open(error)) << error;
  PipeSource src(loop);
  src.extra_fds = 256;
  rlimit low = old;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  InputEvent ev;
  std::string what;
  bool threw = false;
  try {
    loop.wait(ev, loop.now_ms() + 1000, src);
  } catch (const zorb::RunAbandoned& e) {
    threw = true;
    what = e.what();
  }
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_TRUE(threw) << "the wait went on";
  EXPECT_NE(what.find("cannot wait for the display"), std::string::npos) << what;
  EXPECT_EQ(src.prepared, 1);
  EXPECT_EQ(src.finished, 1);
  // The poll, too.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  threw = false;
  try {
    loop.poll(ev, src, 0);
  } catch (const zorb::RunAbandoned&) {
    threw = true;
  }
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_TRUE(threw);
}

}  // namespace
