// Device-independent bitmap output: SetDIBitsToDevice and StretchDIBits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dib_fixtures.h"
#include "headless_host.h"
#include "win16.h"
#include "zorb/gdi.h"
#include "zorb/gdi.h"
#include "zorb/platform.h"

namespace {

using zorb::Pixel;
using zorb::Rect;
using zorb::Region;
using zorb::make_pixel;
using zorb::test::DibLayout;

// Differs from black and from each table_pixel colour, whose red and green add up to 255, so an
// undrawn pixel cannot pass for a drawn one.
constexpr Pixel kMarker = make_pixel(1, 2, 3);  // the screen before drawing
constexpr Pixel kBlack = make_pixel(0, 0, 0);

// Colour-table entry i: never black, all different.
RGBQUAD table_colour(int i) { return RGBQUAD{BYTE(i * 5), BYTE(255 - i), BYTE(i), 0}; }
// What table_colour(i) looks like on the screen. RGBQUAD lists blue first and make_pixel red
// first, hence the reversed order; entry 100 is red 100, green 155 and blue 244 (500 cut to a
// byte).
Pixel table_pixel(int i) { return make_pixel(BYTE(i), BYTE(255 - i), BYTE(i * 5)); }

// A packed DIB and where its parts are.
struct Dib {
  std::vector<uint8_t> bytes;
  // Must equal the number of entries make_dib wrote, since bits() finds the pixels by it.
  int colours = 0;
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }
  // The pixels follow the 40-byte header and 4 bytes per entry: at 1064 for a table of 256.
  const uint8_t* bits() const { return bytes.data() + 40 + 4 * colours; }
  // Gives write access to the header inside bytes, so that a test can spoil or reinterpret a
  // finished picture in place.
  BITMAPINFOHEADER& header() { return *reinterpret_cast<BITMAPINFOHEADER*>(bytes.data()); }
};

// Works on its own copy of the layout, as it fills in the standard table when the test gives none.
// A test with its own colours keeps them, and make_dib pads a short list with black.
Dib build(DibLayout layout) {
  const int n = zorb::test::dib_colour_count(layout.bit_count, layout.clr_used);
  if (layout.colours.empty())
    for (int i = 0; i < n; ++i) layout.colours.push_back(table_colour(i));
  return Dib{zorb::test::make_dib(layout), n};
}

// An 8-bit picture whose index at (x, y) is index(x, y).
Dib indexed(int w, int h, std::function<uint32_t(int, int)> index, bool top_down = false) {
  DibLayout s;
  s.width = w;
  s.height = top_down ? -h : h;
  s.pixel = std::move(index);
  return build(s);
}

// Gives each test a running platform on a screen full of markers. Tests draw through contexts from
// dc() and compare the screen with a function that computes the expected colour, so leftover
// markers prove what was not drawn.
class DibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zorb::HeadlessConfig hc;  // 1024 x 768
    host_ = std::make_unique<zorb::HeadlessHost>(hc);
    zorb::PlatformConfig pc;
    // The host and the trace stream are lent by pointer. They are members of the fixture, so they
    // outlive platform_stop in TearDown.
    pc.host = host_.get();
    pc.trace = &trace_;
    zorb::platform_start(pc);
    zorb::screen().fill(zorb::screen().bounds(), kMarker);
  }
  void TearDown() override {
    // The contexts go while the platform that made them is still up.
    for (HDC h : dcs_) zorb::gdi_delete_dc(h);
    zorb::platform_stop();
  }

  // The origin is the screen position of client (0, 0), and the clip region is in screen
  // coordinates too, not relative to that origin. Handles are noted in dcs_ for TearDown, so a
  // test must not delete one itself.
  HDC dc(int org_x = 0, int org_y = 0, Region clip = Region(Rect{0, 0, 1024, 768}),
         HWND hwnd = 0) {
    HDC h = zorb::gdi_create_dc(hwnd, org_x, org_y, clip);
    dcs_.push_back(h);
    return h;
  }

  static const zorb::Surface& scr() { return zorb::screen(); }

  static bool untouched() {
    const auto& p = scr().pixels;
    return std::all_of(p.begin(), p.end(), [](Pixel q) { return q == kMarker; });
  }

  // Checks `area` of the screen and a margin around it: pixels of `area`
  // inside `clip` must be want(x - area.left, y - area.top); all others
  // must still hold the marker.
  static void expect_screen(const Rect& area, const std::function<Pixel(int, int)>& want,
                            const Region* clip = nullptr, int margin = 3) {
    // Parts of the area off the screen are left out, but want still counts from the area's own
    // corner: for an area starting at (-30, -20), screen pixel (0, 0) is compared with want(30,
    // 20).
    const Rect check =
        Rect{area.left - margin, area.top - margin, area.right + margin, area.bottom + margin}
            .intersect(scr().bounds());
    int wrong = 0;
    for (int y = check.top; y < check.bottom; ++y)
      for (int x = check.left; x < check.right; ++x) {
        const bool drawn = area.contains(x, y) && (!clip || clip->contains(x, y));
        const Pixel expect = drawn ? want(x - area.left, y - area.top) : kMarker;
        const Pixel got = scr().at(x, y);
        // Counts each wrong pixel but reports just the first five, so a misplaced picture does not
        // flood the log.
        if (got != expect && ++wrong <= 5)
          ADD_FAILURE() << "screen (" << x << ", " << y << "): got " << std::hex << got
                        << " want " << expect << std::dec;
      }
    EXPECT_EQ(wrong, 0);
  }

  std::unique_ptr<zorb::HeadlessHost> host_;
  std::ostringstream trace_;
  std::vector<HDC> dcs_;
};

// --- colour tables ----------------------------------------------------------

struct CountCase {
  int bits;
  uint32_t clr_used;
  int count;  // entries that give colours; higher indices are black
};

class DibColourCount : public DibTest, public ::testing::WithParamInterface<CountCase> {};

// Draws one row with one pixel for each index the depth can express, so x is the index. With 4
// bits and 3 entries, pixels 0 to 2 show table colours and 3 to 15 must be black.
TEST_P(DibColourCount, IndicesBeyondTheTableAreBlack) {
  const CountCase c = GetParam();
  const int levels = 1 << c.bits;
  DibLayout s;
  s.width = levels;
  s.height = 1;
  s.bit_count = c.bits;
  s.clr_used = c.clr_used;
  s.pixel = [](int x, int) { return uint32_t(x); };
  const Dib d = build(s);
  HDC h = dc();
  EXPECT_EQ(SetDIBitsToDevice(h, 0, 0, levels, 1, 0, 0, 0, 1, d.bits(), d.info(), DIB_RGB_COLORS),
            1);
  expect_screen(Rect::xywh(0, 0, levels, 1),
                [&](int x, int) { return x < c.count ? table_pixel(x) : kBlack; });
}

