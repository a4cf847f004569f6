// Sizing a window by its frame, driven through real input: the edges and
// corners a point of the frame stands for, what a drag on each does to the
// window, its client area and its children, the messages that follow, and
// the limits WM_GETMINMAXINFO sets.
#include <algorithm>
#include <string>
#include <vector>

#include "ui_fixture.h"
#include "zorb/user.h"

namespace {

using zorb::Rect;

struct Told {
  UINT msg;
  int a, b;  // WM_MOVE: x, y; WM_SIZE: width, height
};

std::vector<Told>& told() {
  static std::vector<Told> t;
  return t;
}
MINMAXINFO& asked() {  // what WM_GETMINMAXINFO brought
  static MINMAXINFO m;
  return m;
}
POINT& min_track() {  // what the window asks for, (0, 0) for the defaults
  static POINT p;
  return p;
}

LRESULT SizedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_MOVE:
    case WM_SIZE:
      told().push_back({m, short(LOWORD(l)), short(HIWORD(l))});
      return 0;
    case WM_GETMINMAXINFO: {
      auto* mmi = static_cast<MINMAXINFO*>(MessagePointer(l));
      if (!mmi) return 0;
      asked() = *mmi;
      if (min_track().x) mmi->ptMinTrackSize = min_track();
      return 0;
    }
    default:
      return ui_test::ParentProc(h, m, w, l);
  }
}

constexpr DWORD kSizable = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;

class UiSizing : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    told().clear();
    asked() = MINMAXINFO{};
    min_track() = POINT{0, 0};
    WNDCLASS wc{};
    wc.lpfnWndProc = SizedProc;
    wc.hInstance = 1;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    wc.lpszClassName = "Sized";
    ASSERT_TRUE(RegisterClass(&wc));
    win = CreateWindow("Sized", "Sized", kSizable, 100, 80, 300, 200, 0, 0, 1, nullptr);
    ShowWindow(win, SW_SHOWNORMAL);
    child = make_child("Button", "Ok", BS_PUSHBUTTON, 20, 30, 70, 25, win, 1);
    clock = CreateWindow("UiParent", nullptr, WS_POPUP, 0, 0, 1, 1, 0, 0, 1, nullptr);
    pump();
    told().clear();
  }
  LRESULT hit(int x, int y) { return SendMessage(win, WM_NCHITTEST, 0, MAKELPARAM(x, y)); }
  void drag(int x, int y, int dx, int dy) {
    host.down(x, y);
    host.move(x + dx / 2, y + dy / 2);
    host.move(x + dx, y + dy);
    host.up(x + dx, y + dy);
    run_for(clock, 50);
  }
  // The child's place in its parent's client area.
  Rect child_in_client() const {
    const Rect c = zorb::client_screen_rect(win), b = zorb::window_screen_rect(child);
    return b.offset(-c.left, -c.top);
  }
  HWND win = 0, child = 0, clock = 0;
};

// Window (100, 80) 300 x 200: the frame is 4 pixels wide, the corners reach
// 24 pixels along each edge.
struct HitCase {
  const char* name;
  int x, y;  // window coordinates
  LRESULT code;
};

class UiSizingHits : public UiSizing, public ::testing::WithParamInterface<HitCase> {};

