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
    // From a host with native windows (see NativeWindows), about `window`:
    WindowMoved,  // the desktop moved or sized it: now at x, y, width x height
    WindowFocus,  // it has the desktop's focus (window 0: none of ours has)
    WindowClose,  // the desktop asks to close it
    // From a host whose ServerScreen keeps nothing the desktop covers:
    Exposed,  // x, y, width x height (screen pixels) were uncovered and show nothing
  };
  Kind kind = Kind::Close;
  int vk = 0;  // Windows virtual-key code
  MouseButton button = MouseButton::Left;
  int x = 0, y = 0;
  int width = 0, height = 0;  // WindowMoved, Exposed
  // The native window a mouse or window event happened in (0: the screen).
  unsigned window = 0;
};

// An optional capability of a host: every top-level window is a native
// window of its own (on a desktop, the setup window and its About boxes).
// The platform then tells the host what happens to its top-level windows
// and hands it each one's pixels; the host reports what the desktop does to
// them as InputEvents of kind WindowMoved, WindowFocus and WindowClose,
// and mouse events with the window they happened in. Windows are named by
// their HWND. What the platform tells the host never comes back to it as an
// event, and what the host reports is never told back: each side follows
// the other without echoes.
class NativeWindows {
 public:
  // Where a press on the window is the desktop's business, in window
  // coordinates measured from the edge they name: the caption moves the
  // window, a sizing border of `border` pixels sizes it, the corners
  // reaching `corner` pixels along each edge.
  struct Frame {
    int caption_left = 0, caption_right = 0;  // from the left and the right edge
    int caption_top = 0, caption_bottom = 0;  // from the top edge; empty: no caption
    int border = 0;                           // 0: not sizable
    int corner = 0;
    int min_width = 0, min_height = 0;  // the smallest size the desktop may give it
    // A popup (a menu): shown above everything at its place, never given
    // the focus, with nothing of it the desktop's.
    bool popup = false;
  };

  virtual ~NativeWindows() = default;
  // A top-level window is shown (the first time, its native window is
  // made): at `r` on the screen, named `title`, kept above `owner` (0: none).
  virtual void window_shown(unsigned id, const Rect& r, const std::string& title, unsigned owner,
                            const Frame& frame) = 0;
  virtual void window_hidden(unsigned id) = 0;
  // The platform moved or sized it.
  virtual void window_moved(unsigned id, const Rect& r) = 0;
  // The platform made it the active window: it comes to the front and
  // takes the keyboard.
  virtual void window_activated(unsigned id) = 0;
  virtual void window_destroyed(unsigned id) = 0;
  // The window's title changed (SetWindowText).
  virtual void window_retitled(unsigned /*id*/, const std::string& /*title*/) {}
  // Shows the window's pixels (`pixels` is of the window's size); `dirty`
  // is the part that changed since the last call.
  virtual void present_window(unsigned id, const Surface& pixels, const Region& dirty) = 0;
  // Pixels of the shown window's size that the host shows the window
  // from, for the platform to draw into in place (then present_window is
  // given them and only sends what changed); they stay until the next call
  // for the window or its destruction. Null where the host has none: the
  // platform keeps the pixels and present_window copies them.
  virtual Surface* window_pixels(unsigned /*id*/, int /*width*/, int /*height*/) { return nullptr; }
};

// An optional capability of a display host: pictures kept on the display
// server's side. A picture the program paints again and again (the same
// converted pixels, named by one key) is sent to the server once and from
// then on shown by a copy there, so a paint sends a few bytes instead of
// the picture's pixels. The platform still draws the same pixels into its
// screen: what the server shows and what the screen holds stay the same,
// pixel for pixel.
class ServerPictures {
 public:
  virtual ~ServerPictures() = default;
  // Shows `part` of `picture` (its pixels, top row first) with part's
  // top-left corner at screen pixel (x, y), from the server's copy of the
  // picture named `key`; the first call with a key sends the picture whole,
  // and a new key replaces the copy kept. The caller has drawn the same
  // pixels into the screen already. False when the host cannot show it so
  // now: the part is then presented as any other change.
  virtual bool show_picture(uint64_t key, const Surface& picture, const Rect& part, int x,
                            int y) = 0;
};

