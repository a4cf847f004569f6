// Text with the system font: extents, TextOut's modes and clipping,
// DrawText's alignment, line breaking, prefixes and measuring.
#include <cstring>
#include <string>

#include "ui_fixture.h"

namespace {

using ui_test::px;
using zorb::Pixel;
using zorb::Rect;

// Fills the screen with one known colour and opens a screen DC, so that tests find what was drawn
// by looking for pixels that are no longer kPaper.
class UiText : public ui_test::UiTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the screen and the DC are used only
    // while it is up.
    UiTest::SetUp();
    zorb::screen().fill(zorb::screen().bounds(), kPaper);
    hdc = GetDC(0);
    ASSERT_NE(hdc, 0);
  }
  void TearDown() override {
    ReleaseDC(0, hdc);
    UiTest::TearDown();
  }
  // The low word of the result is the width in pixels and the high word the height.
  int extent(const char* s) const { return LOWORD(GetTextExtent(hdc, s, int(std::strlen(s)))); }

  // Differs from the black and white used for text and background, so either one counts as a
  // change.
  static inline const Pixel kPaper = zorb::make_pixel(10, 200, 30);
  HDC hdc = 0;
};

TEST_F(UiText, ExtentIsTheSumOfTheCharacterWidths) {
  const DWORD e = GetTextExtent(hdc, "Ok", 2);
  EXPECT_EQ(HIWORD(e), 16);
  EXPECT_EQ(LOWORD(e), extent("O") + extent("k"));
  // Splitting after the space shows that a trailing space has width and that neighbouring
  // characters do not shift each other.
  EXPECT_EQ(extent("Zorb Screen Saver"), extent("Zorb ") + extent("Screen Saver"));
  EXPECT_LT(extent("iiii"), extent("WWWW"));
  EXPECT_EQ(LOWORD(GetTextExtent(hdc, "", 0)), 0);
  // Only the first nCount bytes count.
  EXPECT_EQ(LOWORD(GetTextExtent(hdc, "Cancel", 3)), extent("Can"));
  // An average near seven pixels, as the setup window's layout expects.
  const int alphabet = extent("abcdefghijklmnopqrstuvwxyz");
  // For 26 letters this allows 156 to 208 pixels.
  EXPECT_GE(alphabet, 26 * 6);
  EXPECT_LE(alphabet, 26 * 8);
  EXPECT_EQ(GetTextExtent(0, "x", 1), 0u);
}

TEST_F(UiText, TheCopyrightSignHasAGlyphOfItsOwn) {
  const char copyright[] = {char(169), 0};
  const char del[] = {char(127), 0};
  TextOut(hdc, 10, 10, copyright, 1);
  TextOut(hdc, 40, 10, del, 1);
  // The copyright sign and the box of a missing character differ.
  int differ = 0;
  // Compares the two 14 by 16 areas pixel by pixel at the same offset. They start 30 pixels apart,
  // so neither drawing reaches into the other's area.
  for (int y = 10; y < 26; ++y)
    for (int x = 0; x < 14; ++x) differ += at(10 + x, y) != at(40 + x, y);
  EXPECT_GT(differ, 10);
  // A blank glyph would also differ from the box, so the sign must have ink itself.
  EXPECT_GT(ink(Rect::xywh(10, 10, 14, 16), kPaper).count, 10);
}

TEST_F(UiText, OpaqueFillsTheCellAndTransparentLeavesIt) {
  SetTextColor(hdc, RGB(0, 0, 0));
  SetBkColor(hdc, RGB(255, 255, 255));
  const int w = LOWORD(GetTextExtent(hdc, "Thanks", 6));
  SetBkMode(hdc, OPAQUE);
  TextOut(hdc, 20, 30, "Thanks", 6);
  const Rect cell = Rect::xywh(20, 30, w, 16);
  // Nothing outside the cell changed; inside it, only white and ink.
  const Ink outside = ink(Rect{0, 0, 200, 100}, kPaper);
  // The white background changes every pixel of the cell, so the changed area must be exactly w by
  // 16, neither smaller nor larger.
  EXPECT_EQ(outside.bounds, cell);
  int paper_left = 0, black = 0;
  for (int y = cell.top; y < cell.bottom; ++y)
    for (int x = cell.left; x < cell.right; ++x) {
      paper_left += at(x, y) == kPaper;
      black += at(x, y) == px(RGB(0, 0, 0));
    }
  EXPECT_EQ(paper_left, 0);
  EXPECT_GT(black, 20);

  SetBkMode(hdc, TRANSPARENT);
  TextOut(hdc, 20, 60, "Thanks", 6);
  // The scan starts at row 50 because the opaque text above ends at row 46.
  const Ink t = ink(Rect{0, 50, 200, 100}, kPaper);
  EXPECT_GT(t.count, 20);
  EXPECT_LT(t.count, w * 16 / 2);  // the paper shows between the strokes
  // One pixel of slack on each side lets a stroke overhang its cell.
  EXPECT_GE(t.bounds.left, 20 - 1);
  EXPECT_LE(t.bounds.right, 20 + w + 1);
  EXPECT_EQ(at(20, 60), kPaper);  // the cell's corner is blank paper
}

