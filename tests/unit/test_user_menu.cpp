// Popup menus and the system menu, driven through real input: what opens
// the system menu and where, which of its items each style enables, the
// highlight under the mouse and the arrow keys, what choosing, Escape and a
// click outside do, Move and Size with the keys, and the program's own
// popup menus.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ui_fixture.h"
#include "zorb/user.h"

namespace {

using ui_test::px;
using zorb::Rect;

const COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kNavy = RGB(0, 0, 128),
               kGreyText = RGB(128, 128, 128);

// What the window under test was told.
std::vector<WPARAM>& syscommands() {
  static std::vector<WPARAM> v;
  return v;
}
std::vector<WPARAM>& commands() {
  static std::vector<WPARAM> v;
  return v;
}
std::vector<UINT>& client_presses() {
  static std::vector<UINT> v;
  return v;
}
// Whether WM_SYSCOMMAND goes on to DefWindowProc (it always does for the
// codes that open the system menu).
bool& pass_syscommands() {
  static bool b = true;
  return b;
}

LRESULT MenuTestProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_SYSCOMMAND: {
      const WPARAM code = w & 0xFFF0;
      if (code == SC_KEYMENU || code == SC_MOUSEMENU) return DefWindowProc(h, m, w, l);
      syscommands().push_back(code);
      return pass_syscommands() ? DefWindowProc(h, m, w, l) : 0;
    }
    case WM_COMMAND:
      commands().push_back(w);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      client_presses().push_back(m);
      return 0;
    default:
      return ui_test::ParentProc(h, m, w, l);
  }
}

constexpr DWORD kSetupStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;

class UiMenu : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    syscommands().clear();
    commands().clear();
    client_presses().clear();
    pass_syscommands() = true;
    WNDCLASS wc{};
    wc.lpfnWndProc = MenuTestProc;
    wc.hInstance = 1;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    wc.lpszClassName = "MenuTest";
    ASSERT_TRUE(RegisterClass(&wc));
  }
  HWND make_window(DWORD style = kSetupStyle, int x = 40, int y = 30, int w = 400, int h = 300) {
    HWND win = CreateWindow("MenuTest", "Menu test", style, x, y, w, h, 0, 0, 1, nullptr);
    ShowWindow(win, SW_SHOWNORMAL);
    pump();
    return win;
  }
  // The system-menu box on the screen.
  static Rect box_of(HWND h) {
    const Rect wr = zorb::window_screen_rect(h);
    return zorb::sysmenu_box(zorb::window_style(h), wr).offset(wr.left, wr.top);
  }
  void alt_space() {
    host.key(VK_MENU, true);
    host.key(VK_SPACE, true);
    host.key(VK_SPACE, false);
    host.key(VK_MENU, false);
  }
  // Runs until the queued input is used up (the menu takes it in its own
  // loop) and `ms` have passed, on the timer of a window of its own that no
  // test closes.
  void run(HWND, UINT ms = 100) {
    if (!IsWindow(clock)) clock = CreateWindow("UiParent", nullptr, WS_POPUP, 0, 0, 1, 1, 0, 0, 1, nullptr);
    run_for(clock, ms);
  }
  HWND clock = 0;
  // The menu window, while one is open: the top-level window that is none
  // of the test's.
  static HWND open_menu(HWND not_this) {
    for (HWND t : zorb::top_level_windows())
      if (t != not_this && zorb::window_class_name(t) == "#32768") return t;
    return 0;
  }
};

// ---------------------------------------------------------------------------
// What each style enables

struct StyleCase {
  const char* name;
  DWORD style;
  std::set<WPARAM> enabled;  // what the item mnemonics choose
};

class UiSystemMenuItems : public UiMenu, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(UiSystemMenuItems, GreyedItemsCannotBeChosen) {
  pass_syscommands() = false;  // record only: nothing moves, sizes or closes
  HWND w = make_window(GetParam().style);
  // Restore, Move, Size, Minimize, Maximize, Close, Switch To...
  for (int letter : {'R', 'M', 'S', 'N', 'X', 'C', 'W'}) {
    alt_space();
    host.press(letter);
    host.press(VK_ESCAPE);  // leaves the menu when the letter did not
  }
  run(w);
  ASSERT_TRUE(IsWindow(w));
  EXPECT_EQ(std::set<WPARAM>(syscommands().begin(), syscommands().end()), GetParam().enabled);
  EXPECT_EQ(syscommands().size(), GetParam().enabled.size());
  EXPECT_EQ(open_menu(w), 0);
}

