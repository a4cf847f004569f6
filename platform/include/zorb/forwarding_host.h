// A host over another: every member of Host passed to the inner host as it
// is. A wrapper derives from it and overrides only what it changes, so a
// member added to Host is forwarded here once and every wrapper has it.
#pragma once

#include "zorb/host.h"

namespace zorb {

class ForwardingHost : public Host {
 public:
  explicit ForwardingHost(Host& inner) : inner_(inner) {}

  int screen_width() const override { return inner_.screen_width(); }
  int screen_height() const override { return inner_.screen_height(); }
  uint64_t now_ms() override { return inner_.now_ms(); }
  int64_t calendar_time() override { return inner_.calendar_time(); }
  bool wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) override {
    return inner_.wait_event(ev, deadline_ms);
  }
  bool poll_event(InputEvent& ev) override { return inner_.poll_event(ev); }
  void present(const Surface& screen, const Region& dirty) override { inner_.present(screen, dirty); }
  void set_cursor_visible(bool visible) override { inner_.set_cursor_visible(visible); }
  int cursor_x() const override { return inner_.cursor_x(); }
  int cursor_y() const override { return inner_.cursor_y(); }
  std::string target_name() const override { return inner_.target_name(); }
  bool screen_resized(int& w, int& h) override { return inner_.screen_resized(w, h); }
  int end_signal() const override { return inner_.end_signal(); }
  NativeWindows* native_windows() override { return inner_.native_windows(); }
  ServerPictures* server_pictures() override { return inner_.server_pictures(); }
  ServerScreen* server_screen() override { return inner_.server_screen(); }
  Surface* framebuffer() override { return inner_.framebuffer(); }

 protected:
  Host& inner() { return inner_; }
  const Host& inner() const { return inner_; }

 private:
  Host& inner_;
};

}  // namespace zorb