// The case of 300 entries has more than 8 bits can name. The pixels then start at 40 + 4 * 300 =
// 1240, and all 256 indices have a colour.
INSTANTIATE_TEST_SUITE_P(Tables, DibColourCount,
                         ::testing::Values(CountCase{1, 0, 2}, CountCase{4, 0, 16},
                                           CountCase{8, 0, 256}, CountCase{8, 16, 16},
                                           CountCase{4, 3, 3}, CountCase{1, 1, 1},
                                           CountCase{8, 300, 256}));

TEST_F(DibTest, TwentyFourBitPixelsCarryTheirOwnColours) {
  // With 5, a table that no pixel refers to stands between header and pixels.
  for (uint32_t clr_used : {0u, 5u}) {
    zorb::screen().fill(zorb::screen().bounds(), kMarker);
    DibLayout s;
    s.width = 7;
    s.height = 2;
    s.bit_count = 24;
    s.clr_used = clr_used;
    // The channels stay below 256 for this size (at most 240, 200 and 102), so none spills into
    // its neighbour.
    s.pixel = [](int x, int y) { return uint32_t((x * 40) << 16 | (200 - y * 90) << 8 | x * 17); };
    const Dib d = build(s);
    ASSERT_EQ(d.colours, int(clr_used));
    EXPECT_EQ(SetDIBitsToDevice(dc(), 3, 4, 7, 2, 0, 0, 0, 2, d.bits(), d.info(), DIB_RGB_COLORS),
              2);
    expect_screen(Rect::xywh(3, 4, 7, 2), [](int x, int y) {
      return make_pixel(BYTE(x * 40), BYTE(200 - y * 90), BYTE(x * 17));
    });
  }
}

// --- placement of rows and pixels ---------------------------------------------

struct PlaceCase {
  int bits;
  int width;
  bool top_down;
};

class DibPlacement : public DibTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(DibPlacement, RowsAndPixelsLandInPlace) {
  const PlaceCase c = GetParam();
  // A level count of 0 marks the 24-bit case, where pixels hold colours and not indices.
  const int h = 5, levels = c.bits == 24 ? 0 : 1 << c.bits;
  // Neighbours in a row differ by 1 and neighbours in a column by 3, so a shift by one pixel or
  // one row changes the colours even at 1 bit.
  auto value = [&](int x, int y) { return uint32_t(x + 3 * y + 1); };
  auto colour = [&](int x, int y) {
    const uint32_t v = value(x, y);
    return levels ? table_pixel(int(v % uint32_t(levels)))
                  : make_pixel(BYTE(v * 9), BYTE(v), BYTE(255 - v));
  };
  DibLayout s;
  s.width = c.width;
  s.height = c.top_down ? -h : h;
  s.bit_count = c.bits;
  // Encodes in the picture what colour expects on the screen: an index into the standard table, or
  // the same three channels packed as red, green, blue from the top byte down.
  s.pixel = [&](int x, int y) {
    const uint32_t v = value(x, y);
    return levels ? v % uint32_t(levels) : ((v * 9) & 255) << 16 | v << 8 | (255 - v);
  };
  const Dib d = build(s);
  // Client (7, 9) in a DC whose client area starts at (20, 30).
  HDC hdc = dc(20, 30);
  EXPECT_EQ(SetDIBitsToDevice(hdc, 7, 9, c.width, h, 0, 0, 0, h, d.bits(), d.info(),
                              DIB_RGB_COLORS),
            h);
  // Origin plus client position: 20 + 7 = 27 and 30 + 9 = 39.
  expect_screen(Rect::xywh(27, 39, c.width, h), colour);
}

// Each width leaves unused bytes at the end of a stored row, so a wrong stride shows: 13 one-bit
// pixels fill 2 of 4 bytes, 5 pixels of 24 bits fill 15 of 16.
INSTANTIATE_TEST_SUITE_P(
    Formats, DibPlacement,
    ::testing::Values(PlaceCase{1, 13, false}, PlaceCase{1, 35, true}, PlaceCase{4, 5, false},
                      PlaceCase{4, 13, true}, PlaceCase{8, 3, false}, PlaceCase{8, 13, true},
                      PlaceCase{24, 3, false}, PlaceCase{24, 5, true}));

// --- source rectangles and scan-line bands ------------------------------------

// The 8 x 6 picture used below: index 1 + x + 8y at (x, y), y from the top.
uint32_t grid(int x, int y) { return uint32_t(1 + x + 8 * y); }

// Source y counts scan lines from the bottom, whichever way the rows are stored: in 6 rows, line s
// is row 5 - s from the top. The result is the number of scan lines handed over, 6, and not the 2
// rows that the rectangle shows.
TEST_F(DibTest, SourceRectangleCountsUpFromTheBottomLeft) {
  for (bool top_down : {false, true}) {
    zorb::screen().fill(zorb::screen().bounds(), kMarker);
    const Dib d = indexed(8, 6, grid, top_down);
    // Columns 2..4 and scan lines 1..2, i.e. rows 3 and 4 from the top.
    EXPECT_EQ(SetDIBitsToDevice(dc(), 10, 10, 3, 2, 2, 1, 0, 6, d.bits(), d.info(),
                                DIB_RGB_COLORS),
              6);
    expect_screen(Rect::xywh(10, 10, 3, 2),
                  [](int x, int y) { return table_pixel(int(grid(x + 2, y + 3))); });
  }
}

TEST_F(DibTest, SourceRectangleIsClippedToThePicture) {
  const Dib d = indexed(8, 6, grid);
  // Two columns left of the picture and one scan line below it, 12 x 9 in
  // all: the picture itself lands 2 columns right and 2 rows down.
  SetDIBitsToDevice(dc(), 0, 0, 12, 9, -2, -1, 0, 6, d.bits(), d.info(), DIB_RGB_COLORS);
  expect_screen(Rect::xywh(2, 2, 8, 6), [](int x, int y) { return table_pixel(int(grid(x, y))); });
}

