// The headless host: an in-memory screen, a virtual clock, scripted input.
//
// The clock never waits: whenever the program waits, it jumps straight to
// whatever comes first of the next scripted event and the program's
// deadline. A wait with neither can never end, and gives the run up
// (RunAbandoned). The end of a run, its screenshot and its recording are the
// loader's (a TimeLimitHost around this one).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input_script.h"
#include "zorb/host.h"

namespace zorb {

struct HeadlessConfig {
  int width = 1024;
  int height = 768;
  int64_t calendar_start = 0;  // calendar time, seconds since 1970, at virtual 0
  std::vector<ScriptEvent> script;
  // SIGTERM, SIGINT and SIGHUP end the run through a Close event, as on a
  // display (the process's own runs; tests run many hosts in one process).
  bool take_signals = false;
};

class HeadlessHost : public Host {
 public:
  struct CursorChange {
    uint64_t t_ms;
    bool visible;
  };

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
  std::string target_name() const override { return "headless"; }
  int end_signal() const override;

  // The screen's pixels are kept here: the platform draws into them, so a
  // present of them copies nothing.
  Surface* framebuffer() override { return &frame_; }

  // What tests and the loader look at: the screen the platform draws on,
  // or, when what is presented is some other surface, everything presented
  // of it so far.
  const Surface& frame() const { return frame_; }
  bool cursor_visible() const { return cursor_visible_; }
  const std::vector<CursorChange>& cursor_history() const { return cursor_history_; }
  int presents() const { return presents_; }

 private:
  bool take_due(InputEvent& ev);
  bool take_signal(InputEvent& ev);

  HeadlessConfig config_;
  uint64_t now_ = 0;
  size_t next_script_ = 0;
  Surface frame_;
  int cursor_x_, cursor_y_;
  bool cursor_visible_ = true;
  std::vector<CursorChange> cursor_history_;
  int presents_ = 0;
  struct Signals;  // the signal pipe, when the host takes signals
  std::unique_ptr<Signals> signals_;
};

// The headless host's factory, made as every host's is (it cannot fail).
std::unique_ptr<HeadlessHost> make_headless_host(const HeadlessConfig& config, std::string& error);

}  // namespace zorb
