// A platform on a small host whose clock jumps to each deadline and whose
// input the test queues, or produces when the program first waits; a parent
// window that records what its controls tell it; pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "png_io.h"
#include "zorb/gdi.h"
#include "zorb/platform.h"
#include "zorb/user.h"

namespace ui_test {

class UiHost : public zorb::Host {
 public:
  int screen_width() const override { return 640; }
  int screen_height() const override { return 480; }
  uint64_t now_ms() override { return now; }
  int64_t calendar_time() override { return 0; }
  bool wait_event(zorb::InputEvent& ev, std::optional<uint64_t> deadline) override {
    if (take(ev)) return true;
    if (on_idle && idle_calls < kMaxIdle) {
      ++idle_calls;
      on_idle();
      if (take(ev)) return true;
      return false;  // the hook may have posted messages: let the program look
    }
    if (deadline) {
      now = std::max(now, *deadline);
      return false;
    }
    // Nothing will ever come: ask the program to close rather than hang.
    ev.kind = zorb::InputEvent::Kind::Close;
    ++close_requests;
    return true;
  }
  // Input arrives one event at a time, each once the program has dealt with
  // the one before and waits: a user slower than the program.
  bool poll_event(zorb::InputEvent&) override { return false; }
  void present(const zorb::Surface&, const zorb::Region&) override {}
  void set_cursor_visible(bool) override {}
  int cursor_x() const override { return x; }
  int cursor_y() const override { return y; }
  std::string target_name() const override { return "ui-test"; }

  void key(int vk, bool down) {
    zorb::InputEvent e;
    e.kind = down ? zorb::InputEvent::Kind::KeyDown : zorb::InputEvent::Kind::KeyUp;
    e.vk = vk;
    events.push_back(e);
  }
  void press(int vk) {
    key(vk, true);
    key(vk, false);
  }
  void mouse(zorb::InputEvent::Kind kind, int px, int py) {
    zorb::InputEvent e;
    e.kind = kind;
    e.button = zorb::MouseButton::Left;
    e.x = px;
    e.y = py;
    events.push_back(e);
  }
  void down(int px, int py) { mouse(zorb::InputEvent::Kind::ButtonDown, px, py); }
  void up(int px, int py) { mouse(zorb::InputEvent::Kind::ButtonUp, px, py); }
  void move(int px, int py) { mouse(zorb::InputEvent::Kind::MouseMove, px, py); }
  void click(int px, int py) {
    down(px, py);
    up(px, py);
  }
  void close() {
    zorb::InputEvent e;
    e.kind = zorb::InputEvent::Kind::Close;
    events.push_back(e);
  }

  static constexpr int kMaxIdle = 1000;
  uint64_t now = 0;
  int x = 0, y = 0;
  int idle_calls = 0;
  int close_requests = 0;
  std::deque<zorb::InputEvent> events;
  std::function<void()> on_idle;

 private:
  bool take(zorb::InputEvent& ev) {
    if (events.empty()) return false;
    ev = events.front();
    events.pop_front();
    if (ev.kind != zorb::InputEvent::Kind::Close && ev.kind != zorb::InputEvent::Kind::KeyDown &&
        ev.kind != zorb::InputEvent::Kind::KeyUp) {
      x = ev.x;
      y = ev.y;
    }
    return true;
  }
};

// A message the parent window received from a control.
struct Note {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

inline std::vector<Note>& notes() {
  static std::vector<Note> n;
  return n;
}

constexpr UINT kStopTimer = 77;
inline bool& stop_flag() {
  static bool f = false;
  return f;
}

inline LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
      notes().push_back({m, w, l});
      return 0;
    case WM_TIMER:
      if (w == kStopTimer) {
        KillTimer(h, kStopTimer);
        stop_flag() = true;
      }
      return 0;
    default:
      return DefWindowProc(h, m, w, l);
  }
}

inline zorb::Pixel px(COLORREF c) { return zorb::pixel_of(c); }

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    notes().clear();
    stop_flag() = false;
    zorb::PlatformConfig c;
    c.host = &host;
    c.trace = &trace;
    zorb::platform_start(c);
    WNDCLASS wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = 1;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    wc.lpszClassName = "UiParent";
    ASSERT_TRUE(RegisterClass(&wc));
  }
  void TearDown() override { zorb::platform_stop(); }

  // A visible top-level window with a frame, client area at (x+4, y+24).
  HWND make_parent(int x = 20, int y = 20, int w = 400, int h = 300,
                   DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                   const char* title = "Parent") {
    HWND p = CreateWindow("UiParent", title, style, x, y, w, h, 0, 0, 1, nullptr);
    ShowWindow(p, SW_SHOWNORMAL);
    return p;
  }
  HWND make_child(const char* cls, const char* text, DWORD style, int x, int y, int w, int h,
                  HWND parent, int id) {
    return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, HMENU(id),
                        1, nullptr);
  }

  // Dispatches everything that is waiting, paints included, without waiting.
  void pump() {
    MSG m;
    for (int i = 0; i < 10000 && PeekMessage(&m, 0, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  // Runs the message loop until `ms` of virtual time have passed, taking the
  // queued input on the way.
  void run_for(HWND timer_owner, UINT ms) {
    stop_flag() = false;
    SetTimer(timer_owner, kStopTimer, ms, nullptr);
    MSG m;
    while (!stop_flag() && GetMessage(&m, 0, 0, 0)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    pump();
  }

  // Screen rectangle of a window's client area, and the centre of a window.
 public:
  static zorb::Rect client_on_screen(HWND h) { return zorb::client_screen_rect(h); }
  static POINT centre(HWND h) {
    zorb::Rect r = zorb::window_screen_rect(h);
    return {short((r.left + r.right) / 2), short((r.top + r.bottom) / 2)};
  }

 protected:
  static zorb::Pixel at(int x, int y) { return zorb::screen().at(x, y); }

  // Inked pixels (not `bg`) in a screen rectangle: their bounds and count.
  struct Ink {
    zorb::Rect bounds;
    int count = 0;
  };
  static Ink ink(const zorb::Rect& r, zorb::Pixel bg) {
    Ink k;
    k.bounds = {r.right, r.bottom, r.left, r.top};
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (zorb::screen().at(x, y) != bg) {
          ++k.count;
          k.bounds.left = std::min(k.bounds.left, x);
          k.bounds.top = std::min(k.bounds.top, y);
          k.bounds.right = std::max(k.bounds.right, x + 1);
          k.bounds.bottom = std::max(k.bounds.bottom, y + 1);
        }
    return k;
  }

  // With ZORB_UI_SHOTS set to a directory, saves the screen there.
  static void shot(const std::string& name) {
    const char* dir = std::getenv("ZORB_UI_SHOTS");
    if (!dir || !*dir) return;
    zorb::write_png(zorb::screen(), std::string(dir) + "/" + name + ".png");
  }

  std::vector<Note> notes_of(UINT msg) const {
    std::vector<Note> out;
    for (const Note& n : notes())
      if (n.msg == msg) out.push_back(n);
    return out;
  }

  UiHost host;
  std::ostringstream trace;
};

}  // namespace ui_test
