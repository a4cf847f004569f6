/*
 * Wraps a host so that a run ends at a set time with its picture outputs written. Events from the
 * inner host go through from_inner(), and when it has none to give, close_due() may make a Close
 * event instead. The first close that falls due completes the screenshot and recording through
 * on_time_up() before the program sees it. present() feeds those outputs until time_up_ is set and
 * from then on just forwards. Failures to write collect in error_, which finish() hands back, so
 * it must be called after the run.
 */
#include "time_limit_host.h"

#include <algorithm>
#include <cstring>

#include "png_io.h"
#include "printable.h"

namespace zorb {

std::unique_ptr<TimeLimitHost> TimeLimitHost::create(Host& inner, const RunOutputs& outputs,
                                                     std::string& error) {
  auto host = std::make_unique<TimeLimitHost>(inner, outputs);
  // Both files are opened before the run starts, so a path that cannot be written fails here and
  // not after a long run. The constructors open neither: a host made directly opens its screenshot
  // in take_screenshot().
  if (!outputs.record_path.empty() &&
      !host->recorder_.open(outputs.record_path, inner.screen_width(), inner.screen_height(),
                            error)) {
    error = "--record " + error;
    return nullptr;
  }
  if (!outputs.screenshot_path.empty() && !host->shot_file_.open(outputs.screenshot_path, error)) {
    error = "--screenshot " + error;
    return nullptr;
  }
  return host;
}

TimeLimitHost::TimeLimitHost(Host& inner, std::optional<uint64_t> end_ms,
                             std::string screenshot_path)
    : TimeLimitHost(inner, RunOutputs{end_ms, std::move(screenshot_path), {}}) {}

TimeLimitHost::TimeLimitHost(Host& inner, const RunOutputs& outputs)
    : ForwardingHost(inner), out_(outputs) {
  if (copies_frames()) frame_ = Surface(inner.screen_width(), inner.screen_height());
}

// What was presented last: our copy, else the screen itself, which the
// program presents before every wait (so at a wait, when the time comes
// up, it holds what was presented); black before the first present.
const Surface& TimeLimitHost::presented() {
  if (copies_frames()) catch_up();
  if (copies_frames() || !last_screen_) {
    if (!copies_frames() &&
        (frame_.width != inner().screen_width() || frame_.height != inner().screen_height()))
      frame_ = Surface(inner().screen_width(), inner().screen_height());
    return frame_;
  }
  return *last_screen_;
}

void TimeLimitHost::note(const std::string& e) {
  if (!e.empty()) error_ += (error_.empty() ? "" : "; ") + e;
}

std::optional<uint64_t> TimeLimitHost::next_close() const {
  if (!out_.end_ms) return std::nullopt;
  // With end_ms 5000 the closes fall due at 5000, 6000, 7000 and so on, as close_requests_ grows.
  return *out_.end_ms + uint64_t(close_requests_) * 1000;
}

void TimeLimitHost::take_screenshot(const Surface& shot) {
  shot_taken_ = true;
  std::string e;
  std::vector<uint8_t> png;
  if (!encode_png(shot, png, e)) {
    shot_file_.discard();
    note("--screenshot " + printable(out_.screenshot_path, kPathShown) + ": " + e);
    return;
  }
  if (!shot_file_.is_open() && !shot_file_.open(out_.screenshot_path, e)) {
    note("--screenshot " + e);
    return;
  }
  shot_file_.write(png.data(), png.size());
  if (!(out_.hold_outputs ? shot_file_.finish(e) : shot_file_.commit(e)))
    note("--screenshot " + e);
}

void TimeLimitHost::end_recording() {
  std::string e;
  if (recorder_.is_open() && !recorder_.finish(inner().now_ms(), e, !out_.hold_outputs))
    note("--record " + e);
}

void TimeLimitHost::on_time_up() {
  time_up_ = true;
  const Surface& now = presented();
  if (out_.keep_time_up_frame || copies_frames()) time_up_frame_ = now;
  if (!out_.screenshot_path.empty()) take_screenshot(now);
  end_recording();
}

bool TimeLimitHost::close_due(InputEvent& ev) {
  const std::optional<uint64_t> at = next_close();
  if (!at || inner().now_ms() < *at) return false;
  // Must come before the event is handed out: the program may draw in answer to Close, and that
  // must not reach the outputs.
  if (!time_up_) on_time_up();
  // Tested before counting, so ten requests are delivered and the next one due throws: with end_ms
  // 5000, at 15000.
  if (close_requests_ >= kCloseTries)
    throw RunAbandoned("the program was asked to close " + std::to_string(kCloseTries) +
                       " times and did not end");
  ++close_requests_;
  ev = InputEvent{};
  ev.kind = InputEvent::Kind::Close;
  return true;
}

// Brings frame_ up to what was presented of the framebuffer.
void TimeLimitHost::catch_up() {
  const Surface* fb = inner().framebuffer();
  if (behind_.empty() || !fb) return;
  for (const Rect& r0 : behind_.rects()) {
    // Clipped to both surfaces, since their sizes can differ; an empty intersection may have a
    // negative width, hence the max below.
    const Rect r = r0.intersect(frame_.bounds()).intersect(fb->bounds());
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(frame_.row(y) + r.left, fb->row(y) + r.left,
                  size_t(std::max(0, r.width())) * sizeof(Pixel));
  }
  behind_.clear();
}

bool TimeLimitHost::from_inner(InputEvent& ev) {
  // The program may end on this event, drawing first: what was presented
  // is put aside before that.
  catch_up();
  // A signal ends the run as the time limit would, now: the outputs are
  // completed for the time that ran, and the program is asked again every
  // second should it keep running.
  if (ev.kind == InputEvent::Kind::Close && inner().end_signal() != 0 && !time_up_) {
    out_.end_ms = inner().now_ms();
    // The signal's own Close counts as the first request. For a signal at 7200 the next falls due
    // at 8200; without the count it would be due at once.
    ++close_requests_;
    on_time_up();
  }
  return true;
}

bool TimeLimitHost::wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) {
  std::optional<uint64_t> until = deadline_ms;
  const std::optional<uint64_t> at = next_close();
  if (at) {
    // Input that is due at the same moment as the close comes first.
    if (inner().now_ms() >= *at) return (inner().poll_event(ev) && from_inner(ev)) || close_due(ev);
    // Wait for whichever comes first. If the program's deadline is 4000 and the close is due at
    // 5000, the wait runs out at 4000, close_due() returns false and the caller sees a plain
    // timeout.
    until = until ? std::min(*until, *at) : *at;
  }
  if (inner().wait_event(ev, until)) return from_inner(ev);
  return close_due(ev);
}