// The bits pointer names the first row of the band, not of the picture, while the header still
// describes all 6 rows. The result is the 3 lines of the band.
TEST_F(DibTest, OnlyTheBandOfScanLinesIsDrawn) {
  for (bool top_down : {false, true}) {
    zorb::screen().fill(zorb::screen().bounds(), kMarker);
    const Dib d = indexed(8, 6, grid, top_down);
    const int stride = 8;
    // Scan lines 2..4 are rows 3..1 from the top; the band holds exactly
    // those rows, in the picture's storage order.
    const int first_stored = top_down ? 1 : 2;
    const std::vector<uint8_t> band(d.bits() + first_stored * stride,
                                    d.bits() + (first_stored + 3) * stride);
    EXPECT_EQ(SetDIBitsToDevice(dc(), 0, 0, 8, 6, 0, 0, 2, 3, band.data(), d.info(),
                                DIB_RGB_COLORS),
              3);
    // The band keeps its place within the whole picture: row 1 goes to destination row 1, and rows
    // 0, 4 and 5 stay undrawn.
    expect_screen(Rect::xywh(0, 1, 8, 3), [](int x, int y) { return table_pixel(int(grid(x, y + 1))); });
  }
}

// A line count past the top of the picture is reduced to the lines that exist, 6 - 4 = 2, and the
// buffer holds no more than those.
TEST_F(DibTest, BandIsCutAtTheTopOfThePicture) {
  const Dib d = indexed(8, 6, grid);
  // Scan lines 4 and 5 (rows 1 and 0) are all there is above line 4.
  const std::vector<uint8_t> band(d.bits() + 4 * 8, d.bits() + 6 * 8);
  EXPECT_EQ(SetDIBitsToDevice(dc(), 0, 0, 8, 6, 0, 0, 4, 100, band.data(), d.info(),
                              DIB_RGB_COLORS),
            2);
  expect_screen(Rect::xywh(0, 0, 8, 2), [](int x, int y) { return table_pixel(int(grid(x, y))); });
  // A band that starts at or above the height of 6 has no lines left, so the result is 0.
  for (UINT start : {6u, 7u, 1000u})
    EXPECT_EQ(SetDIBitsToDevice(dc(), 0, 100, 8, 6, 0, 0, start, 1, band.data(), d.info(),
                                DIB_RGB_COLORS),
              0)
        << start;
}

// --- clipping -----------------------------------------------------------------

TEST_F(DibTest, OutputStaysInsideTheClipRegion) {
  // An L-shaped clip in screen coordinates; the DC's client area starts at (100, 50).
  Region clip(Rect{100, 50, 130, 60});
  // Together a bar of 30 x 10 and a stem of 10 x 30 below its left end. A clip reduced to its
  // bounding box would let pixels through to the right of the stem.
  clip.add(Rect{100, 60, 110, 90});
  const Dib d = indexed(40, 30, [](int x, int y) { return uint32_t((x * 3 + y * 5) & 255); });
  auto pic = [](int x, int y) { return table_pixel((x * 3 + y * 5) & 255); };

  HDC h = dc(100, 50, clip);
  // The picture starts at screen (90, 45), so its first 10 columns and 5 rows fall outside the
  // clip, and the first visible pixel is its (10, 5).
  SetDIBitsToDevice(h, -10, -5, 40, 30, 0, 0, 0, 30, d.bits(), d.info(), DIB_RGB_COLORS);
  expect_screen(Rect::xywh(90, 45, 40, 30), pic, &clip);

  // Without the refill, pixels of the first call would remain where markers are expected.
  zorb::screen().fill(zorb::screen().bounds(), kMarker);
  SetStretchBltMode(h, COLORONCOLOR);
  StretchDIBits(h, -10, -5, 80, 60, 0, 0, 40, 30, d.bits(), d.info(), DIB_RGB_COLORS, SRCCOPY);
  // At exactly twice the size, the pixel centre (x + 0.5) / 2 falls in source column x / 2,
  // rounded down.
  expect_screen(Rect::xywh(90, 45, 80, 60), [&](int x, int y) { return pic(x / 2, y / 2); },
                &clip);
}

TEST_F(DibTest, OutputIsCutAtTheScreenEdges) {
  const Dib d = indexed(40, 30, [](int x, int y) { return uint32_t((x + y * 7) & 255); });
  auto pic = [](int x, int y) { return table_pixel((x + y * 7) & 255); };
  HDC corner = dc(1000, 750);  // 24 x 18 of the picture are on the screen
  SetDIBitsToDevice(corner, 0, 0, 40, 30, 0, 0, 0, 30, d.bits(), d.info(), DIB_RGB_COLORS);
  expect_screen(Rect::xywh(1000, 750, 40, 30), pic);
  StretchDIBits(dc(), -30, -20, 80, 60, 0, 0, 40, 30, d.bits(), d.info(), DIB_RGB_COLORS,
                SRCCOPY);
  // No refill is needed: the checked area with its margin ends at (53, 43), far from the first
  // picture in the bottom right corner. Screen pixel (0, 0) shows source pixel (15, 10).
  expect_screen(Rect::xywh(-30, -20, 80, 60), [&](int x, int y) { return pic(x / 2, y / 2); });
}

// --- stretching -----------------------------------------------------------------

struct StretchCase {
  // Source size, destination size and bits per pixel.
  int sw, sh, dw, dh, bits;
};

class DibStretch : public DibTest, public ::testing::WithParamInterface<StretchCase> {};

// Every destination pixel shows the source pixel under its centre.
TEST_P(DibStretch, SamplesAtPixelCentres) {
  const StretchCase c = GetParam();
  DibLayout s;
  s.width = c.sw;
  s.height = c.sh;
  s.bit_count = c.bits;
  std::function<Pixel(int, int)> colour;
  if (c.bits == 24) {
    // Unique colour per pixel.
    s.pixel = [](int x, int y) {
      // Red and green carry the low bytes of x and y, and blue carries what lies above them, x in
      // the low and y in the high half: (300, 260) gives red 44, green 4 and blue 1 + 16 = 17.
      return uint32_t((x & 255) << 16 | (y & 255) << 8 | (x >> 8) | (y >> 8) << 4);
    };
    colour = [](int x, int y) {
      return make_pixel(BYTE(x), BYTE(y), BYTE((x >> 8) | (y >> 8) << 4));
    };
  } else {
    // Indices repeat in larger pictures, but a step of one column changes them by 7 and one row by
    // 3, so a pick that is off by one shows.
    s.pixel = [](int x, int y) { return uint32_t((x * 7 + y * 3) & 255); };
    colour = [](int x, int y) { return table_pixel((x * 7 + y * 3) & 255); };
  }
  const Dib d = build(s);
  HDC h = dc(3, 2);
  SetStretchBltMode(h, COLORONCOLOR);
  // The result counts source scan lines, not the rows drawn.
  EXPECT_EQ(StretchDIBits(h, 5, 7, c.dw, c.dh, 0, 0, c.sw, c.sh, d.bits(), d.info(),
                          DIB_RGB_COLORS, SRCCOPY),
            c.sh);
  expect_screen(Rect::xywh(8, 9, c.dw, c.dh), [&](int x, int y) {
    // The half moves to the centre of the destination pixel. From 316 to 303 columns, the last
    // pixel, 302, gives 302.5 * 316 / 303 = 315.5 and so column 315, still inside the source. From
    // 229 to 20, pixel 0 picks column 5, not 0.
    const int sx = int(std::floor((x + 0.5) * c.sw / c.dw));
    const int sy = int(std::floor((y + 0.5) * c.sh / c.dh));
    return colour(sx, sy);
  });
}

