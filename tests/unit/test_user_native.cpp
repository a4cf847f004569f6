// Top-level windows as native windows of a host that offers them: what the
// host is told, each window's own pixels where windows overlap, and what
// the desktop's moves, sizes, focus and close requests do to the windows.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui_fixture.h"
#include "zorb/user.h"

namespace {

using zorb::InputEvent;
using zorb::NativeWindows;
using zorb::Rect;

const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlack = RGB(0, 0, 0),
               kBlue = RGB(0, 0, 128), kWhite = RGB(255, 255, 255);

// A host with native windows that records what it is told and keeps the
// pixels it was last shown of each window.
class NativeHost : public ui_test::UiHost, public NativeWindows {
 public:
  struct Call {
    std::string what;
    unsigned id = 0;
    Rect rect;
    unsigned owner = 0;
    Frame frame;
  };
  NativeWindows* native_windows() override { return this; }
  void window_shown(unsigned id, const Rect& r, const std::string&, unsigned owner,
                    const Frame& f) override {
    calls.push_back({"shown", id, r, owner, f});
  }
  void window_hidden(unsigned id) override { calls.push_back({"hidden", id, {}, 0, {}}); }
  void window_moved(unsigned id, const Rect& r) override { calls.push_back({"moved", id, r, 0, {}}); }
  void window_activated(unsigned id) override { calls.push_back({"activated", id, {}, 0, {}}); }
  void window_destroyed(unsigned id) override {
    calls.push_back({"destroyed", id, {}, 0, {}});
    let_go(id);
  }
  void window_retitled(unsigned id, const std::string& t) override {
    calls.push_back({"retitled", id, {}, 0, {}});
    title = t;
  }
  void present_window(unsigned id, const zorb::Surface& pixels, const zorb::Region& dirty) override {
    const auto it = own.find(id);
    (it != own.end() && it->second->row(0) == pixels.row(0) ? in_place_presents : copied_presents)++;
    zorb::Surface& s = shown[id];
    if (s.width != pixels.width || s.height != pixels.height) s = zorb::Surface(pixels.width, pixels.height);
    for (const Rect& r : dirty.rects())
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) s.row(y)[x] = pixels.at(x, y);
  }

  int count(const std::string& what, unsigned id) const {
    int n = 0;
    for (const Call& c : calls) n += c.what == what && c.id == id;
    return n;
  }
  const Call* last(const std::string& what, unsigned id) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->what == what && it->id == id) return &*it;
    return nullptr;
  }
  void window_event(InputEvent::Kind kind, HWND h, int x = 0, int y = 0, int w = 0, int hh = 0) {
    InputEvent e;
    e.kind = kind;
    e.window = h;
    e.x = x;
    e.y = y;
    e.width = w;
    e.height = hh;
    events.push_back(e);
  }
  void button_in(HWND h, int x, int y, bool down) {
    mouse(down ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp, x, y);
    events.back().window = h;
  }

  // With offer_pixels, pixels of each window's size are offered to draw
  // in place; those let go (at a new size, at the window's end) are kept,
  // filled with kLetGo, to show that nothing is drawn on them after.
  static constexpr zorb::Pixel kLetGo = 0x12345678;
  zorb::Surface* window_pixels(unsigned id, int w, int h) override {
    if (!offer_pixels) return nullptr;
    if (own.count(id) && (own[id]->width != w || own[id]->height != h)) let_go(id);
    auto& p = own[id];
    if (!p) p = std::make_unique<zorb::Surface>(w, h, kLetGo);
    return p.get();
  }
  void let_go(unsigned id) {
    auto it = own.find(id);
    if (it == own.end() || !it->second) return;
    it->second->fill(it->second->bounds(), kLetGo);
    gone.push_back(std::move(it->second));
    own.erase(it);
  }
  bool untouched_since_let_go() const {
    for (const auto& s : gone)
      for (zorb::Pixel p : s->pixels)
        if (p != kLetGo) return false;
    return true;
  }

  std::vector<Call> calls;
  std::map<unsigned, zorb::Surface> shown;
  std::string title;  // the last retitle's
  bool offer_pixels = false;
  std::map<unsigned, std::unique_ptr<zorb::Surface>> own;
  std::vector<std::unique_ptr<zorb::Surface>> gone;
  int in_place_presents = 0, copied_presents = 0;
};

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};
std::vector<Seen>& seen() {
  static std::vector<Seen> s;
  return s;
}

