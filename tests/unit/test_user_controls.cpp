// The system controls driven through real input: push buttons, check boxes,
// option buttons, group boxes and static texts, what they draw and tell
// their parent, and what all the controls leave behind.
#include <string>
#include <vector>

#include "ui_fixture.h"

namespace {

using ui_test::Note;
using ui_test::notes;
using ui_test::px;
using zorb::Rect;

// Shared fixture: each test gets a fresh parent window, puts controls in it, feeds mouse or key
// input through `host`, and lets `run_for` or `pump` work that input off. Only then does it read
// the results, from the parent's recorded notes, the controls' state messages or the pixels on the
// screen. Checking before the run would look at a state the input has not reached.
class UiButton : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    parent = make_parent();
  }
  // A screen point at (x, y) in the window's client area.
  static POINT in(HWND h, int x, int y) {
    // The offsets may be negative or larger than the client area, which is how the drag cases aim
    // beside a button. The casts are needed because braces refuse to narrow int to short.
    const Rect c = zorb::client_screen_rect(h);
    return {short(c.left + x), short(c.top + y)};
  }
  // A negative x or y stands for the middle on that axis, so a 70 by 25 button is hit at (35, 12).
  // For the same reason this helper cannot click left of or above a window. It returns after 50 ms
  // of running, when the notes can be read.
  void click(HWND h, int x = -1, int y = -1) {
    const Rect c = zorb::client_screen_rect(h);
    POINT p = in(h, x < 0 ? c.width() / 2 : x, y < 0 ? c.height() / 2 : y);
    host.click(p.x, p.y);
    run_for(parent, 50);
  }
  int check(HWND h) { return int(SendMessage(h, BM_GETCHECK, 0, 0)); }

  HWND parent = 0;
};

TEST_F(UiButton, AClickSendsOneCommandWithTheWin16Packing) {
  HWND b = make_child("Button", "Ok", BS_PUSHBUTTON, 5, 350 - 300, 70, 25, parent, 1001);
  click(b);
  const auto cmds = notes_of(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].wp, 1001);
  // The control's handle travels in the low word of lParam and the notification code in the high
  // word, with the id alone in wParam.
  EXPECT_EQ(LOWORD(cmds[0].lp), b);
  EXPECT_EQ(HIWORD(cmds[0].lp), BN_CLICKED);
  // The press captures the mouse, so a capture left here would keep sending later input to the
  // button. The focus, in contrast, stays where the click put it.
  EXPECT_EQ(GetCapture(), 0);
  EXPECT_EQ(GetFocus(), b);
}

// One drag and the number of WM_COMMAND notes it must cause. The points assume the 100 by 40
// button made in the test: (150, 20) is 50 pixels past its right edge, (50, 60) is 20 below it.
struct Path {
  const char* name;
  std::vector<std::pair<char, POINT>> steps;  // 'd' down, 'm' move, 'u' up; button-relative
  size_t commands;
};

class UiButtonPaths : public UiButton, public ::testing::WithParamInterface<Path> {};

// Both ends of the drag count. OutAndBackIn presses at (50, 20), leaves to (50, 60) and lets go at
// (60, 30), which is inside again, so one command arrives. PressedElsewhere ends over the button
// too but began at x = -20, on the parent, so none does.
TEST_P(UiButtonPaths, OnlyAReleaseOverTheButtonClicks) {
  HWND b = make_child("Button", "More", BS_PUSHBUTTON, 100, 100, 100, 40, parent, 1006);
  for (auto [kind, p] : GetParam().steps) {
    POINT s = in(b, p.x, p.y);
    if (kind == 'd') host.down(s.x, s.y);
    if (kind == 'm') host.move(s.x, s.y);
    if (kind == 'u') host.up(s.x, s.y);
  }
  run_for(parent, 50);
  EXPECT_EQ(notes_of(WM_COMMAND).size(), GetParam().commands);
  // Bit 4 of the button state means pushed in. It has to be clear after a release outside as well,
  // where no command shows that the drag ended.
  EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0) & 4, 0) << "left pushed in";
}

