// Gives any host an end of run: once `end_ms` has passed on the host's clock
// the program is asked to close (a Close event), again every second while
// it keeps running, and after HeadlessHost::kCloseTries the run is given up
// (RunAbandoned). The screen at that moment can be saved as a PNG.
//
// The headless host has this built in; the loader wraps display hosts in
// it for --for and --screenshot.
#pragma once

#include <optional>
#include <string>

#include "headless/headless_host.h"
#include "zorb/host.h"

namespace zorb {

class TimeLimitHost : public Host {
 public:
  TimeLimitHost(Host& inner, std::optional<uint64_t> end_ms, std::string screenshot_path);

  int screen_width() const override { return inner_.screen_width(); }
  int screen_height() const override { return inner_.screen_height(); }
  uint64_t now_ms() override { return inner_.now_ms(); }
  int64_t calendar_time() override { return inner_.calendar_time(); }
  bool wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) override;
  bool poll_event(InputEvent& ev) override;
  void present(const Surface& screen, const Region& dirty) override;
  void set_cursor_visible(bool visible) override { inner_.set_cursor_visible(visible); }
  int cursor_x() const override { return inner_.cursor_x(); }
  int cursor_y() const override { return inner_.cursor_y(); }
  bool timer_available() override { return inner_.timer_available(); }
  std::string target_name() const override { return inner_.target_name(); }
  bool screen_resized(int& w, int& h) override;

  bool time_up() const { return time_up_; }
  int close_requests() const { return close_requests_; }
  // Writes the screenshot now if the time never came (the program ended
  // first) and reports any failure to write it.
  bool finish(std::string& error);

 private:
  std::optional<uint64_t> next_close() const;
  bool close_due(InputEvent& ev);

  Host& inner_;
  std::optional<uint64_t> end_ms_;
  std::string screenshot_path_;
  Surface frame_;  // what was presented, kept for the screenshot
  bool time_up_ = false;
  bool shot_taken_ = false;
  int close_requests_ = 0;
  std::string error_;
};

}  // namespace zorb