TEST_F(UiText, OutputStaysInsideTheClip) {
  // The clip spans x 30 to 55 and y 30 to 40. The first text's cell starts above and to the left
  // of it and ends at row 41, so its opaque background has to fill all 250 pixels.
  const Rect clip = Rect::xywh(30, 30, 25, 10);
  HDC c = zorb::gdi_create_dc(0, 0, 0, zorb::Region(clip));
  SetBkMode(c, OPAQUE);
  SetBkColor(c, RGB(255, 255, 255));
  TextOut(c, 20, 25, "WWWWWWWW", 8);
  // Also partly off the screen's edges.
  TextOut(c, -30, -5, "WWWWWWWW", 8);
  // Neither of these two texts touches the clip: the one before ends at row 11 and this one starts
  // at row 470. They must add no ink.
  TextOut(c, 630, 470, "WWWWWWWW", 8);
  const Ink k = ink(zorb::screen().bounds(), kPaper);
  EXPECT_EQ(k.bounds, clip);
  EXPECT_EQ(k.count, clip.width() * clip.height());
  zorb::gdi_delete_dc(c);
}

TEST_F(UiText, DrawTextAlignsEachWay) {
  SetBkMode(hdc, TRANSPARENT);
  const Rect box = Rect::xywh(100, 100, 200, 40);
  const int w = LOWORD(GetTextExtent(hdc, "Select", 6));
  struct Case {
    UINT format;
    int want_left;  // where the text cell starts
    int want_top;
  };
  // With a box 40 high at y 100 and text 16 high, centring gives a top of 112 and bottom alignment
  // gives 124.
  const Case cases[] = {
      {DT_LEFT | DT_SINGLELINE, box.left, box.top},
      {DT_CENTER | DT_SINGLELINE, box.left + (box.width() - w) / 2, box.top},
      {DT_RIGHT | DT_SINGLELINE, box.right - w, box.top},
      {DT_CENTER | DT_VCENTER | DT_SINGLELINE, box.left + (box.width() - w) / 2,
       box.top + (box.height() - 16) / 2},
      {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, box.right - w, box.bottom - 16},
  };
  // The ink of the same text at a known place, for comparison.
  TextOut(hdc, 0, 0, "Select", 6);
  // Drawn at the origin, so its bounds are the blank margins between the cell's corner and the
  // first ink. The 4 extra columns catch any overhang.
  const Ink ref = ink(Rect{0, 0, w + 4, 16}, kPaper);
  for (const Case& c : cases) {
    // Wipes the previous case's text, which would otherwise be counted in the same box.
    zorb::screen().fill(zorb::screen().bounds(), kPaper);
    TextOut(hdc, 0, 0, "Select", 6);
    RECT r{short(box.left), short(box.top), short(box.right), short(box.bottom)};
    EXPECT_EQ(DrawText(hdc, "Select", -1, &r, c.format), 16);
    const Ink k = ink(box, kPaper);
    EXPECT_EQ(k.count, ref.count) << c.format;
    // Taking away the expected cell position must leave the same margin as in the reference, so
    // alignment is checked without knowing the glyph's shape.
    EXPECT_EQ(k.bounds.left - c.want_left, ref.bounds.left) << c.format;
    EXPECT_EQ(k.bounds.top - c.want_top, ref.bounds.top) << c.format;
  }
}