INSTANTIATE_TEST_SUITE_P(
    UiStyles, UiSystemMenuItems,
    ::testing::Values(
        // The setup window: a sizing frame, no minimize or maximize box.
        // "Switch To..." is greyed in every one: there is no Task List.
        StyleCase{"ThickFrame", kSetupStyle, {SC_MOVE, SC_SIZE, SC_CLOSE}},
        StyleCase{"DialogFrame", WS_POPUP | WS_CAPTION | WS_SYSMENU, {SC_MOVE, SC_CLOSE}},
        StyleCase{"WithBoxes", kSetupStyle | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                  {SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE}},
        StyleCase{"MinimizeBoxOnly", kSetupStyle | WS_MINIMIZEBOX,
                  {SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_CLOSE}}),
    [](const auto& info) { return std::string(info.param.name); });

// Given a Task List, "Switch To..." is offered, and choosing it (or
// Ctrl+Esc) shows that list for the window; without one the item is greyed
// and neither the item nor Ctrl+Esc shows anything.
TEST_F(UiMenu, SwitchToShowsTheTaskListWhenThereIsOne) {
  static std::vector<HWND> shown;
  shown.clear();
  HWND w = make_window();
  alt_space();
  host.press('W');
  host.press(VK_ESCAPE);
  host.key(VK_CONTROL, true);
  host.press(VK_ESCAPE);
  host.key(VK_CONTROL, false);
  run(w);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(std::count(syscommands().begin(), syscommands().end(), WPARAM(SC_TASKLIST)), 1)
      << "only Ctrl+Esc asks";
  ASSERT_EQ(open_menu(w), 0);

  zorb::set_task_list([](HWND from) { shown.push_back(from); });
  syscommands().clear();
  alt_space();
  host.press('W');
  host.key(VK_CONTROL, true);
  host.press(VK_ESCAPE);
  host.key(VK_CONTROL, false);
  run(w);
  EXPECT_EQ(syscommands(), (std::vector<WPARAM>{SC_TASKLIST, SC_TASKLIST}));
  EXPECT_EQ(shown, (std::vector<HWND>{w, w}));
  EXPECT_EQ(open_menu(w), 0);
  zorb::set_task_list(nullptr);
}

TEST_F(UiMenu, AWindowWithoutASystemMenuOpensNone) {
  pass_syscommands() = false;
  HWND w = make_window(WS_POPUP | WS_CAPTION | WS_THICKFRAME);
  alt_space();
  host.press('C');
  run(w);
  EXPECT_TRUE(syscommands().empty());
  EXPECT_TRUE(IsWindow(w));
}

// ---------------------------------------------------------------------------
// Opening, the highlight, choosing and leaving

TEST_F(UiMenu, AClickOnTheBoxOpensTheMenuUnderIt) {
  HWND w = make_window();
  const Rect box = box_of(w);
  HWND seen = 0;
  Rect menu;
  host.click(box.left + 5, box.top + 5);
  host.on_idle = [&] {
    // Looked at once the menu waits for input.
    if (seen) return;
    seen = open_menu(w);
    menu = zorb::window_screen_rect(seen);
    shot("system_menu");
    host.press(VK_ESCAPE);
  };
  run(w);
  ASSERT_NE(seen, 0);
  EXPECT_EQ(menu.left, box.left);
  EXPECT_EQ(menu.top, box.bottom + 1) << "below the line under the caption";
  EXPECT_GT(menu.width(), 100);
  EXPECT_EQ(menu.height(), 2 + 7 * 18 + 2 * 8) << "seven items and two separators";
  EXPECT_FALSE(IsWindow(seen)) << "Escape closed it";
  EXPECT_TRUE(syscommands().empty());
  EXPECT_EQ(GetActiveWindow(), w) << "a menu is never the active window";
}

