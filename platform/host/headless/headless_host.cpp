#include "headless_host.h"

#include <algorithm>
#include <cstring>

#include "headless/png_io.h"

namespace zorb {

std::unique_ptr<HeadlessHost> HeadlessHost::create(const HeadlessConfig& config,
                                                   std::string& error) {
  auto host = std::make_unique<HeadlessHost>(config);
  if (!config.record_path.empty() &&
      !host->recorder_.open(config.record_path, config.width, config.height, error))
    return nullptr;
  return host;
}

HeadlessHost::HeadlessHost(const HeadlessConfig& config)
    : config_(config),
      frame_(config.width, config.height),
      cursor_x_(config.width / 2),
      cursor_y_(config.height / 2) {}

HeadlessHost::~HeadlessHost() = default;

std::optional<uint64_t> HeadlessHost::next_due() const {
  std::optional<uint64_t> due;
  if (next_script_ < config_.script.size()) {
    const uint64_t t = config_.script[next_script_].ms;
    // Input written for after the end of the run is never delivered.
    if (!config_.end_ms || t <= *config_.end_ms) due = t;
  }
  if (config_.end_ms) {
    const uint64_t close_at = *config_.end_ms + uint64_t(close_requests_) * 1000;
    due = due ? std::min(*due, close_at) : close_at;
  }
  return due;
}

void HeadlessHost::on_time_up() {
  time_up_ = true;
  time_up_frame_ = frame_;
  std::string error;
  if (!config_.screenshot_path.empty() && !write_png(frame_, config_.screenshot_path, error))
    errors_ += (errors_.empty() ? "" : "; ") + error;
  if (recorder_.is_open() && !recorder_.finish(now_, error))
    errors_ += (errors_.empty() ? "" : "; ") + error;
}

bool HeadlessHost::take_due(InputEvent& ev) {
  const std::optional<uint64_t> due = next_due();
  if (!due || *due > now_) return false;
  if (next_script_ < config_.script.size() && config_.script[next_script_].ms <= now_ &&
      (!config_.end_ms || config_.script[next_script_].ms <= *config_.end_ms)) {
    ev = config_.script[next_script_++].event;
    if (ev.kind == InputEvent::Kind::MouseMove || ev.kind == InputEvent::Kind::ButtonDown ||
        ev.kind == InputEvent::Kind::ButtonUp) {
      cursor_x_ = ev.x;
      cursor_y_ = ev.y;
    }
    return true;
  }
  // The time is up.
  if (!time_up_) on_time_up();
  if (close_requests_ >= kCloseTries)
    throw RunAbandoned("the program was asked to close " + std::to_string(kCloseTries) +
                       " times and did not end");
  ++close_requests_;
  ev = InputEvent{};
  ev.kind = InputEvent::Kind::Close;
  return true;
}

bool HeadlessHost::poll_event(InputEvent& ev) { return take_due(ev); }

bool HeadlessHost::wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) {
  if (take_due(ev)) return true;
  if (deadline_ms && *deadline_ms <= now_) return false;
  std::optional<uint64_t> target = next_due();
  if (deadline_ms) target = target ? std::min(*target, *deadline_ms) : *deadline_ms;
  if (!target)
    throw RunAbandoned("the program waits for input that will never come");
  now_ = std::max(now_, *target);
  return take_due(ev);
}

void HeadlessHost::present(const Surface& screen, const Region& dirty) {
  ++presents_;
  if (screen.width != frame_.width || screen.height != frame_.height) return;
  for (const Rect& r0 : dirty.rects()) {
    const Rect r = r0.intersect(frame_.bounds());
    if (r.empty()) continue;
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(frame_.row(y) + r.left, screen.row(y) + r.left,
                  size_t(r.width()) * sizeof(Pixel));
  }
  if (recorder_.is_open() && !time_up_) recorder_.frame(frame_, now_);
}

void HeadlessHost::set_cursor_visible(bool visible) {
  cursor_visible_ = visible;
  cursor_history_.push_back({now_, visible});
}

bool HeadlessHost::timer_available() {
  ++timer_calls_;
  if (config_.timer_fail_from <= 0 || timer_calls_ < config_.timer_fail_from) return true;
  return config_.timer_fail_count >= 0 &&
         timer_calls_ >= config_.timer_fail_from + config_.timer_fail_count;
}

bool HeadlessHost::finish(std::string& error) {
  if (!finished_) {
    finished_ = true;
    std::string e;
    if (recorder_.is_open() && !recorder_.finish(now_, e))
      errors_ += (errors_.empty() ? "" : "; ") + e;
  }
  error = errors_;
  return errors_.empty();
}

}  // namespace zorb
