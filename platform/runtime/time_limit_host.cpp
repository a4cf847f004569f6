/*
 * Passes events and frames through to another host and slips in Close events once a deadline on
 * that host's clock has passed. Both event calls end in close_due, which counts the requests and,
 * at the first, freezes and saves the picture that present has been collecting. When the run ends
 * before the deadline, finish writes that picture instead.
 */
#include "time_limit_host.h"

#include <algorithm>
#include <cstring>

#include "headless/png_io.h"

namespace zorb {

// The inner host is held by reference and must outlive this object.
TimeLimitHost::TimeLimitHost(Host& inner, std::optional<uint64_t> end_ms,
                             std::string screenshot_path)
    : inner_(inner), end_ms_(end_ms), screenshot_path_(std::move(screenshot_path)) {
  if (!screenshot_path_.empty()) frame_ = Surface(inner.screen_width(), inner.screen_height());
}

std::optional<uint64_t> TimeLimitHost::next_close() const {
  if (!end_ms_) return std::nullopt;
  // With an end of 5000 the requests fall due at 5000, 6000, 7000 and so on.
  return *end_ms_ + uint64_t(close_requests_) * 1000;
}

bool TimeLimitHost::close_due(InputEvent& ev) {
  const std::optional<uint64_t> at = next_close();
  if (!at || inner_.now_ms() < *at) return false;
  if (!time_up_) {
    time_up_ = true;
    if (!screenshot_path_.empty()) {
      shot_taken_ = true;
      std::string e;
      if (!write_png(frame_, screenshot_path_, e)) error_ = e;
    }
  }
  if (close_requests_ >= HeadlessHost::kCloseTries)
    throw RunAbandoned("the program was asked to close " +
                       std::to_string(HeadlessHost::kCloseTries) + " times and did not end");
  ++close_requests_;
  ev = InputEvent{};
  ev.kind = InputEvent::Kind::Close;
  return true;
}

bool TimeLimitHost::wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) {
  if (close_due(ev)) return true;
  std::optional<uint64_t> until = deadline_ms;
  if (const std::optional<uint64_t> at = next_close())
    until = until ? std::min(*until, *at) : *at;
  // The wait may end at the caller's deadline or at the close time; close_due then tells which.
  if (inner_.wait_event(ev, until)) return true;
  return close_due(ev);
}

bool TimeLimitHost::poll_event(InputEvent& ev) {
  // Input already waiting goes ahead of a due Close here, whereas wait_event looks for the Close
  // first.
  if (inner_.poll_event(ev)) return true;
  return close_due(ev);
}

void TimeLimitHost::present(const Surface& screen, const Region& dirty) {
  if (!screenshot_path_.empty() && !time_up_) {
    if (frame_.width != screen.width || frame_.height != screen.height)
      frame_ = Surface(screen.width, screen.height);
    for (const Rect& r0 : dirty.rects()) {
      const Rect r = r0.intersect(frame_.bounds());
      for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(frame_.row(y) + r.left, screen.row(y) + r.left,
                    size_t(std::max(0, r.width())) * sizeof(Pixel));
    }
  }
  inner_.present(screen, dirty);
}

bool TimeLimitHost::screen_resized(int& w, int& h) {
  if (!inner_.screen_resized(w, h)) return false;
  if (!screenshot_path_.empty() && !time_up_) frame_ = Surface(w, h);
  return true;
}

bool TimeLimitHost::finish(std::string& error) {
  if (!shot_taken_ && !screenshot_path_.empty()) {
    // Set before writing, so a failed write is not tried again; its message stays in error_.
    shot_taken_ = true;
    std::string e;
    if (!write_png(frame_, screenshot_path_, e)) error_ = e;
  }
  error = error_;
  return error_.empty();
}

}  // namespace zorb