TEST_F(UiMenu, TheMenuIsDrawnWithItsTextsGreyedItemsAndTheHighlight) {
  HWND w = make_window();
  alt_space();
  host.press(VK_DOWN);  // from Restore to Move
  bool looked = false;
  host.on_idle = [&] {
    if (looked) return;
    looked = true;
    HWND m = open_menu(w);
    ASSERT_NE(m, 0);
    shot("system_menu_keys");
    const Rect r = zorb::window_screen_rect(m);
    // The black frame, white inside.
    EXPECT_EQ(at(r.left, r.top + 30), px(kBlack));
    EXPECT_EQ(at(r.right - 1, r.top + 30), px(kBlack));
    EXPECT_EQ(at(r.left + 3, r.top + 3), px(kWhite));
    // Restore (row 0) greyed: grey text on white; Move (row 1) lit: white
    // text on navy; Size (row 2) black text on white.
    const Rect row0{r.left + 1, r.top + 1, r.right - 1, r.top + 19};
    struct RowLook {
      Rect row;
      COLORREF bg, fg;
    };
    for (const RowLook& k : {RowLook{row0, kWhite, kGreyText},
                             RowLook{row0.offset(0, 18), kNavy, kWhite},
                             RowLook{row0.offset(0, 36), kWhite, kBlack}}) {
      // Every pixel lies between the two colours (the glyphs' edges blend).
      int strays = 0, text = 0;
      for (int y = k.row.top; y < k.row.bottom; ++y)
        for (int x = k.row.left; x < k.row.right; ++x) {
          const zorb::Pixel p = at(x, y);
          auto between = [](int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); };
          if (!between(zorb::pixel_r(p), GetRValue(k.bg), GetRValue(k.fg)) ||
              !between(zorb::pixel_g(p), GetGValue(k.bg), GetGValue(k.fg)) ||
              !between(zorb::pixel_b(p), GetBValue(k.bg), GetBValue(k.fg)))
            ++strays;
          if (p == px(k.fg)) ++text;
        }
      const int row = (k.row.top - r.top) / 18;
      EXPECT_EQ(strays, 0) << "row " << row;
      EXPECT_GT(text, 20) << "text in row " << row;
    }
    host.press(VK_ESCAPE);
  };
  run(w);
  EXPECT_TRUE(looked);
  EXPECT_TRUE(syscommands().empty());
}

TEST_F(UiMenu, ArrowKeysMoveTheHighlightAndEnterChooses) {
  pass_syscommands() = false;
  zorb::set_task_list([](HWND) {});  // so that the last item can be chosen
  HWND w = make_window();
  struct Walk {
    std::vector<int> keys;
    WPARAM chosen;  // 0: nothing (Enter on a greyed item does nothing)
  };
  const Walk walks[] = {
      {{VK_DOWN, VK_DOWN, VK_RETURN}, SC_SIZE},
      {{VK_UP, VK_RETURN}, SC_TASKLIST},  // round from the first to the last
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, SC_CLOSE},  // over a separator
      {{VK_END, VK_UP, VK_RETURN}, SC_CLOSE},
      {{VK_RETURN, VK_ESCAPE}, 0},  // Restore is greyed
  };
  for (const Walk& wk : walks) {
    syscommands().clear();
    alt_space();
    for (int k : wk.keys) host.press(k);
    run(w);
    ASSERT_EQ(open_menu(w), 0);
    if (wk.chosen)
      EXPECT_EQ(syscommands(), std::vector<WPARAM>{wk.chosen});
    else
      EXPECT_TRUE(syscommands().empty());
  }
}

TEST_F(UiMenu, TheHighlightFollowsTheMouseAndAReleaseChooses) {
  pass_syscommands() = false;
  HWND w = make_window();
  const Rect box = box_of(w);
  // Pressed on the box, dragged down to the fourth row (Minimize, greyed)
  // and then to the seventh item (Close, after a separator), let go there.
  const int x = box.left + 20, row_y = box.bottom + 2;
  host.down(box.left + 5, box.top + 5);
  host.move(x, row_y + 3 * 18 + 9);
  int lit_on_grey = -1;
  host.on_idle = [&] {
    if (lit_on_grey >= 0) return;
    lit_on_grey = at(box.left + 3, row_y + 3 * 18 + 9) == px(kNavy);
    host.move(x, row_y + 5 * 18 + 8 + 9);
    host.up(x, row_y + 5 * 18 + 8 + 9);
  };
  run(w);
  EXPECT_EQ(lit_on_grey, 1) << "a greyed item lights up too";
  EXPECT_EQ(syscommands(), std::vector<WPARAM>{SC_CLOSE});
  EXPECT_EQ(open_menu(w), 0);
}

TEST_F(UiMenu, AClickOpensItAndAClickOnAnItemChooses) {
  pass_syscommands() = false;
  HWND w = make_window();
  const Rect box = box_of(w);
  host.click(box.left + 5, box.top + 5);
  bool clicked = false;
  host.on_idle = [&] {
    if (clicked || !open_menu(w)) return;
    clicked = true;
    host.now += 1000;  // long after: no double click
    const Rect m = zorb::window_screen_rect(open_menu(w));
    host.click(m.left + 20, m.top + 1 + 18 + 9);  // Move
  };
  run(w);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(syscommands(), std::vector<WPARAM>{SC_MOVE});
  EXPECT_EQ(open_menu(w), 0);
}

