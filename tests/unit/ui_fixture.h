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

#include "fake_host.h"
#include "png_io.h"
#include "zorb/gdi.h"
#include "zorb/platform.h"
#include "zorb/user.h"

namespace ui_test {

class UiHost : public zorb_test::FakeHost {
 public:
  UiHost() : FakeHost(640, 480, "ui-test") {}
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
