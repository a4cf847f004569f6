// The one boundary between the platform and the world: screen, clock, input,
// presentation and cursor. The platform never knows which host it runs on.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "zorb/gfx.h"

namespace zorb {

enum class MouseButton { Left, Right, Middle };

struct InputEvent {
  enum class Kind {
    KeyDown,     // vk set
    KeyUp,       // vk set
    MouseMove,   // x, y in screen pixels
    ButtonDown,  // button, x, y
    ButtonUp,    // button, x, y
    Close,       // the run is to end: WM_CLOSE to every top-level window
  };
  Kind kind = Kind::Close;
  int vk = 0;  // Windows virtual-key code
  MouseButton button = MouseButton::Left;
  int x = 0, y = 0;
};

// Raised from wait_event when the run can never go on (the program waits
// for input that will never come, or will not end when asked); the loader
// catches it and ends the run with an error.
class RunAbandoned : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Host {
 public:
  virtual ~Host() = default;

  // The screen's size in pixels; constant for the life of a run unless the
  // host reports a change through screen_resized().
  virtual int screen_width() const = 0;
  virtual int screen_height() const = 0;

  // Milliseconds since the run started (monotonic; virtual on the headless host).
  virtual uint64_t now_ms() = 0;
  // Calendar time in seconds since 1970-01-01.
  virtual int64_t calendar_time() = 0;

  // Takes the next input event, waiting at most until `deadline_ms` (a value
  // of now_ms()); with no deadline it waits until an event arrives. Returns
  // false when the deadline passed first. Must not busy-wait.
  virtual bool wait_event(InputEvent& ev, std::optional<uint64_t> deadline_ms) = 0;
  // Takes an event that is already waiting, without waiting.
  virtual bool poll_event(InputEvent& ev) = 0;

  // Shows the screen; `dirty` is the part that changed since the last call.
  virtual void present(const Surface& screen, const Region& dirty) = 0;

  virtual void set_cursor_visible(bool visible) = 0;
  // Where the pointer is, in screen pixels.
  virtual int cursor_x() const = 0;
  virtual int cursor_y() const = 0;

  // A name for the screen this host draws on, used to keep one saver per
  // screen (for example "headless" or "x11-:0-0x2a00005").
  virtual std::string target_name() const = 0;

  // Called once per run when the screen was resized by the outside world;
  // returns true and the new size once.
  virtual bool screen_resized(int& /*w*/, int& /*h*/) { return false; }

  // The signal (SIGTERM, ...) that ended the run through a Close event, or
  // 0. Once everything is torn down the loader ends the process by it, so
  // that a parent sees the process ended by that signal.
  virtual int end_signal() const { return 0; }

  // The screen's pixels as the host keeps them for the display (an image
  // in memory shared with the display server), when it can offer them: the
  // platform then draws straight into them instead of a buffer of its own,
  // so the screen is kept once, and present() is handed this surface. Null
  // (the default) when the host keeps no such pixels. The surface has the
  // screen's size; it is remade only inside screen_resized().
  virtual Surface* framebuffer() { return nullptr; }
};

}  // namespace zorb
