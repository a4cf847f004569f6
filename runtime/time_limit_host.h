// Gives any host an end of run and the run's picture outputs: once `end_ms`
// has passed on the host's clock the program is asked to close (a Close
// event), again every second while it keeps running, and after kCloseTries
// the run is given up (RunAbandoned). The screen at that moment can be
// saved as a PNG, and every frame presented until then as an animated GIF.
// Both are written aside and put in place only when whole (OutputFile).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gif_recorder.h"
#include "zorb/forwarding_host.h"

namespace zorb {

struct RunOutputs {
  std::optional<uint64_t> end_ms;  // none: the run lasts until the program ends
  std::string screenshot_path;     // PNG of the screen when the time is up
  std::string record_path;         // animated GIF of every frame until then
  bool keep_time_up_frame = false; // keep the screen as it was when the time was up
  // finish() leaves the written files aside; commit_outputs() or
  // discard_outputs() decides, so that the loader can keep every output of
  // the run or none.
  bool hold_outputs = false;
};

class TimeLimitHost : public ForwardingHost {
 public:
  static constexpr int kCloseTries = 10;

  // Fails (null, with a message naming the option) only when the recording
  // or the screenshot cannot be created.
  static std::unique_ptr<TimeLimitHost> create(Host& inner, const RunOutputs& outputs,
                                               std::string& error);
  TimeLimitHost(Host& inner, std::optional<uint64_t> end_ms, std::string screenshot_path);
  TimeLimitHost(Host& inner, const RunOutputs& outputs);

  bool wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) override;
  bool poll_event(InputEvent& ev) override;
  void present(const Surface& screen, const Region& dirty) override;
  bool screen_resized(int& w, int& h) override;
  // Not while presents are copied or recorded: those would miss what the
  // server draws on its own.
  ServerPictures* server_pictures() override {
    return copies_frames() || recorder_.is_open() ? nullptr : inner().server_pictures();
  }
  ServerScreen* server_screen() override {
    return copies_frames() || recorder_.is_open() ? nullptr : inner().server_screen();
  }

  bool time_up() const { return time_up_; }
  int close_requests() const { return close_requests_; }
  // The screen as it stood when the time was up.
  const std::optional<Surface>& time_up_frame() const { return time_up_frame_; }
  // Writes the screenshot now if the time never came (the program ended
  // first), ends the recording, and reports any failure to write them.
  // Idempotent.
  bool finish(std::string& error);
  // With hold_outputs: the files finish() left aside, by option, for the
  // loader to put in place (or remove).
  std::vector<std::pair<const char*, OutputFile*>> held_outputs();

 private:
  std::optional<uint64_t> next_close() const;
  bool close_due(InputEvent& ev);
  bool from_inner(InputEvent& ev);
  void on_time_up();
  void note(const std::string& e);
  void take_screenshot(const Surface& shot);
  void end_recording();
  // A screenshot may be written after the program ended, when its screen
  // is gone or has been drawn on since it was last presented: then what was
  // presented is kept in frame_. A screen of the platform's own is copied
  // at every present. The inner host's framebuffer outlives the program,
  // so of it only what was presented since is copied (catch_up), and only
  // when an event arrives, the only thing on which the program ends between
  // two presents. Otherwise the screen itself is read when the time is up,
  // and the recording keeps its own copy.
  bool copies_frames() const { return !out_.screenshot_path.empty(); }
  void catch_up();
  const Surface& presented();

  RunOutputs out_;
  Surface frame_;  // what was presented, kept for a screenshot
  const Surface* last_screen_ = nullptr;  // the screen of the last present
  Region behind_;  // presented of the framebuffer and not yet in frame_
  std::optional<Surface> time_up_frame_;
  bool time_up_ = false;
  bool shot_taken_ = false;
  bool finished_ = false;
  int close_requests_ = 0;
  GifRecorder recorder_;
  OutputFile shot_file_;
  std::string error_;
};

}  // namespace zorb