TEST_F(UiMenu, EscapeOrAClickOutsideLeavesItAndTheClickIsSpent) {
  HWND w = make_window();
  const Rect c = zorb::client_screen_rect(w);
  alt_space();
  host.click(c.right - 20, c.bottom - 20);  // on the window's own client area
  alt_space();
  host.press(VK_ESCAPE);
  run(w);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_TRUE(syscommands().empty());
  EXPECT_TRUE(client_presses().empty()) << "the click that left the menu went nowhere else";
  EXPECT_EQ(open_menu(w), 0);
  // Afterwards clicks reach the window again.
  host.click(c.right - 20, c.bottom - 20);
  run(w);
  EXPECT_EQ(client_presses(), std::vector<UINT>{WM_LBUTTONDOWN});
}

TEST_F(UiMenu, CloseEndsInWmCloseAsTheDoubleClickDoes) {
  for (bool by_menu : {true, false}) {
    HWND w = make_window();
    const Rect box = box_of(w);
    if (by_menu) {
      alt_space();
      host.press('C');
    } else {
      host.click(box.left + 5, box.top + 5);
      host.click(box.left + 5, box.top + 5);
    }
    run(w);
    EXPECT_FALSE(IsWindow(w)) << (by_menu ? "menu" : "double click");
    EXPECT_EQ(syscommands(), std::vector<WPARAM>{SC_CLOSE});
    EXPECT_EQ(open_menu(0), 0) << "the menu went with it";
    syscommands().clear();
  }
}

TEST_F(UiMenu, AltF4AndCtrlEscGiveTheirCommands) {
  pass_syscommands() = false;
  HWND w = make_window();
  host.key(VK_MENU, true);
  host.press(VK_F4);
  host.key(VK_MENU, false);
  host.key(VK_CONTROL, true);
  host.press(VK_ESCAPE);
  host.key(VK_CONTROL, false);
  run(w);
  EXPECT_EQ(syscommands(), (std::vector<WPARAM>{SC_CLOSE, SC_TASKLIST}));
}

TEST_F(UiMenu, AMessageBoxMenuOnlyMovesAndCloses) {
  HWND w = make_window();
  std::vector<std::string> seen;
  int answer = -1;
  host.on_idle = [&] {
    if (host.idle_calls == 1) {
      alt_space();
      return;
    }
    if (!seen.empty()) return;
    for (HWND t : zorb::top_level_windows())
      if (zorb::window_class_name(t) == "#32768") seen.push_back(std::to_string(
          zorb::window_screen_rect(t).height()));
    host.press('C');  // Close: the box's Escape answer
  };
  answer = MessageBox(w, "Text", "Box", 1 /* OK and Cancel */);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::to_string(2 + 2 * 18)) << "Move and Close";
  EXPECT_EQ(answer, IDCANCEL);
}

// ---------------------------------------------------------------------------
// Move and Size from the menu, with the keys

struct KeyMove {
  const char* name;
  char item;  // 'M' or 'S'
  std::vector<int> keys;
  int dx, dy, dw, dh;  // what the window's rectangle gained
};

class UiMenuKeys : public UiMenu, public ::testing::WithParamInterface<KeyMove> {};

TEST_P(UiMenuKeys, ArrowKeysMoveOrSizeEnterKeepsEscapeGoesBack) {
  HWND w = make_window(kSetupStyle, 100, 80, 300, 200);
  const Rect before = zorb::window_screen_rect(w);
  const Rect client_before = zorb::client_screen_rect(w);
  alt_space();
  host.press(GetParam().item);
  for (int k : GetParam().keys) host.press(k);
  run(w);
  const Rect after = zorb::window_screen_rect(w);
  EXPECT_EQ(after.left - before.left, GetParam().dx);
  EXPECT_EQ(after.top - before.top, GetParam().dy);
  EXPECT_EQ(after.width() - before.width(), GetParam().dw);
  EXPECT_EQ(after.height() - before.height(), GetParam().dh);
  // The client area follows the frame.
  const Rect client = zorb::client_screen_rect(w);
  EXPECT_EQ(client.width() - client_before.width(), GetParam().dw);
  EXPECT_EQ(client.height() - client_before.height(), GetParam().dh);
  EXPECT_EQ(open_menu(w), 0);
}