bool TimeLimitHost::poll_event(InputEvent& ev) {
  if (inner().poll_event(ev)) return from_inner(ev);
  return close_due(ev);
}

void TimeLimitHost::present(const Surface& screen, const Region& dirty) {
  if (!time_up_) {
    // A borrowed pointer: when frames are not copied, the screen must stay alive until the time is
    // up.
    last_screen_ = &screen;
    if (copies_frames() && &screen == inner().framebuffer() &&
        frame_.width == screen.width && frame_.height == screen.height) {
      behind_.add(dirty);
      // Keeps the list short under many small presents, at the price of copying a larger area.
      if (behind_.rects().size() > 32) behind_ = Region(behind_.bounds());
    } else if (copies_frames()) {
      if (frame_.width != screen.width || frame_.height != screen.height)
        frame_ = Surface(screen.width, screen.height);
      // Older framebuffer areas go in first; left pending, they would later overwrite the newer
      // pixels copied below.
      catch_up();
      for (const Rect& r0 : dirty.rects()) {
        const Rect r = r0.intersect(frame_.bounds());
        for (int y = r.top; y < r.bottom; ++y)
          std::memcpy(frame_.row(y) + r.left, screen.row(y) + r.left,
                      size_t(std::max(0, r.width())) * sizeof(Pixel));
      }
    }
    if (recorder_.is_open()) recorder_.frame(screen, dirty, inner().now_ms());
  }
  inner().present(screen, dirty);
}

bool TimeLimitHost::screen_resized(int& w, int& h) {
  if (!inner().screen_resized(w, h)) return false;
  // After the time is up frame_ is left alone. Before it, pending areas belong to the old size and
  // are dropped.
  if (copies_frames() && !time_up_) {
    frame_ = Surface(w, h);
    behind_.clear();
  }
  return true;
}

bool TimeLimitHost::finish(std::string& error) {
  if (!finished_) {
    finished_ = true;
    if (!shot_taken_ && !out_.screenshot_path.empty()) {
      catch_up();
      take_screenshot(frame_);
    }
    end_recording();
  }
  error = error_;
  return error_.empty();
}

// The pointers lead into this object, so they are good only while it lives.
std::vector<std::pair<const char*, OutputFile*>> TimeLimitHost::held_outputs() {
  return {{"--screenshot", &shot_file_}, {"--record", &recorder_.output()}};
}

}  // namespace zorb
