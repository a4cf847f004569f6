/*
 * Runs a program against a virtual clock and a time-ordered list of events, taken one by one
 * through a single index. Polling and waiting both look for a signal first and then for an event
 * already due; only a wait moves the clock. Presented pixels are gathered in one frame surface.
 */
#include "headless_host.h"

#include <algorithm>
#include <cstring>

#include "signal_pipe.h"

namespace zorb {

std::unique_ptr<HeadlessHost> make_headless_host(const HeadlessConfig& config, std::string&) {
  return std::make_unique<HeadlessHost>(config);
}

struct HeadlessHost::Signals {
  host::SignalPipe pipe;
};

HeadlessHost::HeadlessHost(const HeadlessConfig& config)
    : config_(config),
      frame_(config.width, config.height),
      cursor_x_(config.width / 2),
      cursor_y_(config.height / 2) {
  std::string error;
  // Without the pipe the signals keep their default action.
  if (config.take_signals) {
    signals_ = std::make_unique<Signals>();
    if (!signals_->pipe.open(error)) signals_.reset();
  }
}

int HeadlessHost::end_signal() const { return signals_ ? signals_->pipe.signal_seen() : 0; }

// Defaulted here because the unique_ptr can delete Signals only where that type is complete.
HeadlessHost::~HeadlessHost() = default;

bool HeadlessHost::take_due(InputEvent& ev) {
  if (next_script_ >= config_.script.size() || config_.script[next_script_].ms > now_) return false;
  ev = config_.script[next_script_++].event;
  if (ev.kind == InputEvent::Kind::MouseMove || ev.kind == InputEvent::Kind::ButtonDown ||
      ev.kind == InputEvent::Kind::ButtonUp) {
    // The cursor moves when the event is handed out, not when its time passes.
    cursor_x_ = ev.x;
    cursor_y_ = ev.y;
  }
  return true;
}

// The clock never waits, so a signal is seen at the program's next wait.
bool HeadlessHost::take_signal(InputEvent& ev) {
  // A byte from wake() empties out here too but gives no Close event.
  if (!signals_ || !signals_->pipe.drain()) return false;
  ev = InputEvent{};
  ev.kind = InputEvent::Kind::Close;
  return true;
}

bool HeadlessHost::poll_event(InputEvent& ev) { return take_signal(ev) || take_due(ev); }

bool HeadlessHost::wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) {
  if (take_signal(ev) || take_due(ev)) return true;
  if (deadline_ms && *deadline_ms <= now_) return false;
  std::optional<uint64_t> target = deadline_ms;
  if (next_script_ < config_.script.size()) {
    const uint64_t t = config_.script[next_script_].ms;
    target = target ? std::min(*target, t) : t;
  }
  if (!target) throw RunAbandoned("the program waits for input that will never come");
  // At time 100 with a deadline of 500, an event at 300 moves the clock to 300 and is returned;
  // one at 700 leaves the clock at 500 and the wait returns false.
  now_ = std::max(now_, *target);
  return take_due(ev);
}

void HeadlessHost::present(const Surface& screen, const Region& dirty) {
  ++presents_;
  if (&screen == &frame_) return;  // drawn in place
  // A surface of another size is counted as a present but not copied.
  if (screen.width != frame_.width || screen.height != frame_.height) return;
  for (const Rect& r0 : dirty.rects()) {
    const Rect r = r0.intersect(frame_.bounds());
    if (r.empty()) continue;
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(frame_.row(y) + r.left, screen.row(y) + r.left,
                  size_t(r.width()) * sizeof(Pixel));
  }
}

void HeadlessHost::set_cursor_visible(bool visible) {
  cursor_visible_ = visible;
  cursor_history_.push_back({now_, visible});
}

}  // namespace zorb