LRESULT RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_SYSCOMMAND:
    case WM_CLOSE:
    case WM_LBUTTONDOWN:
      seen().push_back({h, m, w, l});
      break;
    default: break;
  }
  return DefWindowProc(h, m, w, l);
}

constexpr UINT kSettled = 91;

class UiNative : public ::testing::Test {
 protected:
  void SetUp() override {
    seen().clear();
    zorb::PlatformConfig c;
    c.host = &host;
    zorb::platform_start(c);
    red_ = CreateSolidBrush(kRed);
    green_ = CreateSolidBrush(kGreen);
    for (auto [name, brush] : {std::pair{"Red", red_}, std::pair{"Green", green_}}) {
      WNDCLASS wc{};
      wc.lpfnWndProc = RecordingProc;
      wc.hInstance = 1;
      wc.hbrBackground = brush;
      wc.lpszClassName = name;
      ASSERT_TRUE(RegisterClass(&wc));
    }
  }
  void TearDown() override {
    zorb::platform_stop();
    DeleteObject(red_);
    DeleteObject(green_);
  }

  static HWND make(const char* cls, int x, int y, int w, int h, HWND owner = 0,
                   DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME) {
    HWND wnd = CreateWindow(cls, cls, style, x, y, w, h, owner, 0, 1, nullptr);
    ShowWindow(wnd, SW_SHOWNORMAL);
    return wnd;
  }

  // Runs the message loop through the queued input until the program next
  // waits with nothing to do, and the host has been shown what changed.
  void settle() {
    HWND any = GetActiveWindow();
    if (!any) any = seen_any_;
    ASSERT_TRUE(IsWindow(any));
    seen_any_ = any;
    SetTimer(any, kSettled, 1, nullptr);
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) {
      if (m.message == WM_TIMER && m.wParam == kSettled && host.events.empty()) {
        KillTimer(any, kSettled);
        break;
      }
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    // One more wait hands the host the last paints.
    SetTimer(any, kSettled, 1, nullptr);
    while (GetMessage(&m, 0, 0, 0)) {
      if (m.message == WM_TIMER && m.wParam == kSettled) break;
      DispatchMessage(&m);
    }
    KillTimer(any, kSettled);
  }

  zorb::Pixel shown_at(HWND h, int x, int y) {
    const zorb::Surface& s = host.shown[unsigned(h)];
    EXPECT_TRUE(x >= 0 && y >= 0 && x < s.width && y < s.height) << x << "," << y;
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    return s.at(x, y);
  }
  std::vector<UINT> messages_of(HWND h) const {
    std::vector<UINT> out;
    for (const Seen& s : seen())
      if (s.hwnd == h) out.push_back(s.msg);
    return out;
  }

  NativeHost host;
  HBRUSH red_ = 0, green_ = 0;
  HWND seen_any_ = 0;
};

