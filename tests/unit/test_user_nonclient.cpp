// Window frames: sizing and dialog frames, the caption in its active and
// inactive colours with its centred title, the system-menu box, and which
// part of a window a point falls on.
#include <string>

#include "zorb/user.h"
#include "ui_fixture.h"

namespace {

using ui_test::px;
using zorb::NcHit;
using zorb::Rect;

// Opens windows on the test screen, pumps their messages and compares single pixels with the
// expected frame colours, then asks nonclient_hit which part of a window a point belongs to.
// Points are written relative to the window's top left corner and shifted to the screen by win_at
// or in the test itself. Both halves rest on one geometry for a captioned sizing window: a frame 4
// pixels wide, 19 caption rows and a black line at row 23, so the client area starts at (4, 24). A
// window must be pumped before its pixels are read, since painting happens through messages.
const COLORREF kBlack = RGB(0, 0, 0), kGrey = RGB(192, 192, 192), kBlue = RGB(0, 0, 128),
               kWhite = RGB(255, 255, 255);

class UiFrame : public ui_test::UiTest {
 protected:
  // A pixel of a window, in window coordinates.
  static zorb::Pixel win_at(HWND h, int x, int y) {
    // The rectangle is fetched on each call, so offsets stay right wherever the window stands. The
    // pixel is looked up by screen position, so the window under test must not be covered there.
    const Rect r = zorb::window_screen_rect(h);
    return at(r.left + x, r.top + y);
  }
};

TEST_F(UiFrame, AnActiveSizingFrameWithCaption) {
  HWND w = make_parent(70, 30, 500, 420);
  pump();
  // The caption's colour depends on activation, so the blue checks below mean something only if
  // this holds.
  ASSERT_EQ(GetActiveWindow(), w);
  // Black outline, grey frame, black inner line.
  EXPECT_EQ(win_at(w, 0, 200), px(kBlack));
  EXPECT_EQ(win_at(w, 1, 200), px(kGrey));
  EXPECT_EQ(win_at(w, 2, 200), px(kGrey));
  EXPECT_EQ(win_at(w, 3, 200), px(kBlack));
  // The window is 500 by 420, which makes column 499 and row 419 the last ones inside it.
  EXPECT_EQ(win_at(w, 499, 200), px(kBlack));
  EXPECT_EQ(win_at(w, 250, 419), px(kBlack));
  // A dark blue caption with a black line under it, ...
  EXPECT_EQ(win_at(w, 480, 10), px(kBlue));
  // 4 frame rows and 19 caption rows put the line at row 23, just above the first client row, 24.
  EXPECT_EQ(win_at(w, 250, 4 + 19), px(kBlack));
  // ... the grey system-menu box at its left, ...
  EXPECT_EQ(win_at(w, 5, 5), px(kGrey));
  // The same sum across: the box fills columns 4 to 22 and its dividing line is column 23.
  EXPECT_EQ(win_at(w, 4 + 19, 10), px(kBlack));
  // ... and the white title in the middle of what is left of it.
  const Rect r = zorb::window_screen_rect(w);
  // Starts right of the box's line and stops before the right frame, leaving out the line under
  // the caption. For this window that is x 94 to 566, so the centre is 330.
  const Rect title_area{r.left + 24, r.top + 4, r.right - 4, r.top + 23};
  const auto k = ink(title_area, px(kBlue));
  // An assertion, because the bounds used next say nothing about centring if hardly any title
  // pixels were found.
  ASSERT_GT(k.count, 30);
  const int centre = (title_area.left + title_area.right) / 2;
  EXPECT_LE(std::abs((k.bounds.left + k.bounds.right) / 2 - centre), 2);
  const int area = title_area.width() * title_area.height();
  // ink counts the pixels that differ from the given colour, so the area less that count is the
  // number of white ones.
  EXPECT_GT(area - ink(title_area, px(kWhite)).count, 10) << "no white in the title";
  // The client area is untouched by the frame.
  EXPECT_EQ(win_at(w, 4, 24), px(kWhite));
}

TEST_F(UiFrame, TheCaptionTurnsWhiteWhenAnotherWindowIsActive) {
  HWND a = make_parent(10, 10, 300, 200, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                       "First");
  pump();
  // Column 290 of 300 is still caption, near its right end and clear of the short centred title.
  EXPECT_EQ(win_at(a, 290, 10), px(kBlue));
  // Placed so that it does not overlap the first window, which spans (10, 10) to (310, 210); both
  // captions can then be read from the screen at once.
  HWND b = make_parent(330, 250, 300, 200);
  pump();
  ASSERT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(win_at(a, 290, 10), px(kWhite));
  EXPECT_EQ(win_at(b, 290, 10), px(kBlue));
  // The inactive title is black.
  const Rect r = zorb::window_screen_rect(a);
  // The caption behind the title is white now, so ink is measured against white instead of blue.
  const auto k = ink(Rect{r.left + 24, r.top + 4, r.right - 4, r.top + 23}, px(kWhite));
  EXPECT_GT(k.count, 20);
  // Nothing activates the first window by hand: destroying the active one has to pass activation
  // back, and the pump lets the caption be repainted.
  DestroyWindow(b);
  pump();
  EXPECT_EQ(win_at(a, 290, 10), px(kBlue)) << "active again once the other is gone";
}

TEST_F(UiFrame, ADialogFrameAndABorder) {
  HWND d = make_parent(50, 50, 200, 100, WS_POPUP | WS_CAPTION | WS_DLGFRAME, "Dialog");
  HWND c = make_child("STATIC", "", WS_BORDER, 10, 10, 50, 30, d, 1);
  pump();
  EXPECT_EQ(win_at(d, 0, 50), px(kBlack));
  // A dialog frame carries the caption's blue between its two black lines, where a sizing frame is
  // grey.
  EXPECT_EQ(win_at(d, 1, 50), px(kBlue));
  EXPECT_EQ(win_at(d, 3, 50), px(kBlack));
  // With WS_SYSMENU this point would lie in the grey box; without the style the caption runs on to
  // the frame.
  EXPECT_EQ(win_at(d, 10, 10), px(kBlue)) << "no system-menu box without WS_SYSMENU";
  EXPECT_EQ(win_at(c, 0, 0), px(kBlack));
  // The border is one pixel wide: in a 50 by 30 child, (49, 29) is the last corner and (1, 1) is
  // already inside.
  EXPECT_EQ(win_at(c, 49, 29), px(kBlack));
  EXPECT_EQ(win_at(c, 1, 1), px(kWhite));
}

TEST_F(UiFrame, APlainPopupHasNoFrame) {
  HWND p = make_parent(0, 0, 640, 480, WS_POPUP, nullptr);
  pump();
  EXPECT_EQ(win_at(p, 0, 0), px(kWhite));
  EXPECT_EQ(zorb::client_screen_rect(p), zorb::window_screen_rect(p));
}

// One point and the part it must be reported as; the points may lie outside the window.
struct HitCase {
  int x, y;  // window coordinates
  NcHit want;
};

class UiFrameHits : public UiFrame, public ::testing::WithParamInterface<HitCase> {};

TEST_P(UiFrameHits, PointsFallOnTheirPart) {
  HWND w = make_parent(100, 100, 300, 200);
  const Rect r = zorb::window_screen_rect(w);
  // nonclient_hit takes screen coordinates. With the window at (100, 100), the case (24, 10) asks
  // about (124, 110).
  EXPECT_EQ(zorb::nonclient_hit(w, r.left + GetParam().x, r.top + GetParam().y), GetParam().want);
}

// The cases sit in pairs on either side of a boundary. Column 23, the box's dividing line, still
// counts as the box and 24 as caption; row 23, the line under the caption, counts as caption and
// 24 as client. In a window 300 wide, 299 is frame and 300 is outside.
INSTANTIATE_TEST_SUITE_P(UiParts, UiFrameHits,
                         ::testing::Values(HitCase{-1, 50, NcHit::Nowhere},
                                           HitCase{0, 50, NcHit::Frame},
                                           HitCase{3, 50, NcHit::Frame},
                                           HitCase{10, 10, NcHit::SysMenu},
                                           HitCase{23, 10, NcHit::SysMenu},
                                           HitCase{24, 10, NcHit::Caption},
                                           HitCase{150, 23, NcHit::Caption},
                                           HitCase{150, 24, NcHit::Client},
                                           HitCase{295, 195, NcHit::Client},
                                           HitCase{299, 199, NcHit::Frame},
                                           HitCase{300, 100, NcHit::Nowhere}));

// The setup window's kind of layout, every control on it, for the eye.
TEST_F(UiFrame, AWindowWithEveryControl) {
  HWND w = make_parent(70, 30, 500, 420, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                       "Zorb Screen Saver");
  make_child("Button", "Thanks", BS_PUSHBUTTON, 80, 320, 70, 25, w, 1004);
  make_child("Button", "About", BS_PUSHBUTTON, 5, 320, 70, 25, w, 1003);
  HWND ok = make_child("Button", "Ok", BS_DEFPUSHBUTTON, 5, 350, 70, 25, w, 1001);
  make_child("Button", "Cancel", BS_PUSHBUTTON, 80, 350, 70, 25, w, 1002);
  make_child("Button", "More", BS_PUSHBUTTON, 350, 330, 100, 40, w, 1006);
  HWND back = make_child("Button", "Back", BS_PUSHBUTTON, 200, 330, 100, 40, w, 1005);
  // The group boxes overlap the controls they surround and one another: "Speed 2-50 Secs" lies in
  // "Still", which lies in "Options". Painting one must not wipe out what stands inside it.
  make_child("Button", "Cat Show", BS_GROUPBOX, 160, 10, 330, 365, w, 0);
  make_child("Button", "Options", BS_GROUPBOX, 5, 10, 150, 295, w, 0);
  make_child("Button", "Still", BS_GROUPBOX, 10, 30, 140, 100, w, 0);
  make_child("Button", "Floating", BS_GROUPBOX, 10, 240, 140, 55, w, 0);
  make_child("Button", "Expanding", BS_GROUPBOX, 10, 135, 140, 100, w, 0);
  HWND s1 = make_child("Button", "Select", BS_RADIOBUTTON, 20, 55, 100, 20, w, 1007);
  make_child("Button", "Select", BS_RADIOBUTTON, 20, 260, 100, 20, w, 1008);
  make_child("Button", "Select", BS_RADIOBUTTON, 20, 160, 100, 20, w, 1009);
  make_child("Button", "Speed 2-50 Secs", BS_GROUPBOX, 15, 75, 130, 50, w, 0);
  HWND sb1 = make_child("SCROLLBAR", "", SBS_HORZ, 20, 95, 120, 20, w, 1012);
  make_child("Button", "Expand Rate", BS_GROUPBOX, 15, 180, 130, 50, w, 0);
  HWND sb2 = make_child("SCROLLBAR", "", SBS_HORZ, 20, 200, 120, 20, w, 1011);
  HWND cb = make_child("Button", "Fluffy", BS_AUTOCHECKBOX, 250, 300, 150, 20, w, 1010);
  make_child("STATIC", "\xa9 Varnel Enterprises", SS_CENTER, 170, 40, 310, 20, w, 1);
  make_child("SCROLLBAR", "", SBS_VERT, 460, 60, 20, 200, w, 2);
  // The range has to come before the position, because a position is clamped to the range in
  // force. FALSE puts off drawing until the pump.
  SetScrollRange(sb1, SB_CTL, 1, 50, FALSE);
  SetScrollPos(sb1, SB_CTL, 5, FALSE);
  SetScrollRange(sb2, SB_CTL, 1, 50, FALSE);
  SetScrollPos(sb2, SB_CTL, 35, FALSE);
  SendMessage(s1, BM_SETCHECK, 1, 0);
  SendMessage(cb, BM_SETCHECK, 1, 0);
  // Shows the button held down without a click, so the pressed look is on the screen with the
  // others.
  SendMessage(back, BM_SETSTATE, 1, 0);
  SetFocus(ok);
  pump();
  shot("ui_controls");
  // Every group box caption breaks its box's top line; the option button
  // inside "Still" shows its mark; the scroll bars sit inside their boxes.
  const Rect c = zorb::client_screen_rect(w);
  // "Options" stands at client (5, 10), so this is its left column, 8 rows down from its top.
  EXPECT_EQ(at(c.left + 5, c.top + 18), px(kBlack)) << "Options box left edge";
  EXPECT_GT(ink(Rect::xywh(c.left + 13, c.top + 10, 60, 16), px(kWhite)).count, 40);
  EXPECT_EQ(SendMessage(s1, BM_GETCHECK, 0, 0), 1);
  // The option button is at (20, 55) and 20 high; 10 down is its middle row and 6 across falls
  // within the mark.
  EXPECT_EQ(at(c.left + 20 + 6, c.top + 55 + 10), px(kBlack)) << "the option's dot";
  EXPECT_EQ(at(c.left + 20, c.top + 95 + 10), px(kBlack)) << "scroll bar outline";
}

}  // namespace
