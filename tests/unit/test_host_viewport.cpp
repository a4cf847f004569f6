// Where the virtual screen sits in a display window: centring, scaling,
// pointer mapping and the window pixels a changed rectangle covers.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "viewport.h"

namespace {

using zorb::Rect;
using zorb::host::floor_div;
using zorb::host::Viewport;

TEST(HostViewportFloorDiv, RoundsTowardNegativeInfinity) {
  struct Case {
    int a, b, want;
  } cases[] = {{0, 2, 0}, {3, 2, 1}, {4, 2, 2}, {-1, 2, -1}, {-2, 2, -1}, {-3, 2, -2}, {-1, 1, -1}, {-7, 3, -3}};
  for (const Case& c : cases) EXPECT_EQ(floor_div(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(HostViewportCentred, PlacesTheVirtualScreenInTheMiddle) {
  struct Case {
    int win_w, win_h, virt_w, virt_h, scale, off_x, off_y;
  } cases[] = {
      {1024, 768, 1024, 768, 1, 0, 0},     // the display's own size
      {1025, 769, 512, 384, 2, 0, 0},      // an odd pixel left over at the right and bottom
      {800, 600, 640, 480, 1, 80, 60},     // a smaller --screen on a larger display
      {800, 600, 1024, 768, 1, -112, -84}, // a larger one: the middle shows
      {1920, 1080, 640, 360, 3, 0, 0},
      {1920, 1080, 600, 300, 3, 60, 90},
  };
  for (const Case& c : cases) {
    Viewport v = Viewport::centred(c.win_w, c.win_h, c.virt_w, c.virt_h, c.scale);
    EXPECT_EQ(v.off_x, c.off_x) << c.win_w << "x" << c.win_h << " scale " << c.scale;
    EXPECT_EQ(v.off_y, c.off_y) << c.win_w << "x" << c.win_h << " scale " << c.scale;
  }
  EXPECT_EQ(Viewport::centred(100, 100, 10, 10, 0).scale, 1) << "a scale below 1 is 1";
}

TEST(HostViewportPointer, MapsWindowPixelsToVirtualPixelsInsideTheScreen) {
  const Viewport scaled = Viewport::centred(800, 600, 400, 300, 2);
  const Viewport bordered = Viewport::centred(800, 600, 640, 480, 1);  // offset 80, 60
  struct Case {
    const Viewport* v;
    int wx, wy, vx, vy;
  } cases[] = {
      {&scaled, 0, 0, 0, 0},       {&scaled, 1, 1, 0, 0},     {&scaled, 2, 3, 1, 1},
      {&scaled, 799, 599, 399, 299}, {&scaled, 900, -5, 399, 0},  // held inside, as a cursor is
      {&bordered, 80, 60, 0, 0},   {&bordered, 79, 59, 0, 0}, // in the border: the nearest edge
      {&bordered, 81, 61, 1, 1},   {&bordered, 719, 539, 639, 479}, {&bordered, 799, 599, 639, 479},
  };
  for (const Case& c : cases) {
    int vx = -1, vy = -1;
    c.v->to_virtual(c.wx, c.wy, vx, vy);
    EXPECT_EQ(vx, c.vx) << "window " << c.wx << "," << c.wy;
    EXPECT_EQ(vy, c.vy) << "window " << c.wx << "," << c.wy;
  }
}

TEST(HostViewportWindowRect, CoversEachVirtualPixelScaleTimesAndStaysInTheWindow) {
  const Viewport scaled = Viewport::centred(800, 600, 400, 300, 2);
  const Viewport larger = Viewport::centred(800, 600, 1024, 768, 1);  // offset -112, -84
  const Viewport bordered = Viewport::centred(800, 600, 640, 480, 1);
  struct Case {
    const Viewport* v;
    Rect virt, want;
  } cases[] = {
      {&scaled, {10, 20, 30, 25}, {20, 40, 60, 50}},
      {&scaled, {0, 0, 400, 300}, {0, 0, 800, 600}},
      {&bordered, {0, 0, 10, 10}, {80, 60, 90, 70}},
      {&larger, {0, 0, 1024, 768}, {0, 0, 800, 600}},    // cut to the window
      {&larger, {100, 80, 120, 90}, {0, 0, 8, 6}},       // partly left of and above it
      {&larger, {0, 0, 100, 80}, {}},                    // wholly outside: nothing
  };
  for (const Case& c : cases) {
    const Rect got = c.v->to_window(c.virt);
    EXPECT_EQ(got, c.want) << "virtual " << c.virt.left << "," << c.virt.top << "," << c.virt.right << ","
                           << c.virt.bottom << " gave " << got.left << "," << got.top << "," << got.right << ","
                           << got.bottom;
  }
}

TEST(HostViewportPart, EachMonitorShowsItsPartOfTheBox) {
  // Two 1024x768 monitors side by side, the screen the whole 2048x768 box.
  const Viewport left = Viewport::part(2048, 768, 2048, 768, 1, 0, 0, 1024, 768);
  const Viewport right = Viewport::part(2048, 768, 2048, 768, 1, 1024, 0, 1024, 768);
  struct Case {
    Rect virt, on_left, on_right;
  } cases[] = {
      {{100, 10, 200, 50}, {100, 10, 200, 50}, {}},             // on the left monitor only
      {{1100, 10, 1200, 50}, {}, {76, 10, 176, 50}},            // on the right one only
      {{1000, 0, 1050, 20}, {1000, 0, 1024, 20}, {0, 0, 26, 20}}, // across the seam
  };
  for (const Case& c : cases) {
    EXPECT_EQ(left.to_window(c.virt), c.on_left) << c.virt.left;
    EXPECT_EQ(right.to_window(c.virt), c.on_right) << c.virt.left;
  }
  int vx = 0, vy = 0;
  right.to_virtual(10, 20, vx, vy);
  EXPECT_EQ(vx, 1034);
  EXPECT_EQ(vy, 20);
  // A smaller screen stays centred in the box, whichever monitor shows it:
  // 1024x768 at scale 1 starts at box pixel 512.
  const Viewport small_right = Viewport::part(2048, 768, 1024, 768, 1, 1024, 0, 1024, 768);
  EXPECT_EQ(small_right.to_window(Rect{512, 0, 1024, 768}), (Rect{0, 0, 512, 768}));
  EXPECT_EQ(small_right.to_window(Rect{0, 0, 512, 768}), Rect{});
}

// A window row as it shows the screen: the screen's own pixels at scale 1,
// each pixel repeated at scale 3 (offset so the row starts mid-pixel), and
// the row made once for the three window rows of one screen row.
TEST(HostViewport, WindowRowShowsTheScreen) {
  zorb::Surface screen(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) screen.row(y)[x] = zorb::make_pixel(uint8_t(x), uint8_t(y), 0);
  std::vector<zorb::Pixel> row;
  int built_for = INT_MIN;
  const Viewport one = Viewport::centred(4, 2, 4, 2, 1);
  EXPECT_EQ(one.window_row(screen, 1, 1, 2, row, built_for), screen.row(1) + 1);

  const Viewport three = Viewport::centred(12, 6, 4, 2, 3);
  const zorb::Pixel* a = three.window_row(screen, 3, 2, 7, row, built_for);
  EXPECT_EQ(built_for, 1);
  std::vector<zorb::Pixel> got(a, a + 7), want;
  for (int wx = 2; wx < 9; ++wx) want.push_back(zorb::make_pixel(uint8_t(wx / 3), 1, 0));
  EXPECT_EQ(got, want);
  row[0] = 0;  // a later window row of the same screen row takes the row as it is
  EXPECT_EQ(three.window_row(screen, 5, 2, 7, row, built_for)[0], zorb::Pixel(0));
  EXPECT_EQ(three.window_row(screen, 0, 2, 7, row, built_for)[3], zorb::make_pixel(1, 0, 0));
  EXPECT_EQ(built_for, 0);
}

}  // namespace