TEST_F(UiText, DrawTextClipsToItsRectangle) {
  const Rect box = Rect::xywh(50, 50, 40, 16);
  RECT r{short(box.left), short(box.top), short(box.right), short(box.bottom)};
  SetBkMode(hdc, OPAQUE);
  DrawText(hdc, "a long line of text", -1, &r, DT_LEFT | DT_SINGLELINE);
  const Ink k = ink(zorb::screen().bounds(), kPaper);
  // The opaque text is wider than 40 pixels, so it must fill the box to its edges and stop there.
  EXPECT_EQ(k.bounds, box);
}

// One layout case. The widest line is given as it appears after prefixes and breaks are handled,
// so its extent is the expected width.
struct Measure {
  const char* text;
  UINT format;
  int width;  // rectangle width given
  int lines;
  const char* widest;  // the line that sets the measured width
};

class UiTextMeasure : public UiText, public ::testing::WithParamInterface<Measure> {};

TEST_P(UiTextMeasure, CalcRectGivesTheLinesAndTheWidestLine) {
  const Measure& m = GetParam();
  // The rectangle starts only 1 pixel high, so a correct bottom shows that DrawText set it: three
  // lines give 20 + 48 = 68.
  RECT r{10, 20, short(10 + m.width), 21};
  const int h = DrawText(hdc, m.text, -1, &r, m.format | DT_CALCRECT);
  EXPECT_EQ(h, m.lines * 16);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.bottom, 20 + m.lines * 16);
  EXPECT_EQ(r.left, 10);
  // The width follows the text both ways: 300 shrinks to fit a short line, and 20 grows to hold a
  // word that cannot be broken.
  EXPECT_EQ(r.right - r.left, LOWORD(GetTextExtent(hdc, m.widest, int(std::strlen(m.widest)))));
  // Measuring draws nothing.
  EXPECT_EQ(ink(zorb::screen().bounds(), kPaper).count, 0);
}

// A carriage return with a newline makes one break, and in single-line mode a newline takes no
// width. The space at a word break is left out of the measured line. Empty text still counts as
// one line.
INSTANTIATE_TEST_SUITE_P(
    UiLayouts, UiTextMeasure,
    ::testing::Values(
        Measure{"Version A.04", DT_SINGLELINE, 300, 1, "Version A.04"},
        Measure{"one\ntwo\r\nthree", 0, 300, 3, "three"},
        Measure{"one\ntwo", DT_SINGLELINE, 300, 1, "onetwo"},
        Measure{"their pets this screen saver", DT_WORDBREAK, 100, 2, "their pets this"},
        Measure{"unbreakable", DT_WORDBREAK, 20, 1, "unbreakable"},
        Measure{"&Ok", DT_SINGLELINE, 100, 1, "Ok"},
        Measure{"&Ok", DT_SINGLELINE | DT_NOPREFIX, 100, 1, "&Ok"},
        Measure{"A && B", DT_SINGLELINE, 100, 1, "A & B"},
        Measure{"", DT_SINGLELINE, 100, 1, ""}));

TEST_F(UiText, WordBreakKeepsEveryLineInsideTheWidth) {
  const char* text = "Our family and friends - without their pets this screen saver";
  RECT r{0, 0, 120, 200};
  SetBkMode(hdc, TRANSPARENT);
  const int h = DrawText(hdc, text, -1, &r, DT_WORDBREAK | DT_CENTER);
  // The return value is the height of all lines together, so 64 means at least four lines.
  EXPECT_GE(h, 4 * 16);
  const Ink k = ink(zorb::screen().bounds(), kPaper);
  EXPECT_GE(k.bounds.left, 0);
  EXPECT_LE(k.bounds.right, 120);
  EXPECT_LE(k.bounds.bottom, h);
}

TEST_F(UiText, APrefixUnderlinesItsCharacter) {
  SetBkMode(hdc, TRANSPARENT);
  // The same word at the same left edge in two separate bands, so any extra ink in the first is
  // the underline.
  RECT a{0, 0, 100, 16}, b{0, 20, 100, 36};
  DrawText(hdc, "&No", -1, &a, DT_SINGLELINE);
  DrawText(hdc, "No", -1, &b, DT_SINGLELINE);
  const Ink with = ink(Rect{0, 0, 100, 16}, kPaper);
  const Ink without = ink(Rect{0, 20, 100, 36}, kPaper);
  EXPECT_GT(with.count, without.count);
  // The bottom bound is exclusive, so the lowest inked row is 14, inside the 16-row cell.
  EXPECT_EQ(with.bounds.bottom, 15);  // the underline sits under the baseline
}

}  // namespace