// An optional capability of a display host: the screen drawn on the
// display server's side alone. The platform then keeps no pixels of the
// screen: it sends each change to the host as it draws it (a solid fill, a
// picture the host keeps, or pixels drawn into a put area, a band of some
// 64 KB at a time) and presents nothing. Should it ever need the screen's
// pixels (drawing that reads what is there), it reads them back once and
// from then on keeps the screen itself, presenting it as any other host's.
// The host shows every change in the order it was sent. What the desktop
// covers and uncovers the host either keeps (and shows again as it was) or
// reports as an Exposed event, which the platform repaints through the
// program's WM_PAINT, as Windows did: then neither side keeps a screen.
class ServerScreen {
 public:
  virtual ~ServerScreen() = default;
  // Shows `part` of the picture kept under `key` with part's top-left
  // corner at screen pixel (x, y); the first call with a key sends
  // `picture` (its pixels, top row first) to be kept, unless it is empty:
  // then it is only named, and false tells the caller to send it by
  // begin_picture(). False when it cannot be shown so.
  virtual bool show_picture(uint64_t key, const Surface& picture, const Rect& part, int x,
                            int y) = 0;
  // Fills `r` (screen pixels, inside the screen) with `p`.
  virtual void fill(const Rect& r, Pixel p) = 0;
  // Room for a change of width x height pixels, its top-left pixel at
  // row(0)[0]; what is there is undefined. It stays as written until the
  // next put_area(). Null when none of that size can be had (the caller
  // then reads the screen back and keeps it itself). The bands of one
  // change come one below the other: the host may send them as one.
  virtual Surface* put_area(int width, int height) = 0;
  // Shows `part` of the put area last had with its top-left corner at
  // screen pixel (x, y).
  virtual void put(const Rect& part, int x, int y) = 0;
  // Starts keeping a picture of width x height named `key` (shown from
  // then on by show_picture with that key and an empty picture), its rows
  // sent in bands by picture_rows(); false when it cannot be kept.
  virtual bool begin_picture(uint64_t key, int width, int height) = 0;
  // Sends the put area last had as the picture's rows from `top` on.
  virtual void picture_rows(int top) = 0;
  // Shows the kept picture named `key` scaled: its part `from` onto `to`
  // (screen pixels), only `clip` of it (inside `to` and the screen), each
  // destination pixel (dx, dy), counted from to's corner, showing picture
  // pixel (from.left + floor((2dx + 1) * from.width / (2 * to.width)),
  // likewise down), the platform's own sampling. False when the picture is
  // not kept, or the server cannot pick exactly those pixels: the caller
  // then draws the rows itself.
  virtual bool show_scaled(uint64_t /*key*/, const Rect& /*from*/, const Rect& /*to*/,
                           const Rect& /*clip*/) {
    return false;
  }
  // Reads the whole screen into `out` (of the screen's size); false when
  // the server cannot give it.
  virtual bool read(Surface& out) = 0;
};

// Raised from wait_event when the run can never go on (the program waits
// for input that will never come, or will not end when asked); the loader
// catches it and ends the run with an error.
class RunAbandoned : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised from wait_event and poll_event when the display went away under
// the run (its server or compositor ended): the run ends there as a time
// limit would end it, its outputs completed for the time that ran, with
// the reason as its one line and exit code 1.
class DisplayLost : public RunAbandoned {
 public:
  using RunAbandoned::RunAbandoned;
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

  // Native windows for the top-level windows, or none: the screen is a
  // desktop of its own, shown whole by present().
  virtual NativeWindows* native_windows() { return nullptr; }

  // Pictures kept on the display server's side, or none.
  virtual ServerPictures* server_pictures() { return nullptr; }

  // The screen drawn on the display server's side, or none. Asked when the
  // platform takes a screen (at start and in screen_resized); when it
  // offers one, the platform neither asks framebuffer() nor presents.
  virtual ServerScreen* server_screen() { return nullptr; }

  // The screen's pixels as the host keeps them for the display (an image
  // in memory shared with the display server), when it can offer them: the
  // platform then draws straight into them instead of a buffer of its own,
  // so the screen is kept once, and present() is handed this surface. Null
  // (the default) when the host keeps no such pixels. The surface has the
  // screen's size; it is remade only inside screen_resized().
  virtual Surface* framebuffer() { return nullptr; }
};

}  // namespace zorb