INSTANTIATE_TEST_SUITE_P(
    UiDrags, UiButtonPaths,
    ::testing::Values(
        Path{"InAndOut", {{'d', {50, 20}}, {'u', {50, 20}}}, 1},
        Path{"ReleasedOutside", {{'d', {50, 20}}, {'m', {150, 20}}, {'u', {150, 20}}}, 0},
        Path{"OutAndBackIn",
             {{'d', {50, 20}}, {'m', {50, 60}}, {'m', {60, 30}}, {'u', {60, 30}}},
             1},
        Path{"PressedElsewhere", {{'d', {-20, 20}}, {'m', {50, 20}}, {'u', {50, 20}}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiButton, WhilePressedItLooksPushedIn) {
  HWND b = make_child("Button", "More", BS_PUSHBUTTON, 100, 100, 100, 40, parent, 1006);
  pump();
  const Rect c = zorb::client_screen_rect(b);
  // Raised: a white edge at the top left of the face, grey face, black
  // outline, corner pixel left to the parent.
  EXPECT_EQ(at(c.left + 1, c.top + 1), px(RGB(255, 255, 255)));
  // Sampled 10 pixels above the middle to keep clear of the label, which would give text colour
  // instead of the face.
  EXPECT_EQ(at(c.left + 50, c.top + 20 - 10), px(RGB(192, 192, 192)));
  EXPECT_EQ(at(c.left + 50, c.top), px(RGB(0, 0, 0)));
  EXPECT_EQ(at(c.left, c.top), px(RGB(255, 255, 255)));
  POINT p = in(b, 50, 20);
  host.down(p.x, p.y);
  run_for(parent, 10);
  EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0) & 4, 4);
  // The same pixel that was white when raised is now the dark shadow, and it must turn white again
  // after the release.
  EXPECT_EQ(at(c.left + 1, c.top + 1), px(RGB(128, 128, 128)));
  host.up(p.x, p.y);
  run_for(parent, 10);
  EXPECT_EQ(at(c.left + 1, c.top + 1), px(RGB(255, 255, 255)));
}

TEST_F(UiButton, TheSpaceBarClicksTheFocusedButton) {
  HWND b = make_child("Button", "Cancel", BS_PUSHBUTTON, 80, 50, 70, 25, parent, 1002);
  // Key input goes to the window with the focus, so without this the space bar would not reach the
  // button.
  SetFocus(b);
  host.key(VK_SPACE, true);
  run_for(parent, 10);
  EXPECT_TRUE(notes_of(WM_COMMAND).empty()) << "the press alone does not click";
  // The mask joins 4 (pushed) and 8 (focused), so the check fails if either bit is missing.
  EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0) & 0xC, 0xC);  // pushed and focused
  host.key(VK_SPACE, false);
  run_for(parent, 10);
  ASSERT_EQ(notes_of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(notes_of(WM_COMMAND)[0].wp, 1002);
  // Other keys do nothing.
  host.press(VK_RETURN);
  host.press('A');
  run_for(parent, 10);
  EXPECT_EQ(notes_of(WM_COMMAND).size(), 1u);
}

// A button style with the check value expected after one click and after two. AutoCheckBox flips,
// 1 then 0, while AutoRadioButton stays at 1, since clicking a marked option does not unmark it.
struct Toggle {
  const char* name;
  DWORD style;
  int after_first, after_second;
};

class UiButtonToggle : public UiButton, public ::testing::WithParamInterface<Toggle> {};

