// The "SCROLLBAR" control driven through real input: its range and
// position, its arrows, page areas and thumb, what it draws and what it
// tells its parent.
#include <algorithm>
#include <string>
#include <vector>

#include "ui_fixture.h"

namespace {

using ui_test::Note;
using ui_test::notes;
using ui_test::px;
using zorb::Rect;

// ---------------------------------------------------------------------------
// Scroll bars

class UiScroll : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    parent = make_parent();
    bar = make_child("SCROLLBAR", "", SBS_HORZ, 20, 95, 120, 20, parent, 1012);
    SetScrollRange(bar, SB_CTL, 1, 50, FALSE);
    SetScrollPos(bar, SB_CTL, 25, FALSE);
    ShowScrollBar(bar, SB_CTL, 5);
    pump();
  }
  POINT in(int x, int y) const {
    const Rect c = zorb::client_screen_rect(bar);
    return {short(c.left + x), short(c.top + y)};
  }
  std::vector<WPARAM> codes(UINT msg = WM_HSCROLL) const {
    std::vector<WPARAM> out;
    for (const Note& n : notes_of(msg)) out.push_back(n.wp);
    return out;
  }
  // Where the thumb's box starts for a position: 120 wide, 20-pixel arrows
  // and thumb, boxes sharing outlines.
  static int thumb_left(int pos) { return 19 + (81 - 19) * (pos - 1) / 49; }

  HWND parent = 0, bar = 0;
};

TEST_F(UiScroll, RangeAndPosition) {
  int lo = -1, hi = -1;
  GetScrollRange(bar, SB_CTL, &lo, &hi);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 50);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 25);
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 99, TRUE), 25);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50) << "clamped to the range";
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, -3, TRUE), 50);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 1);
  SetScrollPos(bar, SB_CTL, 40, FALSE);
  SetScrollRange(bar, SB_CTL, 1, 30, TRUE);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 30) << "a narrower range moves the thumb in";
  // Window scroll bars and windows that are no scroll bars have none.
  EXPECT_EQ(GetScrollPos(bar, SB_HORZ), 0);
  EXPECT_EQ(SetScrollPos(parent, SB_CTL, 5, TRUE), 0);
  ShowScrollBar(bar, SB_CTL, FALSE);
  EXPECT_FALSE(IsWindowVisible(bar));
  EXPECT_TRUE(notes().empty()) << "setting the position tells nobody";
}

struct Hit {
  const char* name;
  int x;
  WPARAM code;
};

class UiScrollHits : public UiScroll, public ::testing::WithParamInterface<Hit> {};

TEST_P(UiScrollHits, AClickSendsItsCodeThenEndScroll) {
  POINT p = in(GetParam().x, 10);
  host.click(p.x, p.y);
  run_for(parent, 50);
  EXPECT_EQ(codes(), (std::vector<WPARAM>{GetParam().code, SB_ENDSCROLL}));
  for (const Note& n : notes()) EXPECT_EQ(HIWORD(n.lp), bar);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 25) << "only the parent moves the thumb";
  EXPECT_EQ(GetCapture(), 0);
}