TEST_F(UiNative, EachShownTopLevelWindowIsToldWithItsPlaceOwnerAndFrame) {
  struct Case {
    DWORD style;
    NativeWindows::Frame frame;  // what the host is told
  };
  const Case cases[] = {
      // Caption after the system-menu box, a 4-pixel sizing frame; no
      // smaller than the system's minimum tracking size.
      {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
       {24, 4, 4, 24, 4, 24, GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)}},
      // A dialog frame: the caption moves it, nothing sizes it.
      {WS_POPUP | WS_CAPTION | WS_SYSMENU, {24, 4, 4, 24, 0, 0, 0, 0}},
      // No system menu: the whole caption moves it.
      {WS_POPUP | WS_CAPTION, {4, 4, 4, 24, 0, 0, 0, 0}},
      // No caption, no frame: the desktop takes no press of it.
      {WS_POPUP, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << std::hex << c.style);
    HWND w = make("Red", 70, 30, 300, 200, 0, c.style);
    const int destroyed = host.count("destroyed", unsigned(w));
    const NativeHost::Call* shown = host.last("shown", unsigned(w));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->rect, Rect::xywh(70, 30, 300, 200));
    EXPECT_EQ(shown->owner, 0u);
    const NativeWindows::Frame& f = shown->frame;
    EXPECT_EQ(f.caption_left, c.frame.caption_left);
    EXPECT_EQ(f.caption_right, c.frame.caption_right);
    EXPECT_EQ(f.caption_top, c.frame.caption_top);
    EXPECT_EQ(f.caption_bottom, c.frame.caption_bottom);
    EXPECT_EQ(f.border, c.frame.border);
    EXPECT_EQ(f.corner, c.frame.corner);
    EXPECT_EQ(f.min_width, c.frame.min_width);
    EXPECT_EQ(f.min_height, c.frame.min_height);
    EXPECT_FALSE(f.popup);
    DestroyWindow(w);
    EXPECT_EQ(host.count("destroyed", unsigned(w)), destroyed + 1);
  }
  // An owned window is kept above its owner; one without a caption (a
  // menu) pops up; a hidden one is taken down.
  HWND owner = make("Red", 10, 10, 300, 200);
  HWND box = make("Green", 40, 40, 200, 100, owner, WS_POPUP | WS_CAPTION);
  ASSERT_NE(host.last("shown", unsigned(box)), nullptr);
  EXPECT_EQ(host.last("shown", unsigned(box))->owner, unsigned(owner));
  EXPECT_FALSE(host.last("shown", unsigned(box))->frame.popup);
  HWND menu = make("Green", 50, 50, 80, 60, owner, WS_POPUP | WS_BORDER);
  ASSERT_NE(host.last("shown", unsigned(menu)), nullptr);
  EXPECT_TRUE(host.last("shown", unsigned(menu))->frame.popup);
  DestroyWindow(menu);
  ShowWindow(box, SW_HIDE);
  EXPECT_EQ(host.count("hidden", unsigned(box)), 1);
  // A new title goes to the native window; a child's stays the program's.
  SetWindowText(owner, "Renamed");
  EXPECT_EQ(host.count("retitled", unsigned(owner)), 1);
  EXPECT_EQ(host.title, "Renamed");
  HWND child = CreateWindow("Green", "c", WS_CHILD | WS_VISIBLE, 1, 1, 10, 10, owner, 0, 1, nullptr);
  SetWindowText(child, "Child");
  EXPECT_EQ(host.count("retitled", unsigned(child)), 0);
  EXPECT_EQ(host.title, "Renamed");
}

TEST_F(UiNative, OverlappingWindowsEachShowTheirOwnPixelsAndLeaveTheScreenAlone) {
  // Beneath native windows the screen keeps no pixels until asked for them.
  EXPECT_TRUE(zorb::screen().pixels.empty());
  zorb::screen_pixels_needed();
  HWND a = make("Red", 10, 10, 200, 150);
  HWND b = make("Green", 60, 60, 200, 150);  // on top of a's lower right
  settle();
  const zorb::Pixel desk = zorb::screen().at(100, 100);
  // (100, 100) on the screen is under b: a still shows its own red there.
  EXPECT_EQ(shown_at(a, 90, 90), ui_test::px(kRed));
  EXPECT_EQ(shown_at(b, 40, 40), ui_test::px(kGreen));
  // Both frames are whole, b's active and a's inactive.
  EXPECT_EQ(shown_at(a, 199, 140), ui_test::px(kBlack));
  EXPECT_EQ(shown_at(b, 150, 10), ui_test::px(kBlue));
  EXPECT_EQ(shown_at(a, 150, 10), ui_test::px(kWhite));
  // Nothing of theirs is drawn on the screen.
  EXPECT_EQ(zorb::screen().at(100, 100), desk);
  EXPECT_EQ(zorb::screen().at(20, 100), desk);
}