TEST_P(UiButtonToggle, ClicksMarkOnlyTheAutomaticStyles) {
  HWND b = make_child("Button", "Fluffy", GetParam().style, 20, 20, 150, 20, parent, 1010);
  click(b);
  EXPECT_EQ(check(b), GetParam().after_first);
  click(b);
  EXPECT_EQ(check(b), GetParam().after_second);
  // Every style tells its parent of each click.
  EXPECT_EQ(notes_of(WM_COMMAND).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(UiStyles, UiButtonToggle,
                         ::testing::Values(Toggle{"AutoCheckBox", BS_AUTOCHECKBOX, 1, 0},
                                           Toggle{"CheckBox", BS_CHECKBOX, 0, 0},
                                           Toggle{"RadioButton", BS_RADIOBUTTON, 0, 0},
                                           Toggle{"AutoRadioButton", BS_AUTORADIOBUTTON, 1, 1},
                                           Toggle{"PushButton", BS_PUSHBUTTON, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiButton, AnAutomaticOptionButtonClearsItsGroup) {
  HWND a = make_child("Button", "Still", BS_AUTORADIOBUTTON, 20, 20, 100, 20, parent, 1);
  HWND b = make_child("Button", "Floating", BS_AUTORADIOBUTTON, 20, 45, 100, 20, parent, 2);
  HWND c = make_child("Button", "Expanding", BS_AUTORADIOBUTTON, 20, 70, 100, 20, parent, 3);
  // A non-automatic option button in the same parent, marked by message. It must keep its mark
  // through both clicks, which shows that the clearing touches just the automatic ones.
  HWND manual = make_child("Button", "Other", BS_RADIOBUTTON, 20, 95, 100, 20, parent, 4);
  SendMessage(manual, BM_SETCHECK, 1, 0);
  click(b);
  EXPECT_EQ((std::vector<int>{check(a), check(b), check(c), check(manual)}),
            (std::vector<int>{0, 1, 0, 1}));
  click(c);
  EXPECT_EQ((std::vector<int>{check(a), check(b), check(c), check(manual)}),
            (std::vector<int>{0, 0, 1, 1}));
}

TEST_F(UiButton, CheckAndStateMessages) {
  HWND push = make_child("Button", "Ok", BS_PUSHBUTTON, 5, 5, 70, 25, parent, 1);
  HWND box = make_child("Button", "Sushi", BS_CHECKBOX, 5, 40, 150, 20, parent, 2);
  SendMessage(push, BM_SETCHECK, 1, 0);
  EXPECT_EQ(check(push), 0) << "a push button has no mark";
  SendMessage(box, BM_SETCHECK, 1, 0);
  EXPECT_EQ(check(box), 1);
  // BM_GETSTATE adds up the check mark (1), pushed (4) and focus (8). Below, the box reads 5 while
  // set as pushed, then 9 once that is taken back and it has the focus.
  EXPECT_EQ(SendMessage(box, BM_GETSTATE, 0, 0), 1);
  SendMessage(box, BM_SETSTATE, 1, 0);
  EXPECT_EQ(SendMessage(box, BM_GETSTATE, 0, 0), 1 | 4);
  SendMessage(box, BM_SETSTATE, 0, 0);
  SetFocus(box);
  EXPECT_EQ(SendMessage(box, BM_GETSTATE, 0, 0), 1 | 8);
  SendMessage(box, BM_SETCHECK, 0, 0);
  EXPECT_EQ(check(box), 0);
  EXPECT_TRUE(notes_of(WM_COMMAND).empty()) << "messages are not clicks";
}

TEST_F(UiButton, TheMarkShowsInTheBox) {
  HWND box = make_child("Button", "Fluffy", BS_AUTOCHECKBOX, 10, 10, 150, 20, parent, 1010);
  HWND radio = make_child("Button", "Select", BS_RADIOBUTTON, 10, 40, 100, 20, parent, 1007);
  pump();
  const Rect cb = zorb::client_screen_rect(box);
  const Rect cr = zorb::client_screen_rect(radio);
  // These areas lie inside the outlines of the box and the circle, so an unmarked control shows
  // pure white there and whatever ink appears is the mark.
  const Rect box_inside = Rect::xywh(cb.left + 2, cb.top + 6, 8, 8);
  const Rect radio_inside = Rect::xywh(cr.left + 3, cr.top + 7, 6, 6);
  const zorb::Pixel white = px(RGB(255, 255, 255));
  // `ink` counts the pixels that differ from the colour it is given, so 0 means the area is
  // entirely that colour.
  EXPECT_EQ(ink(box_inside, white).count, 0);
  EXPECT_EQ(ink(radio_inside, white).count, 0);
  SendMessage(box, BM_SETCHECK, 1, 0);
  SendMessage(radio, BM_SETCHECK, 1, 0);
  EXPECT_GT(ink(box_inside, white).count, 8);
  EXPECT_GT(ink(radio_inside, white).count, 8);
  // The label stands right of the box.
  EXPECT_GT(ink(Rect{cb.left + 16, cb.top, cb.right, cb.bottom}, white).count, 20);
}

TEST_F(UiButton, AGroupBoxDrawsOnlyItsFrameAndCaption) {
  HWND g = make_child("Button", "Options", BS_GROUPBOX, 5, 10, 150, 120, parent, 0);
  pump();
  const Rect c = zorb::client_screen_rect(g);
  const zorb::Pixel sentinel = zorb::make_pixel(1, 2, 3);
  // Leaves out the frame at the sides and bottom and 18 pixels at the top for the caption.
  const Rect inside{c.left + 2, c.top + 18, c.right - 2, c.bottom - 2};
  // A colour the control does not draw with, put straight on the screen. The forced repaint with
  // erasing that follows would replace it if the group box filled its inside.
  zorb::screen().fill(inside, sentinel);
  InvalidateRect(g, nullptr, TRUE);
  UpdateWindow(g);
  EXPECT_EQ(ink(inside, sentinel).count, 0) << "the inside was painted over";
  EXPECT_EQ(at(c.left, c.top + 60), px(RGB(0, 0, 0)));
  EXPECT_EQ(at(c.right - 1, c.top + 60), px(RGB(0, 0, 0)));
  EXPECT_EQ(at(c.left + 70, c.bottom - 1), px(RGB(0, 0, 0)));
  // The caption interrupts the top line.
  EXPECT_GT(ink(Rect{c.left + 8, c.top, c.left + 60, c.top + 16}, px(RGB(255, 255, 255))).count,
            30);
  // It takes no clicks.
  click(g, 70, 60);
  EXPECT_TRUE(notes_of(WM_COMMAND).empty());
}

TEST_F(UiButton, ADisabledButtonIsGreyAndDeaf) {
  HWND b = make_child("Button", "About", BS_PUSHBUTTON, 5, 20, 70, 25, parent, 1003);
  EnableWindow(b, FALSE);
  pump();
  const Rect c = zorb::client_screen_rect(b);
  int grey = 0, black = 0;
  // The margin of 4 skips the black outline and the shaded edges, leaving the face and the label.
  // Shadow grey found here is therefore label text, and a single black pixel would mean the label
  // was drawn as enabled.
  for (int y = c.top + 4; y < c.bottom - 4; ++y)
    for (int x = c.left + 4; x < c.right - 4; ++x) {
      grey += at(x, y) == px(RGB(128, 128, 128));
      black += at(x, y) == px(RGB(0, 0, 0));
    }
  EXPECT_GT(grey, 20);
  EXPECT_EQ(black, 0);
  click(b);
  EXPECT_TRUE(notes_of(WM_COMMAND).empty());
}

TEST_F(UiButton, AButtonDestroyedByItsCommandIsNoTrouble) {
  // The setup window's "Ok" destroys the window while the button reports.
  HWND b = make_child("Button", "Ok", BS_PUSHBUTTON, 5, 20, 70, 25, parent, 1001);
  // Destroys its window from within WM_COMMAND, so the button that sent the message no longer
  // exists when its own call returns.
  struct Killer {
    static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
      if (m == WM_COMMAND) {
        DestroyWindow(h);
        return 0;
      }
      return DefWindowProc(h, m, w, l);
    }
  };
  WNDCLASS wc{};
  wc.lpfnWndProc = Killer::Proc;
  wc.hInstance = 1;
  wc.lpszClassName = "Killer";
  ASSERT_TRUE(RegisterClass(&wc));
  HWND k = CreateWindow("Killer", "k", WS_POPUP | WS_VISIBLE, 300, 300, 200, 100, 0, 0, 1, nullptr);
  HWND kb = make_child("Button", "Ok", BS_PUSHBUTTON, 10, 10, 70, 25, k, 1001);
  pump();
  POINT p = centre(kb);
  host.click(p.x, p.y);
  // Runs on `parent`, not on `k`, because `k` is destroyed during this run.
  run_for(parent, 20);
  EXPECT_FALSE(IsWindow(k));
  EXPECT_FALSE(IsWindow(kb));
  EXPECT_EQ(GetCapture(), 0);
  // The button in the other window is a bystander and must survive.
  EXPECT_TRUE(IsWindow(b));
}

// ---------------------------------------------------------------------------
// Static texts

struct Align {
  DWORD style;
  int expect;  // -1 ink at the left, 0 centred, 1 at the right
};

class UiStatic : public ui_test::UiTest, public ::testing::WithParamInterface<Align> {};

TEST_P(UiStatic, TextStandsWhereItsStyleSays) {
  HWND p = make_parent();
  // Junk where the control will be: it must cover it with the window colour.
  pump();
  HWND s = make_child("STATIC", "Version A.04", GetParam().style, 10, 25, 280, 20, p, 1001);
  const Rect c = zorb::client_screen_rect(s);
  // The junk goes on after the control is created, and the invalidation with erasing then makes
  // the control paint over it.
  zorb::screen().fill(c, zorb::make_pixel(200, 9, 90));
  InvalidateRect(s, nullptr, TRUE);
  pump();
  const Ink k = ink(c, px(RGB(255, 255, 255)));
  // Stops the test when hardly any text was drawn, as the bounds used below would then mean
  // nothing.
  ASSERT_GT(k.count, 30);
  // Counting against the junk colour turns the test round: every pixel must differ from it, so the
  // count has to equal the full area.
  EXPECT_EQ(ink(c, zorb::make_pixel(200, 9, 90)).count, c.width() * c.height()) << "junk left";
  // The blank space on each side of the text. Centred text may be off by up to 3 pixels, which
  // allows for rounding and for the uneven edges of the letters.
  const int left_gap = k.bounds.left - c.left, right_gap = c.right - k.bounds.right;
  switch (GetParam().expect) {
    case -1: EXPECT_LE(left_gap, 2); break;
    case 1: EXPECT_LE(right_gap, 2); break;
    default: EXPECT_LE(std::abs(left_gap - right_gap), 3); break;
  }
}

INSTANTIATE_TEST_SUITE_P(UiAlign, UiStatic,
                         ::testing::Values(Align{SS_LEFT, -1}, Align{SS_CENTER, 0},
                                           Align{SS_RIGHT, 1}));

TEST_F(UiButton, AStaticTextBreaksLongLines) {
  // The text is too wide for 100 pixels, and the height of 40 leaves room for a second line. Ink
  // taller than 16 pixels shows that it was used.
  HWND s = make_child("STATIC", "would not be have been possible.", SS_CENTER, 10, 10, 100, 40,
                      parent, 1001);
  pump();
  const Rect c = zorb::client_screen_rect(s);
  const Ink k = ink(c, px(RGB(255, 255, 255)));
  EXPECT_GT(k.bounds.height(), 16) << "one line only";
}

// ---------------------------------------------------------------------------
// Everything together leaves nothing behind.

TEST_F(UiButton, NothingIsLeftOverAfterUse) {
  // Taken while the fixture's parent already exists, so that window counts on both sides and only
  // what this test makes can cause a difference.
  const zorb::ObjectCounts before = zorb::object_counts();
  HWND w = make_parent(100, 100, 300, 200);
  HWND b = make_child("Button", "Ok", BS_PUSHBUTTON, 5, 5, 70, 25, w, 1);
  make_child("Button", "Fluffy", BS_AUTOCHECKBOX, 5, 40, 150, 20, w, 2);
  make_child("Button", "Cat Show", BS_GROUPBOX, 160, 10, 100, 100, w, 0);
  make_child("STATIC", "Thanks", SS_CENTER, 5, 70, 150, 20, w, 3);
  HWND s = make_child("SCROLLBAR", "", SBS_HORZ, 5, 100, 120, 20, w, 4);
  SetScrollRange(s, SB_CTL, 1, 50, TRUE);
  pump();
  click(b);
  POINT p = centre(s);
  // Pressed and deliberately not released: the scroll bar is destroyed while it holds the mouse
  // and its timer runs, so both have to be given up by the destruction itself.
  host.down(p.x, p.y);
  run_for(parent, 600);  // with the repeat timer running
  DestroyWindow(w);
  pump();
  const zorb::ObjectCounts after = zorb::object_counts();
  EXPECT_EQ(after.windows, before.windows);
  // Compared with 0 and not with the earlier count, since no device context may stay open between
  // messages.
  EXPECT_EQ(after.dcs, 0);
  EXPECT_EQ(after.gdi_objects, before.gdi_objects);
  EXPECT_EQ(GetCapture(), 0);
}

}  // namespace