TEST_P(UiSizingHits, EachPartOfTheFrameHasItsCode) {
  EXPECT_EQ(hit(100 + GetParam().x, 80 + GetParam().y), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    UiParts, UiSizingHits,
    ::testing::Values(HitCase{"Left", 1, 100, HTLEFT}, HitCase{"Right", 298, 100, HTRIGHT},
                      HitCase{"Top", 150, 0, HTTOP}, HitCase{"Bottom", 150, 199, HTBOTTOM},
                      HitCase{"TopLeftOnTop", 23, 2, HTTOPLEFT},
                      HitCase{"TopLeftOnLeft", 3, 23, HTTOPLEFT},
                      HitCase{"LeftBelowTheCorner", 3, 24, HTLEFT},
                      HitCase{"TopRight", 290, 1, HTTOPRIGHT},
                      HitCase{"TopRightOnRight", 297, 10, HTTOPRIGHT},
                      HitCase{"BottomLeft", 2, 190, HTBOTTOMLEFT},
                      HitCase{"BottomLeftOnBottom", 10, 197, HTBOTTOMLEFT},
                      HitCase{"BottomRight", 299, 199, HTBOTTOMRIGHT},
                      HitCase{"BottomRightOnBottom", 276, 196, HTBOTTOMRIGHT},
                      HitCase{"BottomBesideTheCorner", 275, 196, HTBOTTOM},
                      HitCase{"Caption", 150, 10, HTCAPTION},
                      HitCase{"SystemMenuBox", 10, 10, HTSYSMENU},
                      HitCase{"Client", 150, 100, HTCLIENT},
                      HitCase{"Outside", 300, 100, HTNOWHERE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiSizing, AFrameThatDoesNotSizeIsABorder) {
  HWND d = CreateWindow("Sized", "Dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU, 10, 300, 200, 100, 0,
                        0, 1, nullptr);
  ShowWindow(d, SW_SHOWNORMAL);
  pump();
  EXPECT_EQ(SendMessage(d, WM_NCHITTEST, 0, MAKELPARAM(11, 350)), HTBORDER);
  EXPECT_EQ(SendMessage(d, WM_NCHITTEST, 0, MAKELPARAM(10, 300)), HTBORDER);
  const Rect before = zorb::window_screen_rect(d);
  drag(11, 350, -5, 0);
  EXPECT_EQ(zorb::window_screen_rect(d), before) << "a border does not size";
}

struct DragCase {
  const char* name;
  int x, y;  // where the drag starts, window coordinates
  int dl, dt, dr, db;  // what the drag by (+30, +20) does to each edge
};

class UiSizingDrags : public UiSizing, public ::testing::WithParamInterface<DragCase> {};

TEST_P(UiSizingDrags, ADragMovesItsEdgesAndTheChildrenStay) {
  const DragCase& c = GetParam();
  const Rect before = zorb::window_screen_rect(win);
  const Rect client_before = zorb::client_screen_rect(win);
  const Rect child_before = child_in_client();
  drag(before.left + c.x, before.top + c.y, 30, 20);
  const Rect after = zorb::window_screen_rect(win);
  EXPECT_EQ(after.left - before.left, c.dl);
  EXPECT_EQ(after.top - before.top, c.dt);
  EXPECT_EQ(after.right - before.right, c.dr);
  EXPECT_EQ(after.bottom - before.bottom, c.db);
  // The client area takes the change; the children keep their places in it.
  const Rect client = zorb::client_screen_rect(win);
  EXPECT_EQ(client.width() - client_before.width(), c.dr - c.dl);
  EXPECT_EQ(client.height() - client_before.height(), c.db - c.dt);
  EXPECT_EQ(child_in_client(), child_before);
  // WM_SIZE with the final client size, WM_MOVE only where the origin moved.
  ASSERT_FALSE(told().empty());
  const Told last = told().back();
  EXPECT_EQ(last.msg, UINT(WM_SIZE));
  EXPECT_EQ(last.a, client.width());
  EXPECT_EQ(last.b, client.height());
  bool moved = false;
  for (const Told& t : told())
    if (t.msg == WM_MOVE) {
      moved = true;
      EXPECT_GE(t.a, client_before.left);
      EXPECT_GE(t.b, client_before.top);
    }
  EXPECT_EQ(moved, c.dl != 0 || c.dt != 0);
  if (moved) {
    const Told m = *std::find_if(told().rbegin(), told().rend(),
                                 [](const Told& t) { return t.msg == WM_MOVE; });
    EXPECT_EQ(m.a, client.left);
    EXPECT_EQ(m.b, client.top);
  }
  EXPECT_EQ(GetCapture(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    UiEdges, UiSizingDrags,
    ::testing::Values(DragCase{"Left", 1, 100, 30, 0, 0, 0}, DragCase{"Right", 298, 100, 0, 0, 30, 0},
                      DragCase{"Top", 150, 1, 0, 20, 0, 0}, DragCase{"Bottom", 150, 198, 0, 0, 0, 20},
                      DragCase{"TopLeft", 2, 2, 30, 20, 0, 0},
                      DragCase{"TopRight", 297, 2, 0, 20, 30, 0},
                      DragCase{"BottomLeft", 2, 197, 30, 0, 0, 20},
                      DragCase{"BottomRight", 297, 197, 0, 0, 30, 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiSizing, EscapeDuringADragPutsTheWindowBack) {
  for (bool by_caption : {false, true}) {
    const Rect before = zorb::window_screen_rect(win);
    const int x = by_caption ? before.left + 150 : before.right - 2, y = before.top + (by_caption ? 10 : 100);
    host.down(x, y);
    host.move(x + 40, y + 30);
    host.press(VK_ESCAPE);
    host.move(x + 50, y + 35);  // no longer followed
    host.up(x + 50, y + 35);
    run_for(clock, 50);
    EXPECT_EQ(zorb::window_screen_rect(win), before) << (by_caption ? "caption" : "frame");
    EXPECT_EQ(GetCapture(), 0);
  }
}

TEST_F(UiSizing, TheSystemsLimitsAndTheWindowsOwn) {
  const Rect before = zorb::window_screen_rect(win);
  // Dragged far in, the right edge stops at the smallest width.
  drag(before.right - 2, before.top + 100, -400, 0);
  EXPECT_EQ(zorb::window_screen_rect(win).width(), GetSystemMetrics(SM_CXMINTRACK));
  EXPECT_EQ(GetSystemMetrics(SM_CXMINTRACK), 102);
  // The defaults WM_GETMINMAXINFO brings: the screen and the frame.
  EXPECT_EQ(asked().ptMinTrackSize.x, 102);
  EXPECT_EQ(asked().ptMinTrackSize.y, zorb::kCaption + 2 * zorb::kFrame);
  EXPECT_EQ(asked().ptMaxTrackSize.x, 640 + 2 * zorb::kFrame);
  EXPECT_EQ(asked().ptMaxTrackSize.y, 480 + 2 * zorb::kFrame);
  EXPECT_EQ(asked().ptMaxSize.x, 640 + 2 * zorb::kFrame);
  EXPECT_EQ(asked().ptMaxPosition.x, -zorb::kFrame);
  EXPECT_EQ(asked().ptMaxPosition.y, -zorb::kFrame);
  // A window may ask for more room; the left edge dragged in stops there and
  // the right edge stays.
  min_track() = POINT{150, 120};
  const Rect now = zorb::window_screen_rect(win);
  drag(now.left + 1, now.top + 60, 400, 0);
  const Rect limited = zorb::window_screen_rect(win);
  EXPECT_EQ(limited.width(), 150);
  EXPECT_EQ(limited.right, now.right);
  drag(limited.left + 60, limited.bottom - 1, 0, -400);
  EXPECT_EQ(zorb::window_screen_rect(win).height(), 120);
  // Outside a WM_GETMINMAXINFO, its token stands for nothing.
  EXPECT_EQ(MessagePointer(0x5A000001), nullptr);
}

}  // namespace