INSTANTIATE_TEST_SUITE_P(UiParts, UiScrollHits,
                         ::testing::Values(Hit{"LeftArrow", 5, SB_LINEUP},
                                           Hit{"RightArrow", 114, SB_LINEDOWN},
                                           Hit{"LeftOfThumb", 30, SB_PAGEUP},
                                           Hit{"RightOfThumb", 95, SB_PAGEDOWN}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiScroll, DraggingTheThumbTracksThenSetsThePosition) {
  const int grab = thumb_left(25) + 10;
  POINT p = in(grab, 10);
  host.down(p.x, p.y);
  for (int x = grab + 10; x <= grab + 200; x += 10) {
    POINT q = in(x, 10);
    host.move(q.x, q.y);
  }
  POINT e = in(grab + 200, 10);
  host.up(e.x, e.y);
  run_for(parent, 50);
  const auto all = notes_of(WM_HSCROLL);
  ASSERT_GE(all.size(), 4u);
  // Tracking positions rise to the end of the range; then the final
  // position; then the end of scrolling.
  int last = 25;
  size_t i = 0;
  for (; i < all.size() && all[i].wp == SB_THUMBTRACK; ++i) {
    EXPECT_GT(int(LOWORD(all[i].lp)), last);
    last = LOWORD(all[i].lp);
  }
  EXPECT_GE(i, 2u);
  EXPECT_EQ(last, 50);
  ASSERT_EQ(all.size(), i + 2);
  EXPECT_EQ(all[i].wp, SB_THUMBPOSITION);
  EXPECT_EQ(LOWORD(all[i].lp), 50);
  EXPECT_EQ(HIWORD(all[i].lp), bar);
  EXPECT_EQ(all[i + 1].wp, SB_ENDSCROLL);
}

TEST_F(UiScroll, DraggingBackToTheStartGivesTheStartPosition) {
  const int grab = thumb_left(25) + 10;
  POINT p = in(grab, 10), q = in(grab - 300, 10);
  host.down(p.x, p.y);
  host.move(q.x, q.y);
  host.up(q.x, q.y);
  run_for(parent, 50);
  EXPECT_EQ(codes(), (std::vector<WPARAM>{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
  EXPECT_EQ(LOWORD(notes_of(WM_HSCROLL)[1].lp), 1);
}

TEST_F(UiScroll, HoldingAnArrowRepeats) {
  POINT p = in(114, 10);
  host.down(p.x, p.y);
  run_for(parent, 1000);
  const size_t held = codes().size();
  EXPECT_GE(held, 5u);
  host.up(p.x, p.y);
  run_for(parent, 1000);
  const auto all = codes();
  EXPECT_EQ(all.back(), SB_ENDSCROLL);
  EXPECT_EQ(all.size(), held + 1) << "the repeat stops at the release";
  for (size_t i = 0; i + 1 < all.size(); ++i) EXPECT_EQ(all[i], SB_LINEDOWN);
}

TEST_F(UiScroll, TheThumbIsDrawnAtThePosition) {
  const Rect c = zorb::client_screen_rect(bar);
  const zorb::Pixel white = px(RGB(255, 255, 255));
  for (int pos : {1, 25, 50}) {
    SetScrollPos(bar, SB_CTL, pos, TRUE);
    // The thumb's highlight runs along its top edge; elsewhere the track.
    for (int x = 20; x < 100; ++x) {
      const bool on_thumb = x > thumb_left(pos) && x < thumb_left(pos) + 18;
      EXPECT_EQ(at(c.left + x, c.top + 1) == white, on_thumb) << pos << " " << x;
    }
  }
}

TEST_F(UiScroll, AnEmptyRangeHasNoThumbAndNoPaging) {
  SetScrollRange(bar, SB_CTL, 0, 0, TRUE);
  POINT p = in(60, 10);
  host.click(p.x, p.y);
  run_for(parent, 20);
  EXPECT_TRUE(notes().empty());
}

TEST_F(UiScroll, AVerticalBarReportsVerticalScrolling) {
  HWND v = make_child("SCROLLBAR", "", SBS_VERT, 300, 20, 20, 120, parent, 7);
  SetScrollRange(v, SB_CTL, 0, 10, TRUE);
  const Rect c = zorb::client_screen_rect(v);
  host.click(c.left + 10, c.top + 5);
  host.click(c.left + 10, c.bottom - 5);
  run_for(parent, 20);
  EXPECT_EQ(codes(WM_VSCROLL),
            (std::vector<WPARAM>{SB_LINEUP, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL}));
  for (const Note& n : notes_of(WM_VSCROLL)) EXPECT_EQ(HIWORD(n.lp), v);
}

// ---------------------------------------------------------------------------
// The thumb let go where a value is drawn keeps that value

struct ThumbCase {
  const char* name;
  int length;  // of the horizontal bar, 20 pixels high
  int min, max;
  friend void PrintTo(const ThumbCase& c, std::ostream* os) { *os << c.name; }
};

class UiScrollThumb : public ui_test::UiTest, public ::testing::WithParamInterface<ThumbCase> {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    parent = make_parent(20, 20, 600, 200);
    bar = make_child("SCROLLBAR", "", SBS_HORZ, 10, 10, GetParam().length, 20, parent, 1);
    SetScrollRange(bar, SB_CTL, GetParam().min, GetParam().max, FALSE);
    pump();
  }
  // Where the thumb is drawn for the bar's position: the left edge of its
  // box, found from the highlight along its top between the 20-pixel arrow
  // boxes, -1 when there is none.
  int drawn_thumb() const {
    const Rect c = zorb::client_screen_rect(bar);
    const zorb::Pixel white = px(RGB(255, 255, 255));
    for (int x = 20; x < c.width() - 20; ++x)
      if (at(c.left + x, c.top + 1) == white) return x - 1;
    return -1;
  }
  int drawn_at(int pos) {
    SetScrollPos(bar, SB_CTL, pos, TRUE);
    pump();
    return drawn_thumb();
  }
  HWND parent = 0, bar = 0;
};

TEST_P(UiScrollThumb, LetGoWhereAValueIsDrawnItReportsThatValue) {
  const ThumbCase& t = GetParam();
  std::vector<int> place;  // where each value is drawn
  for (int v = t.min; v <= t.max; ++v) place.push_back(drawn_at(v));
  const Rect c = zorb::client_screen_rect(bar);
  for (int v = t.min; v <= t.max; ++v) {
    const int want = place[size_t(v - t.min)];
    ASSERT_GE(want, 0) << v;
    // From whichever end lies farther away.
    const int from = v - t.min > t.max - v ? t.min : t.max;
    const int start = drawn_at(from);
    notes().clear();
    host.down(c.left + start + 5, c.top + 10);
    host.move(c.left + want + 5, c.top + 10);
    host.up(c.left + want + 5, c.top + 10);
    run_for(parent, 20);
    int tracked = from, reported = from;
    for (const Note& n : notes_of(WM_HSCROLL)) {
      if (n.wp == SB_THUMBTRACK) tracked = short(LOWORD(n.lp));
      if (n.wp == SB_THUMBPOSITION) reported = short(LOWORD(n.lp));
    }
    EXPECT_EQ(reported, tracked) << v;
    // The parent sets what it was told, as the setup window does; the thumb
    // stays where it was let go.
    EXPECT_EQ(drawn_at(reported), want) << "value " << v << " reported as " << reported;
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), reported);
    // Where every value has a place of its own, the value is the one let go.
    if (std::count(place.begin(), place.end(), want) == 1) {
      EXPECT_EQ(reported, v);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    UiTracks, UiScrollThumb,
    ::testing::Values(ThumbCase{"Speeds1To50On120", 120, 1, 50},
                      ThumbCase{"Percent0To100On120", 120, 0, 100},
                      ThumbCase{"Percent0To100On300", 300, 0, 100},
                      ThumbCase{"Two0To1On120", 120, 0, 1},
                      ThumbCase{"Two0To1On300", 300, 0, 1},
                      ThumbCase{"Negative-20To20On97", 97, -20, 20},
                      ThumbCase{"WiderThanTheTrack0To300On120", 120, 0, 300}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == '-') ch = 'm';
      return n;
    });

}  // namespace