// The last case enlarges the columns and shrinks the rows in a single call.
INSTANTIATE_TEST_SUITE_P(
    Ratios, DibStretch,
    ::testing::Values(StretchCase{316, 269, 316, 269, 8},  // 100 percent
                      StretchCase{316, 269, 303, 258, 8},  // 96 percent
                      StretchCase{229, 203, 20, 18, 8},    // 9 percent
                      StretchCase{316, 269, 635, 540, 8},  // 201 percent
                      StretchCase{316, 269, 628, 535, 8},  // 199 percent
                      StretchCase{316, 269, 303, 258, 24}, StretchCase{229, 203, 20, 18, 24},
                      StretchCase{316, 269, 635, 540, 24}, StretchCase{7, 5, 50, 3, 8}));

// Writes the picks out by hand instead of computing them, and leaves the stretch mode of a new
// context as it is.
TEST_F(DibTest, StretchPicksTheExpectedPixels) {
  // Source columns 0..3 (and rows) are indices 1..4 so each pick is visible.
  struct Case {
    int sw, sh, dw, dh;
    std::vector<int> cols, rows;  // the source column / row of each destination one
  };
  // From 3 columns to 2 the centres fall at 0.75 and 2.25, so columns 0 and 2 are shown. From 4 to
  // 1 the centre is exactly 2.0, and a centre on a boundary belongs to the higher column.
  const std::vector<Case> cases = {
      {2, 2, 4, 4, {0, 0, 1, 1}, {0, 0, 1, 1}},
      {3, 1, 2, 1, {0, 2}, {0}},
      {4, 1, 3, 1, {0, 2, 3}, {0}},
      {1, 3, 1, 2, {0}, {0, 2}},
      {4, 4, 1, 1, {2}, {2}},
  };
  for (const Case& c : cases) {
    zorb::screen().fill(zorb::screen().bounds(), kMarker);
    // Ten apart per row and one per column, the indices tell row and column at sight: 34 is row 3,
    // column 3.
    const Dib d = indexed(c.sw, c.sh, [](int x, int y) { return uint32_t(1 + x + 10 * y); });
    StretchDIBits(dc(), 0, 0, c.dw, c.dh, 0, 0, c.sw, c.sh, d.bits(), d.info(), DIB_RGB_COLORS,
                  SRCCOPY);
    expect_screen(Rect::xywh(0, 0, c.dw, c.dh), [&](int x, int y) {
      return table_pixel(1 + c.cols[size_t(x)] + 10 * c.rows[size_t(y)]);
    });
  }
}

// Stretching counts source y from the bottom as well, and the result is the source height of 2
// although 4 rows are drawn.
TEST_F(DibTest, StretchOfASourceRectangle) {
  for (bool top_down : {false, true}) {
    zorb::screen().fill(zorb::screen().bounds(), kMarker);
    const Dib d = indexed(8, 6, grid, top_down);
    // Columns 2..4, scan lines 1..2 (rows 3 and 4 from the top), doubled.
    EXPECT_EQ(StretchDIBits(dc(), 0, 0, 6, 4, 2, 1, 3, 2, d.bits(), d.info(), DIB_RGB_COLORS,
                            SRCCOPY),
              2);
    // Destination pixel (5, 3) shows source (2 + 2, 3 + 1) = (4, 4), the bottom right corner of
    // the rectangle.
    expect_screen(Rect::xywh(0, 0, 6, 4),
                  [](int x, int y) { return table_pixel(int(grid(2 + x / 2, 3 + y / 2))); });
  }
  // A source rectangle half outside the picture: the outside half stays undrawn.
  zorb::screen().fill(zorb::screen().bounds(), kMarker);
  const Dib d = indexed(8, 6, grid);
  // Source columns 4 to 11 are stretched to 16, but the picture ends at column 7. The scale stays
  // 2 for the whole rectangle, so the 4 columns that exist cover destination columns 0 to 7 and no
  // more.
  EXPECT_EQ(StretchDIBits(dc(), 0, 0, 16, 6, 4, 0, 8, 6, d.bits(), d.info(), DIB_RGB_COLORS,
                          SRCCOPY),
            6);
  expect_screen(Rect::xywh(0, 0, 8, 6),
                [](int x, int y) { return table_pixel(int(grid(4 + x / 2, y))); });
}

TEST_F(DibTest, EmptyOrMirroredSizesDrawNothing) {
  const Dib d = indexed(8, 6, grid);
  HDC h = dc();
  struct Case {
    int dw, dh, sw, sh;
  };
  // A zero or negative extent on either side gives 0. That holds for two negative destination
  // sizes together as well.
  for (const Case& c : {Case{0, 6, 8, 6}, Case{8, 0, 8, 6}, Case{-8, 6, 8, 6}, Case{8, -6, 8, 6},
                        Case{8, 6, 0, 6}, Case{8, 6, 8, -6}, Case{-16, -12, 8, 6}}) {
    EXPECT_EQ(StretchDIBits(h, 20, 20, c.dw, c.dh, 0, 0, c.sw, c.sh, d.bits(), d.info(),
                            DIB_RGB_COLORS, SRCCOPY),
              0)
        << c.dw << " x " << c.dh << " from " << c.sw << " x " << c.sh;
  }
  // The results of these two calls are left open; that they draw nothing is covered by the check
  // at the end.
  SetDIBitsToDevice(h, 20, 20, 0, 6, 0, 0, 0, 6, d.bits(), d.info(), DIB_RGB_COLORS);
  SetDIBitsToDevice(h, 20, 20, 8, 0, 0, 0, 0, 6, d.bits(), d.info(), DIB_RGB_COLORS);
  // A source rectangle wholly outside the picture.
  EXPECT_EQ(StretchDIBits(h, 20, 20, 8, 6, 8, 0, 8, 6, d.bits(), d.info(), DIB_RGB_COLORS,
                          SRCCOPY),
            0);
  // Looks at the whole screen once for all the calls above, so drawing in a wrong place would be
  // noticed too.
  EXPECT_TRUE(untouched());
}

