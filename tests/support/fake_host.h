// The one host of the unit tests and the fuzz targets: a screen of a given
// size, a clock that jumps to each deadline, and input queued by the test.
// Input arrives one event at a time, each once the program has dealt with
// the one before and waits: a user slower than the program.
//
// When nothing is queued and the program waits without a deadline, the
// host asks `on_idle` (a test's hook that may queue more input) up to
// max_idle times; after that, nothing will ever come, and it asks the
// program to close rather than hang.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "zorb/host.h"

namespace zorb_test {

class FakeHost : public zorb::Host {
 public:
  FakeHost(int width = 640, int height = 480, std::string name = "fake")
      : width_(width), height_(height), name_(std::move(name)) {}

  int screen_width() const override { return width_; }
  int screen_height() const override { return height_; }
  uint64_t now_ms() override { return now; }
  int64_t calendar_time() override { return calendar; }
  bool wait_event(zorb::InputEvent& ev, std::optional<uint64_t> deadline) override {
    if (take(ev)) return true;
    if (on_idle && idle_calls < max_idle) {
      ++idle_calls;
      on_idle();
      if (take(ev)) return true;
      return false;  // the hook may have posted messages: let the program look
    }
    if (deadline) {
      now = std::max(now, *deadline);
      return false;
    }
    ev = zorb::InputEvent{};
    ev.kind = zorb::InputEvent::Kind::Close;
    ++close_requests;
    return true;
  }
  bool poll_event(zorb::InputEvent& ev) override { return eager && take(ev); }
  void present(const zorb::Surface&, const zorb::Region&) override { ++presents; }
  void set_cursor_visible(bool) override {}
  int cursor_x() const override { return x; }
  int cursor_y() const override { return y; }
  std::string target_name() const override { return name_; }
  bool screen_resized(int& w, int& h) override {
    if (!resize_to) return false;
    w = width_ = resize_to->first;
    h = height_ = resize_to->second;
    resize_to.reset();
    return true;
  }

  void key(int vk, bool down) {
    zorb::InputEvent e;
    e.kind = down ? zorb::InputEvent::Kind::KeyDown : zorb::InputEvent::Kind::KeyUp;
    e.vk = vk;
    events.push_back(e);
  }
  void press(int vk) {
    key(vk, true);
    key(vk, false);
  }
  void mouse(zorb::InputEvent::Kind kind, int px, int py,
             zorb::MouseButton button = zorb::MouseButton::Left) {
    zorb::InputEvent e;
    e.kind = kind;
    e.button = button;
    e.x = px;
    e.y = py;
    events.push_back(e);
  }
  void down(int px, int py) { mouse(zorb::InputEvent::Kind::ButtonDown, px, py); }
  void up(int px, int py) { mouse(zorb::InputEvent::Kind::ButtonUp, px, py); }
  void move(int px, int py) { mouse(zorb::InputEvent::Kind::MouseMove, px, py); }
  void click(int px, int py) {
    down(px, py);
    up(px, py);
  }
  void close() {
    zorb::InputEvent e;
    e.kind = zorb::InputEvent::Kind::Close;
    events.push_back(e);
  }

  static constexpr int kMaxIdle = 1000;
  int max_idle = kMaxIdle;
  uint64_t now = 0;
  int64_t calendar = 0;
  int x = 0, y = 0;  // the pointer
  bool eager = false;  // poll_event takes queued input too
  int idle_calls = 0;
  int close_requests = 0;
  int presents = 0;
  std::optional<std::pair<int, int>> resize_to;  // the next size the outside world gives
  std::deque<zorb::InputEvent> events;
  std::function<void()> on_idle;

 private:
  bool take(zorb::InputEvent& ev) {
    if (events.empty()) return false;
    ev = events.front();
    events.pop_front();
    if (ev.kind != zorb::InputEvent::Kind::Close && ev.kind != zorb::InputEvent::Kind::KeyDown &&
        ev.kind != zorb::InputEvent::Kind::KeyUp) {
      x = ev.x;
      y = ev.y;
    }
    return true;
  }

  int width_, height_;
  std::string name_;
};

}  // namespace zorb_test