TEST_F(UiNative, AWindowIsDrawnInPlaceInThePixelsTheHostOffers) {
  host.offer_pixels = true;
  HWND a = make("Red", 10, 10, 200, 150);
  settle();
  const unsigned id = unsigned(a);
  ASSERT_TRUE(host.own.count(id));
  const zorb::Surface& mine = *host.own[id];
  EXPECT_EQ(mine.width, 200);
  EXPECT_EQ(mine.height, 150);
  EXPECT_EQ(mine.at(100, 100), ui_test::px(kRed));
  EXPECT_EQ(mine.at(199, 140), ui_test::px(kBlack));
  EXPECT_GT(host.in_place_presents, 0);
  EXPECT_EQ(host.copied_presents, 0) << "the window was drawn in pixels of the platform's own";
  EXPECT_EQ(shown_at(a, 100, 100), ui_test::px(kRed));

  // A new size: new pixels, drawn whole; the old ones are let go untouched.
  host.window_event(InputEvent::Kind::WindowMoved, a, 300, 200, 250, 180);
  settle();
  ASSERT_TRUE(host.own.count(id));
  EXPECT_EQ(host.own[id]->width, 250);
  EXPECT_EQ(host.own[id]->at(249, 90), ui_test::px(kBlack));
  EXPECT_EQ(host.own[id]->at(200, 150), ui_test::px(kRed));
  EXPECT_EQ(host.gone.size(), 1u);
  EXPECT_EQ(host.copied_presents, 0);

  // A DC that outlives its window draws on nothing of the host's.
  HDC dc = GetDC(a);
  DestroyWindow(a);
  RECT r{0, 0, 50, 50};
  FillRect(dc, &r, green_);
  ReleaseDC(a, dc);
  EXPECT_EQ(host.gone.size(), 2u);
  EXPECT_TRUE(host.untouched_since_let_go());
}

TEST_F(UiNative, TheDesktopMovesAndSizesAWindowWithoutBeingToldBack) {
  HWND a = make("Red", 10, 10, 200, 150);
  settle();
  seen().clear();
  const size_t calls_before = host.calls.size();
  host.window_event(InputEvent::Kind::WindowMoved, a, 300, 200, 250, 180);
  settle();
  RECT r;
  GetWindowRect(a, &r);
  EXPECT_EQ((Rect{r.left, r.top, r.right, r.bottom}), Rect::xywh(300, 200, 250, 180));
  // WM_MOVE with the client area's place, WM_SIZE with its size.
  ASSERT_EQ(messages_of(a), (std::vector<UINT>{WM_MOVE, WM_SIZE}));
  EXPECT_EQ(seen()[0].lp, MAKELPARAM(304, 224));
  EXPECT_EQ(seen()[1].lp, MAKELPARAM(242, 152));
  for (size_t i = calls_before; i < host.calls.size(); ++i)
    EXPECT_NE(host.calls[i].what, "moved") << "the host was told back what it reported";
  // The window is shown at its new size, its frame at its new edges.
  EXPECT_EQ(host.shown[unsigned(a)].width, 250);
  EXPECT_EQ(host.shown[unsigned(a)].height, 180);
  EXPECT_EQ(shown_at(a, 249, 90), ui_test::px(kBlack));
  EXPECT_EQ(shown_at(a, 125, 179), ui_test::px(kBlack));
  EXPECT_EQ(shown_at(a, 200, 150), ui_test::px(kRed));

  // What the program does is told: MoveWindow moves the native window.
  MoveWindow(a, 5, 6, 100, 80, TRUE);
  ASSERT_NE(host.last("moved", unsigned(a)), nullptr);
  EXPECT_EQ(host.last("moved", unsigned(a))->rect, Rect::xywh(5, 6, 100, 80));
}

