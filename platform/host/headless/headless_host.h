// The headless host: an in-memory screen, a virtual clock, scripted input.
//
// The clock never waits: whenever the program waits, it jumps straight to
// whatever comes first of the next scripted event, the program's deadline
// and the end of the run. When the run's time is up the host takes its
// screenshot and asks the program to close (a Close event), again every
// virtual second while it keeps running, and gives up after kCloseTries.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "headless/gif_recorder.h"
#include "headless/input_script.h"
#include "zorb/host.h"

namespace zorb {

struct HeadlessConfig {
  int width = 1024;
  int height = 768;
  int64_t calendar_start = 0;  // calendar time, seconds since 1970, at virtual 0
  std::optional<uint64_t> end_ms = 60'000;  // when the run's time is up; none: never
  std::vector<ScriptEvent> script;
  // Fault injection: SetTimer calls number timer_fail_from (counting from 1)
  // and after it find no timer; timer_fail_count limits how many fail.
  int timer_fail_from = 0;  // 0: never
  int timer_fail_count = -1;  // -1: every one from timer_fail_from on
  std::string screenshot_path;  // PNG taken when the time is up
  std::string record_path;      // animated GIF of every presented frame
};

// Raised from wait_event when the program has not ended kCloseTries virtual
// seconds after its time was up; the loader catches it and ends the run.
class RunAbandoned : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HeadlessHost : public Host {
 public:
  static constexpr int kCloseTries = 10;

  struct CursorChange {
    uint64_t t_ms;
    bool visible;
  };

  // Fails (null, with a message) only when the recording cannot be created.
  static std::unique_ptr<HeadlessHost> create(const HeadlessConfig& config, std::string& error);
  explicit HeadlessHost(const HeadlessConfig& config);
  ~HeadlessHost() override;

  int screen_width() const override { return config_.width; }
  int screen_height() const override { return config_.height; }
  uint64_t now_ms() override { return now_; }
  int64_t calendar_time() override { return config_.calendar_start + int64_t(now_ / 1000); }
  bool wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) override;
  bool poll_event(InputEvent& ev) override;
  void present(const Surface& screen, const Region& dirty) override;
  void set_cursor_visible(bool visible) override;
  int cursor_x() const override { return cursor_x_; }
  int cursor_y() const override { return cursor_y_; }
  bool timer_available() override;
  std::string target_name() const override { return "headless"; }

  // What tests and the loader look at.
  const Surface& frame() const { return frame_; }  // everything presented so far
  bool cursor_visible() const { return cursor_visible_; }
  const std::vector<CursorChange>& cursor_history() const { return cursor_history_; }
  int presents() const { return presents_; }
  int close_requests() const { return close_requests_; }
  bool time_up() const { return time_up_; }
  // The screen as it stood when the time was up.
  const std::optional<Surface>& time_up_frame() const { return time_up_frame_; }

  // Ends the recording (at the end time, or now if the program ended first)
  // and reports any screenshot or recording failure. Idempotent.
  bool finish(std::string& error);

 private:
  // When the next thing the host itself produces is due: a scripted event
  // or a close request.
  std::optional<uint64_t> next_due() const;
  bool take_due(InputEvent& ev);
  void on_time_up();

  HeadlessConfig config_;
  uint64_t now_ = 0;
  size_t next_script_ = 0;
  Surface frame_;
  int cursor_x_, cursor_y_;
  bool cursor_visible_ = true;
  std::vector<CursorChange> cursor_history_;
  int presents_ = 0;
  int timer_calls_ = 0;
  bool time_up_ = false;
  int close_requests_ = 0;
  std::optional<Surface> time_up_frame_;
  std::string errors_;
  GifRecorder recorder_;
  bool finished_ = false;
};

}  // namespace zorb