INSTANTIATE_TEST_SUITE_P(
    UiKeys, UiMenuKeys,
    ::testing::Values(
        KeyMove{"MoveRightDown", 'M', {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}, 16, 8, 0, 0},
        KeyMove{"MoveLeftUp", 'M', {VK_LEFT, VK_UP, VK_UP, VK_RETURN}, -8, -16, 0, 0},
        KeyMove{"MoveEscaped", 'M', {VK_RIGHT, VK_DOWN, VK_ESCAPE}, 0, 0, 0, 0},
        // The first arrow of a direction picks the edge; the next ones move it.
        KeyMove{"SizeRightEdge", 'S', {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_RETURN}, 0, 0, 16, 0},
        KeyMove{"SizeLeftEdge", 'S', {VK_LEFT, VK_LEFT, VK_RETURN}, -8, 0, 8, 0},
        KeyMove{"SizeTopLeftCorner", 'S', {VK_UP, VK_LEFT, VK_UP, VK_LEFT, VK_RETURN}, -8, -8, 8,
                8},
        KeyMove{"SizeBottomShrinks", 'S', {VK_DOWN, VK_UP, VK_UP, VK_RETURN}, 0, 0, 0, -16},
        KeyMove{"SizeEscaped", 'S', {VK_RIGHT, VK_RIGHT, VK_ESCAPE}, 0, 0, 0, 0},
        // No smaller than the smallest size sizing gives.
        KeyMove{"SizeStopsAtTheMinimum", 'S',
                {VK_RIGHT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT,
                 VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT,
                 VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT,
                 VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_RETURN},
                0, 0, 102 - 300, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The program's own popup menus

TEST_F(UiMenu, TrackPopupMenuPostsTheChosenCommand) {
  HWND w = make_window();
  HMENU m = CreatePopupMenu();
  ASSERT_NE(m, 0);
  ASSERT_TRUE(AppendMenu(m, MF_STRING, 101, "&First"));
  ASSERT_TRUE(AppendMenu(m, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenu(m, MF_STRING | MF_GRAYED, 102, "&Second"));
  ASSERT_TRUE(AppendMenu(m, MF_STRING, 103, "&Third\tCtrl+T"));
  EXPECT_EQ(EnableMenuItem(m, 102, MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(m, 102, MF_GRAYED), 0);
  EXPECT_EQ(EnableMenuItem(m, 999, MF_GRAYED), -1);
  struct Pick {
    std::vector<int> keys;
    std::vector<WPARAM> posted;
  };
  for (const Pick& p : {Pick{{'T'}, {103}}, Pick{{'S', VK_ESCAPE}, {}},
                        Pick{{VK_DOWN, VK_RETURN}, {101}}}) {
    commands().clear();
    host.on_idle = [&] {
      if (host.idle_calls == 1)
        for (int k : p.keys) host.press(k);
    };
    host.idle_calls = 0;
    EXPECT_TRUE(TrackPopupMenu(m, TPM_LEFTALIGN, 100, 100, 0, w, nullptr));
    EXPECT_TRUE(commands().empty()) << "posted, not sent";
    pump();
    EXPECT_EQ(commands(), p.posted);
  }
  // Opened from a press: the release of that button outside the menu leaves
  // it open.
  commands().clear();
  host.on_idle = nullptr;
  host.up(300, 300);
  host.press('T');
  EXPECT_TRUE(TrackPopupMenu(m, TPM_LEFTALIGN, 100, 100, 0, w, nullptr));
  pump();
  EXPECT_EQ(commands(), std::vector<WPARAM>{103});
  // A click on an item, at the place asked for.
  commands().clear();
  host.on_idle = nullptr;
  host.click(100 + 20, 100 + 1 + 18 + 8 + 18 + 9);  // Third
  EXPECT_TRUE(TrackPopupMenu(m, TPM_LEFTALIGN, 100, 100, 0, w, nullptr));
  pump();
  EXPECT_EQ(commands(), std::vector<WPARAM>{103});
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(DestroyMenu(m));
  EXPECT_FALSE(TrackPopupMenu(m, 0, 0, 0, 0, w, nullptr));
  EXPECT_FALSE(AppendMenu(m, MF_STRING, 1, "x"));
}

TEST_F(UiMenu, AMenuStaysOnTheScreen) {
  HWND w = make_window();
  HMENU m = CreatePopupMenu();
  AppendMenu(m, MF_STRING, 1, "An item with a long text");
  Rect r;
  host.on_idle = [&] {
    if (host.idle_calls != 1) return;
    for (HWND t : zorb::top_level_windows())
      if (zorb::window_class_name(t) == "#32768") r = zorb::window_screen_rect(t);
    host.press(VK_ESCAPE);
  };
  TrackPopupMenu(m, 0, 630, 470, 0, w, nullptr);
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 480);
  DestroyMenu(m);
}

}  // namespace