TEST_F(UiNative, TheDesktopsFocusDecidesTheActiveWindow) {
  HWND a = make("Red", 10, 10, 200, 150);
  HWND b = make("Green", 300, 10, 200, 150);
  settle();
  ASSERT_EQ(GetActiveWindow(), b);
  EXPECT_GE(host.count("activated", unsigned(b)), 1);  // the program's own activation is told
  const int told_a = host.count("activated", unsigned(a));

  host.window_event(InputEvent::Kind::WindowFocus, a);
  settle();
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(host.count("activated", unsigned(a)), told_a) << "the host was told back its own focus";
  EXPECT_EQ(shown_at(a, 150, 10), ui_test::px(kBlue));
  EXPECT_EQ(shown_at(b, 150, 10), ui_test::px(kWhite));

  // The focus went to another program: none of ours is active.
  host.window_event(InputEvent::Kind::WindowFocus, 0);
  settle();
  EXPECT_EQ(GetActiveWindow(), 0);
  EXPECT_EQ(shown_at(a, 150, 10), ui_test::px(kWhite));
  EXPECT_EQ(shown_at(b, 150, 10), ui_test::px(kWhite));

  // A click on a window activates it, and the host is told to bring it forward.
  host.button_in(b, 400, 100, true);
  host.button_in(b, 400, 100, false);
  settle();
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_GE(host.count("activated", unsigned(b)), 2);
  EXPECT_EQ(shown_at(b, 150, 10), ui_test::px(kBlue));
}

TEST_F(UiNative, ADisabledOwnerHandsTheFocusAndTheCloseRequestToItsBox) {
  HWND owner = make("Red", 10, 10, 300, 200);
  HWND box = make("Green", 60, 60, 200, 100, owner, WS_POPUP | WS_CAPTION | WS_SYSMENU);
  EnableWindow(owner, FALSE);
  settle();
  ASSERT_EQ(GetActiveWindow(), box);
  const int told = host.count("activated", unsigned(box));
  host.window_event(InputEvent::Kind::WindowFocus, owner);
  host.window_event(InputEvent::Kind::WindowClose, owner);
  settle();
  EXPECT_EQ(GetActiveWindow(), box);
  EXPECT_EQ(host.count("activated", unsigned(box)), told + 2) << "the box is brought forward each time";
  EXPECT_TRUE(messages_of(owner).empty()) << "a disabled window takes no close request";
  EXPECT_TRUE(IsWindow(owner));
}

TEST_F(UiNative, ACloseRequestIsTheSystemCommandClose) {
  HWND a = make("Red", 10, 10, 200, 150);
  HWND b = make("Green", 300, 10, 200, 150);
  settle();
  host.window_event(InputEvent::Kind::WindowClose, a);
  settle();
  ASSERT_GE(messages_of(a).size(), 2u);
  EXPECT_EQ(messages_of(a)[0], UINT(WM_SYSCOMMAND));
  EXPECT_EQ(seen()[0].wp & 0xFFF0, WPARAM(SC_CLOSE));
  EXPECT_EQ(messages_of(a)[1], UINT(WM_CLOSE));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(host.count("destroyed", unsigned(a)), 1);
  EXPECT_TRUE(IsWindow(b));
  EXPECT_EQ(GetActiveWindow(), b);
}

TEST_F(UiNative, TheMouseGoesToTheWindowItHappenedIn) {
  HWND a = make("Red", 10, 10, 200, 150);
  HWND b = make("Green", 60, 60, 200, 150);  // on top where they overlap
  settle();
  seen().clear();
  // (100, 100) is on both; the press happened in a's native window.
  host.button_in(a, 100, 100, true);
  host.button_in(a, 100, 100, false);
  settle();
  ASSERT_EQ(messages_of(a), (std::vector<UINT>{WM_LBUTTONDOWN}));
  EXPECT_EQ(seen()[0].lp, MAKELPARAM(100 - 14, 100 - 34));
  EXPECT_TRUE(messages_of(b).empty());
  // a is on top now; a press there in b's native window is still b's.
  ASSERT_EQ(GetActiveWindow(), a);
  seen().clear();
  host.button_in(b, 100, 100, true);
  host.button_in(b, 100, 100, false);
  settle();
  EXPECT_EQ(messages_of(b), (std::vector<UINT>{WM_LBUTTONDOWN}));
  EXPECT_TRUE(messages_of(a).empty());
}

}  // namespace