// --- refusals -------------------------------------------------------------------

TEST_F(DibTest, BadHeadersAndHandlesAreRefused) {
  HDC h = dc();
  // Each entry spoils one header field of a picture that is otherwise valid, so a refusal can come
  // from that field alone.
  std::vector<std::function<void(Dib&)>> breakages = {
      [](Dib& d) { d.header().biBitCount = 16; },
      [](Dib& d) { d.header().biBitCount = 2; },
      [](Dib& d) { d.header().biCompression = BI_RLE8; },
      [](Dib& d) { d.header().biPlanes = 2; },
      [](Dib& d) { d.header().biSize = 12; },
      [](Dib& d) { d.header().biWidth = 0; },
      [](Dib& d) { d.header().biWidth = -8; },
      [](Dib& d) { d.header().biHeight = 0; },
  };
  for (size_t i = 0; i < breakages.size(); ++i) {
    // Built anew for each round, otherwise the earlier damage would still be in the header.
    Dib d = indexed(8, 6, grid);
    breakages[i](d);
    EXPECT_EQ(SetDIBitsToDevice(h, 0, 0, 8, 6, 0, 0, 0, 6, d.bits(), d.info(), DIB_RGB_COLORS), 0)
        << "breakage " << i;
    EXPECT_EQ(StretchDIBits(h, 0, 0, 8, 6, 0, 0, 8, 6, d.bits(), d.info(), DIB_RGB_COLORS,
                            SRCCOPY),
              0)
        << "breakage " << i;
  }
  const Dib d = indexed(8, 6, grid);
  // 2 is neither DIB_RGB_COLORS (0) nor DIB_PAL_COLORS (1).
  EXPECT_EQ(SetDIBitsToDevice(h, 0, 0, 8, 6, 0, 0, 0, 6, d.bits(), d.info(), 2), 0);
  EXPECT_EQ(SetDIBitsToDevice(h, 0, 0, 8, 6, 0, 0, 0, 6, nullptr, d.info(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(SetDIBitsToDevice(h, 0, 0, 8, 6, 0, 0, 0, 6, d.bits(), nullptr, DIB_RGB_COLORS), 0);
  // Any raster operation tried here other than SRCCOPY must be refused, even with a valid picture.
  EXPECT_EQ(StretchDIBits(h, 0, 0, 8, 6, 0, 0, 8, 6, d.bits(), d.info(), DIB_RGB_COLORS,
                          0x00EE0086 /* SRCPAINT */),
            0);
  EXPECT_TRUE(untouched());

  // Made without dc(), which would list the handle and have TearDown delete it a second time.
  HDC dead = zorb::gdi_create_dc(0, 0, 0, Region(Rect{0, 0, 100, 100}));
  zorb::gdi_delete_dc(dead);
  EXPECT_EQ(SetDIBitsToDevice(dead, 0, 0, 8, 6, 0, 0, 0, 6, d.bits(), d.info(), DIB_RGB_COLORS),
            0);
  EXPECT_EQ(StretchDIBits(dead, 0, 0, 8, 6, 0, 0, 8, 6, d.bits(), d.info(), DIB_RGB_COLORS,
                          SRCCOPY),
            0);
  EXPECT_TRUE(untouched());
}

// --- DIB_PAL_COLORS ---------------------------------------------------------------

TEST_F(DibTest, PaletteIndicesPickFromTheSelectedPalette) {
  const PALETTEENTRY entries[3] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
  // LOGPALETTE declares a single entry after its two 16-bit fields, so a palette of 3 needs its
  // own block: 4 + 3 * 4 = 16 bytes.
  std::vector<uint8_t> block(4 + sizeof entries);
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 3;
  std::memcpy(block.data() + 4, entries, sizeof entries);
  HPALETTE pal = CreatePalette(lp);
  HDC h = dc();
  SelectPalette(h, pal, FALSE);

  // The colour table holds the 16-bit indices 2, 0, 1, 50 (past the palette's end).
  DibLayout s;
  s.width = 4;
  s.height = 1;
  s.clr_used = 4;
  // Each RGBQUAD holds two indices, low byte first. The bytes 1, 0, 50, 0 read as 1 and 50, so
  // these two quads cover all four pixels.
  s.colours = {RGBQUAD{2, 0, 0, 0}, RGBQUAD{1, 0, 50, 0}};
  s.pixel = [](int x, int) { return uint32_t(x); };
  const Dib d = build(s);
  EXPECT_EQ(SetDIBitsToDevice(h, 0, 0, 4, 1, 0, 0, 0, 1, d.bits(), d.info(), DIB_PAL_COLORS), 1);
  // Pixel 0 has table index 0, which names palette entry 2, and so on. Index 50 has no entry among
  // the 3 and must come out black.
  const Pixel want[4] = {make_pixel(70, 80, 90), make_pixel(10, 20, 30), make_pixel(40, 50, 60),
                         kBlack};
  expect_screen(Rect::xywh(0, 0, 4, 1), [&](int x, int) { return want[x]; });

  // The palette is taken out of the context before it is deleted, as GDI asks for selected
  // objects.
  SelectPalette(h, HPALETTE(GetStockObject(DEFAULT_PALETTE)), FALSE);
  DeleteObject(pal);
}

// --- vector and plain row conversion ---------------------------------------------

TEST_F(DibTest, VectorAndPlainRowsGiveTheSamePixels) {
  if (!zorb::dib_vector_rows_available()) GTEST_SKIP() << "no AVX2 on this processor: only the plain row code runs";
  // The switch outlives the test, so the destructor turns it on again on whichever way the test
  // ends.
  struct Restore {
    ~Restore() { zorb::dib_use_vector_rows(true); }
  } restore;
  // The switch really chooses the code.
  zorb::dib_use_vector_rows(false);
  EXPECT_FALSE(zorb::dib_vector_rows());
  zorb::dib_use_vector_rows(true);
  EXPECT_TRUE(zorb::dib_vector_rows());
  uint32_t seed = 12345;
  // A small generator with a fixed seed, so a failure can be repeated. The comma steps the state
  // first and then returns its upper 16 bits.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (int bits : {8, 4, 24}) {
    for (uint32_t clr_used : {0u, 10u}) {
      // 24-bit pixels name no table entries, so one round is enough.
      if (bits == 24 && clr_used) continue;
      DibLayout s;
      s.bit_count = bits;
      s.width = 333;
      s.height = 7;
      s.clr_used = clr_used;
      // Colours and indices cover the full depth even when clr_used is 10. make_dib then drops the
      // colours from 10 on, and both kinds of row code must agree on indices without an entry.
      const int colours = bits == 24 ? 0 : 1 << bits;
      for (int i = 0; i < colours; ++i)
        s.colours.push_back(RGBQUAD{BYTE(next()), BYTE(next()), BYTE(next()), BYTE(next())});
      std::vector<uint32_t> index(333 * 7);
      // For 24 bits, two draws are joined: one shifted up by 8 supplies the upper bits, and the
      // mask cuts the result to three bytes.
      for (auto& v : index) v = bits == 24 ? (next() << 8 | next()) & 0xFFFFFF : next() % uint32_t(colours);
      s.pixel = [&](int x, int y) { return index[size_t(y * 333 + x)]; };
      const Dib d = build(s);
      struct Call {
        int x_src, width, stretch_to, stretch_h;  // stretch_to 0: SetDIBitsToDevice
      };
      // Starts such as 63, 64 and 65 and widths such as 15, 16 and 17 lie on both sides of round
      // block sizes, where code that handles several pixels at once has some left over. The
      // stretched calls include 1:1 and both directions.
      for (const Call& c : {Call{0, 333, 0, 0}, Call{1, 1, 0, 0}, Call{5, 15, 0, 0}, Call{63, 16, 0, 0},
                            Call{64, 17, 0, 0}, Call{65, 64, 0, 0}, Call{3, 65, 0, 0},
                            Call{100, 200, 0, 0}, Call{0, 333, 700, 9}, Call{7, 64, 97, 13},
                            Call{0, 333, 333, 7}, Call{0, 333, 334, 14}, Call{2, 300, 599, 3},
                            Call{0, 333, 663, 7}, Call{1, 9, 9, 7}, Call{1, 3, 1000, 20},
                            Call{0, 333, 100, 5}, Call{10, 100, 7, 2}}) {
        std::vector<Pixel> got[2];
        for (int vector = 0; vector < 2; ++vector) {
          zorb::dib_use_vector_rows(vector == 1);
          zorb::screen().fill(zorb::screen().bounds(), kMarker);
          if (c.stretch_to)
            StretchDIBits(dc(), 3, 1, c.stretch_to, c.stretch_h, c.x_src, 0, c.width, 7, d.bits(),
                          d.info(), DIB_RGB_COLORS, SRCCOPY);
          else
            SetDIBitsToDevice(dc(), 3, 1, DWORD(c.width), 7, c.x_src, 0, 0, 7, d.bits(), d.info(),
                              DIB_RGB_COLORS);
          // Keeps the whole screen, so a pixel written beyond the row's end counts as a difference
          // too.
          got[vector] = scr().pixels;
        }
        EXPECT_TRUE(got[0] == got[1]) << bits << " bits, x " << c.x_src << " width " << c.width
                                      << " stretched to " << c.stretch_to << "x" << c.stretch_h
                                      << " colours " << clr_used;
        // And something was drawn.
        EXPECT_NE(std::count(got[1].begin(), got[1].end(), kMarker), long(got[1].size()));
      }
    }
  }
}

// --- pictures drawn again ---------------------------------------------------------

// One drawing call of a picture: SetDIBitsToDevice when stretch_w is 0.
struct PaintCall {
  // Used in the failure messages only.
  const char* what;
  int x, y;                          // destination
  int src_x, src_y, src_w, src_h;    // source rectangle
  int stretch_w, stretch_h;          // destination size of StretchDIBits
  UINT start_scan = 0, scan_lines = 0;  // SetDIBitsToDevice's band; 0 lines: all of them
};

// Tests that a picture drawn from the cache looks like one drawn without it. uncached() supplies
// the reference and paint() the pixels under test, both as copies of the whole screen.
class DibCache : public DibTest {
 protected:
  void TearDown() override {
    // Both switches outlive the platform of a single test, so they go back on here even after a
    // test that stopped early.
    zorb::dib_use_picture_cache(true);
    zorb::dib_use_vector_rows(true);
    DibTest::TearDown();
  }

  // The screen after drawing `c` of `d` on a screen of markers.
  std::vector<Pixel> paint(const PaintCall& c, const Dib& d, HDC h = 0,
                           UINT usage = DIB_RGB_COLORS) {
    // Without a context given, a new one covering the whole screen is made.
    if (!h) h = dc();
    zorb::screen().fill(zorb::screen().bounds(), kMarker);
    // Read from the header at each call, since a test may change it between calls; a top-down
    // picture has a negative height.
    const int height = std::abs(d.info()->bmiHeader.biHeight);
    if (c.stretch_w)
      StretchDIBits(h, c.x, c.y, c.stretch_w, c.stretch_h, c.src_x, c.src_y, c.src_w, c.src_h,
                    d.bits(), d.info(), usage, SRCCOPY);
    else
      SetDIBitsToDevice(h, c.x, c.y, DWORD(c.src_w), DWORD(c.src_h), c.src_x, c.src_y,
                        c.start_scan, c.scan_lines ? c.scan_lines : UINT(height), d.bits(),
                        d.info(), usage);
    return scr().pixels;
  }

  // What `c` draws without the cache, which keeps what it holds.
  std::vector<Pixel> uncached(const PaintCall& c, const Dib& d, HDC h = 0,
                              UINT usage = DIB_RGB_COLORS) {
    zorb::dib_use_picture_cache(false);
    std::vector<Pixel> p = paint(c, d, h, usage);
    zorb::dib_use_picture_cache(true);
    return p;
  }

  // Draws `c` three times with the cache (remembered, converted, copied):
  // each time the pixels drawn without it.
  void expect_same_when_cached(const PaintCall& c, const Dib& d, const std::string& label) {
    const std::vector<Pixel> want = uncached(c, d);
    // A call that draws nothing would agree with anything, so the reference must contain something
    // other than markers.
    EXPECT_NE(std::count(want.begin(), want.end(), kMarker), long(want.size())) << label;
    for (int round = 0; round < 3; ++round)
      EXPECT_TRUE(paint(c, d) == want) << label << ", round " << round;
  }
};

// Source pixel values that differ from row to row and column to column.
uint32_t mixed(int x, int y, int bits) {
  // The term (x * y) % 5 breaks the even slope, so rows are not mere shifts of each other: (2, 3)
  // gives 14 + 39 + 1 = 54, which is 6 at 4 bits. For 24 bits a large factor spreads the value
  // over the three channels.
  const uint32_t v = uint32_t(x * 7 + y * 13 + (x * y) % 5);
  return bits == 24 ? (v * 2654435761u) & 0xFFFFFF : v % (1u << bits);
}

TEST_F(DibCache, CachedPicturesGiveTheSamePixels) {
  // A stretch width of 0 selects the unscaled call, and just the band case fills in the last two
  // fields.
  const PaintCall calls[] = {
      {"whole, unscaled", 5, 4, 0, 0, 37, 23, 0, 0},
      {"part, unscaled", -3, 10, 2, 3, 30, 15, 0, 0},
      {"band of scan lines", 5, 4, 0, 0, 37, 23, 0, 0, 5, 9},
      {"cut at the screen edge", 1000, 750, 0, 0, 37, 23, 0, 0},
      {"stretched 1:1", 5, 4, 0, 0, 37, 23, 37, 23},
      {"enlarged 199%", 3, 2, 0, 0, 37, 23, 73, 45},
      {"enlarged a lot", 3, 2, 0, 0, 37, 23, 300, 100},
      {"shrunk 51%", 3, 2, 0, 0, 37, 23, 18, 11},
      {"shrunk, part", 3, 2, 4, 5, 30, 15, 9, 7},
      {"enlarged, part, off the left", -20, 2, 4, 5, 30, 15, 99, 40},
      {"enlarged, wide", 0, 0, 0, 0, 37, 23, 1024, 768},
  };
  for (int vector = 0; vector < 2; ++vector) {
    // Without processor support the round with vector rows is left out, and the plain rows are
    // still tested.
    if (vector && !zorb::dib_vector_rows_available()) continue;
    zorb::dib_use_vector_rows(vector == 1);
    for (int bits : {1, 4, 8, 24})
      for (bool top_down : {false, true}) {
        DibLayout s;
        s.bit_count = bits;
        s.width = 37;  // rows padded, and an odd number of pixels
        s.height = top_down ? -23 : 23;
        s.pixel = [bits](int x, int y) { return mixed(x, y, bits); };
        const Dib d = build(s);
        // Emptied once per picture and not per call, so the calls share whatever the cache holds,
        // and the size checked after them can come from this picture alone.
        zorb::dib_clear_picture_cache();
        for (const PaintCall& c : calls)
          expect_same_when_cached(c, d,
                                  std::string(c.what) + ", " + std::to_string(bits) + " bits" +
                                      (top_down ? ", top-down" : "") +
                                      (vector ? ", vector rows" : ", plain rows"));
        // The cache was used: it holds the converted picture.
        EXPECT_GE(zorb::dib_picture_cache_bytes(), 37u * 23u * sizeof(Pixel)) << bits << " bits";
      }
  }
}

// Changes pixels, colours and header in place behind an unchanged pointer. Neither the address nor
// the size tells such a picture from the one cached before.
TEST_F(DibCache, ChangedBitsOrColoursAreNeverShownStale) {
  // A DIB in memory the program writes: the same pointer each call.
  Dib d = indexed(40, 30, [](int x, int y) { return uint32_t((x + 3 * y) % 200); });
  const int stride = zorb::test::dib_row_bytes(40, 8);
  // The lambdas below take bits and table by reference, so they follow when the loop points them
  // at a new picture.
  uint8_t* bits = d.bytes.data() + 40 + 4 * d.colours;
  auto* table = reinterpret_cast<RGBQUAD*>(d.bytes.data() + 40);
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  // A change of a 2 x 3 block of pixels, which every call below shows (the
  // shrunk one samples every second column and about every second row).
  auto poke = [&](int x, int row, uint8_t v) {
    // Rows count in storage order, so row 0 is the bottom line as long as the picture is
    // bottom-up. Three rows in a block make sure that the shrunk call hits at least one.
    for (int r = row; r < row + 3; ++r)
      for (int k = x; k < x + 2; ++k) bits[size_t(r * stride + k)] = v;
  };
  // The changes build on one another in this order: the top-down one keeps the width of 80 set
  // just before it. The indices 201, 202 and 250 do not occur in the fresh picture, which goes up
  // to 39 + 3 * 29 = 126.
  const Change changes[] = {
      {"pixels of the first rows", [&] { poke(0, 0, 201); }},
      {"pixels of the last rows", [&] { poke(38, 27, 202); }},
      {"rows in the middle", [&] { std::memset(bits + 14 * stride, 7, size_t(3 * stride)); }},
      {"colours in use",
       [&] {
         for (int i = 0; i < 10; ++i) table[i] = RGBQUAD{9, 8, BYTE(i), 0};
       }},
      {"a colour no pixel shows yet, then a pixel showing it",
       [&] {
         // Up to here nothing changes on the screen. It takes the pixel written next to bring the
         // new colour out.
         table[250] = RGBQUAD{1, 1, 1, 0};
         poke(2, 3, 250);
       }},
      {"the picture read as fewer, longer rows",
       [&] {
         // 80 x 15 covers the same 1200 bytes as 40 x 30, so just the header tells the two apart.
         d.header().biWidth = 80;
         d.header().biHeight = 15;
       }},
      {"the picture read top-down", [&] { d.header().biHeight = -15; }},
  };
  const PaintCall calls[] = {
      {"unscaled", 10, 10, 0, 0, 80, 30, 0, 0},
      {"enlarged", 10, 10, 0, 0, 40, 30, 79, 59},
      {"shrunk", 10, 10, 0, 0, 40, 30, 20, 14},
  };
  for (int vector = 0; vector < 2; ++vector) {
    if (vector && !zorb::dib_vector_rows_available()) continue;
    zorb::dib_use_vector_rows(vector == 1);
    for (const PaintCall& c : calls) {
      // Each call starts from a fresh picture. The assignment replaces the buffer in d.bytes, so
      // both pointers must be taken again before a change writes through them.
      d = indexed(40, 30, [](int x, int y) { return uint32_t((x + 3 * y) % 200); });
      bits = d.bytes.data() + 40 + 4 * d.colours;
      table = reinterpret_cast<RGBQUAD*>(d.bytes.data() + 40);
      zorb::dib_clear_picture_cache();
      for (const Change& ch : changes) {
        // Cached first, then changed in place.
        paint(c, d);
        // Drawn three times in all, so that a converted copy is in place when the change comes.
        paint(c, d);
        const std::vector<Pixel> before = paint(c, d);
        ch.apply();
        // The reference is drawn from the changed bytes with the cache switched off but not
        // emptied, so the old copy is still there to be shown by mistake.
        const std::vector<Pixel> want = uncached(c, d);
        // If the change were invisible, a stale picture would pass the comparison below.
        EXPECT_TRUE(before != want) << c.what << ", " << ch.what << ": the change shows on the screen";
        for (int round = 0; round < 3; ++round)
          EXPECT_TRUE(paint(c, d) == want) << c.what << ", " << ch.what << ", round " << round
                                           << (vector ? ", vector rows" : ", plain rows");
      }
    }
  }
}

TEST_F(DibCache, PaletteIndicesFollowTheSelectedPalette) {
  auto make_palette = [](int seed) {
    // 4 bytes of header and 16 entries of 4 bytes.
    std::vector<uint8_t> block(4 + 4 * 16);
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 16;
    for (int i = 0; i < 16; ++i)
      lp->palPalEntry[i] = PALETTEENTRY{BYTE(seed + i), BYTE(seed * 3 + i), BYTE(200 - i), 0};
    return CreatePalette(lp);
  };
  const HPALETTE pals[2] = {make_palette(10), make_palette(90)};
  HDC h = dc();
  // A table of 16-bit indices 0..15 and pixels naming them.
  DibLayout s;
  s.width = 20;
  s.height = 12;
  s.clr_used = 16;
  // One RGBQUAD packs the indices i and i + 1: for i = 2 the bytes 2, 0, 3, 0 read as 2 and 3.
  // Eight of them hold all 16.
  for (int i = 0; i < 16; i += 2) s.colours.push_back(RGBQUAD{BYTE(i), 0, BYTE(i + 1), 0});
  s.pixel = [](int x, int y) { return uint32_t((x + y) % 16); };
  const Dib d = build(s);
  const PaintCall calls[] = {{"unscaled", 0, 0, 0, 0, 20, 12, 0, 0},
                             {"enlarged", 0, 0, 0, 0, 20, 12, 41, 25}};
  for (const PaintCall& c : calls)
    for (int round = 0; round < 6; ++round) {
      // Rounds 0 to 2 use the first palette and 3 to 5 the second. The picture's bytes stay the
      // same throughout, so at round 3 nothing but the selected palette calls for new colours.
      SelectPalette(h, pals[round / 3 % 2], FALSE);  // three calls with each palette
      const std::vector<Pixel> want = uncached(c, d, h, DIB_PAL_COLORS);
      EXPECT_TRUE(paint(c, d, h, DIB_PAL_COLORS) == want) << c.what << ", round " << round;
    }
  SelectPalette(h, HPALETTE(GetStockObject(DEFAULT_PALETTE)), FALSE);
  DeleteObject(pals[0]);
  DeleteObject(pals[1]);
}

TEST_F(DibCache, TwoPicturesStayAndAThirdTakesTheOlderPlace) {
  std::vector<Dib> pics;
  // The pictures differ in width (30, 31 and 32) and in content, while the call below takes the
  // same 30 x 20 part of each.
  for (int k = 0; k < 3; ++k)
    pics.push_back(indexed(30 + k, 20, [k](int x, int y) { return uint32_t(x * (k + 1) + y); }));
  const PaintCall c{"enlarged", 5, 5, 0, 0, 30, 20, 61, 41};
  std::vector<Pixel> want[3];
  // References come first, with the cache emptied after them, so the sizes measured below start
  // from zero.
  for (int k = 0; k < 3; ++k) want[k] = uncached(c, pics[size_t(k)]);
  zorb::dib_clear_picture_cache();
  EXPECT_EQ(zorb::dib_picture_cache_bytes(), 0u);
  // Alternating pictures, in an order that evicts each of them in turn.
  const int order[] = {0, 0, 1, 1, 0, 1, 2, 2, 0, 2, 1, 1, 2, 0, 0, 1, 0};
  size_t most = 0;
  for (int k : order) {
    EXPECT_TRUE(paint(c, pics[size_t(k)]) == want[k]) << "picture " << k;
    most = std::max(most, zorb::dib_picture_cache_bytes());
  }
  // Never more than one picture held (pixels, the bits as seen, a little slack).
  EXPECT_GT(most, 0u);
  // Allows for the largest picture, 32 x 20, with one index byte beside each pixel. Even the two
  // smallest together, 600 + 620 pixels, would exceed it.
  EXPECT_LE(most, 32u * 20u * (sizeof(Pixel) + 1) + 64);
  zorb::dib_clear_picture_cache();
  EXPECT_EQ(zorb::dib_picture_cache_bytes(), 0u);
}

// --- the call trace ---------------------------------------------------------------

TEST_F(DibTest, CallsAreTraced) {
  const Dib d = indexed(8, 6, grid);
  // The window handle 0x1234 appears in the trace in decimal, as 4660.
  HDC h = dc(40, 30, Region(Rect{0, 0, 1024, 768}), 0x1234);
  SetDIBitsToDevice(h, 5, 6, 8, 6, 0, 0, 0, 6, d.bits(), d.info(), DIB_RGB_COLORS);
  StretchDIBits(h, -3, 4, 20, 18, 0, 0, 8, 6, d.bits(), d.info(), DIB_RGB_COLORS, SRCCOPY);
  // The records give the destination in client coordinates as passed, (5, 6) and not (45, 36) on
  // the screen, and the source as its size alone.
  const std::string t = trace_.str();
  EXPECT_NE(t.find("\"call\": \"SetDIBitsToDevice\", \"hwnd\": 4660, \"dest\": [5, 6, 8, 6], "
                   "\"src\": [8, 6]}"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("\"call\": \"StretchDIBits\", \"hwnd\": 4660, \"dest\": [-3, 4, 20, 18], "
                   "\"src\": [8, 6]}"),
            std::string::npos)
      << t;
}

}  // namespace
