// The program's picture operations: palettes from colour tables, painting at
// full size and scaled, measuring, and what they do with pictures that are
// missing or whose headers promise more than the resource holds.
#include <gtest/gtest.h>

#include <cstring>

#include "dib_fixtures.h"
#include "headless_host.h"
#include "png_io.h"
#include "ssmulti.h"
#include "zorb/gdi.h"
#include "zorb/module.h"
#include "zorb/platform.h"

namespace {

using zorb::test::DibLayout;
using zorb::test::FixtureResource;

// RGBQUAD keeps blue first, so the arguments are reordered here to let the tests write colours as
// red, green, blue. Each value is cut to a byte, so it has to lie in 0 to 255.
RGBQUAD rgb(int r, int g, int b) { return RGBQUAD{BYTE(b), BYTE(g), BYTE(r), 0}; }

// Gives each test its own platform on a 1024 by 768 headless screen, with the program's module
// loaded for its built-in pictures and hdc open on the screen. Tests that need another header or
// colour table build a module through module_with and pass its instance instead of program.
class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zorb::HeadlessConfig c;
    c.width = 1024;
    c.height = 768;
    host = std::make_unique<zorb::HeadlessHost>(c);
    zorb::PlatformConfig pc;
    pc.host = host.get();
    zorb::platform_start(pc);
    program = zorb::load_module(zorb::program_module_image());
    hdc = GetDC(0);
  }
  // The order matters: the screen DC goes back while the platform still runs. The platform was
  // given only a plain pointer to host, and host is a member, so it is destroyed after this has
  // stopped the platform.
  void TearDown() override {
    if (hdc) ReleaseDC(0, hdc);
    zorb::platform_stop();
  }

  // A module with one named picture.
  HINSTANCE module_with(const std::vector<uint8_t>& dib, const char* name = "PIC") {
    // The fixture is held in a member so that the image outlives this call. A second call replaces
    // it, so an instance is meant for use only until the next one is made.
    fixture = zorb::test::make_module({FixtureResource{2, 1, name, dib}});
    return zorb::load_module(fixture->image);
  }

  // Reads the palette back with room for 300 entries, more than the 256 a picture can have, so a
  // palette that came out too large shows in the size instead of being cut off. An empty palette
  // gives an empty vector.
  std::vector<PALETTEENTRY> entries(HPALETTE h) {
    std::vector<PALETTEENTRY> e(300);
    UINT n = GetPaletteEntries(h, 0, UINT(e.size()), e.data());
    e.resize(n);
    return e;
  }

  std::unique_ptr<zorb::HeadlessHost> host;
  std::unique_ptr<zorb::test::ModuleFixture> fixture;
  HINSTANCE program = 0;
  HDC hdc = 0;
};

TEST_F(PictureTest, ColourCountsFollowTheBitCountOrClrUsed) {
  struct {
    int bits;
    uint32_t clr_used;
    // A nonzero clr_used decides the count, even at 24 bits; with zero it is two to the power of
    // the bit count up to 8 bits, and none at 24. So 4 bits give 16, but 4 bits with clr_used 2
    // give 2.
    short want;
  } cases[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {24, 0, 0}, {8, 5, 5}, {24, 3, 3}, {4, 2, 2}};
  for (auto& c : cases) {
    DibLayout s;
    s.width = 3;
    s.height = 2;
    s.bit_count = c.bits;
    s.clr_used = c.clr_used;
    // The three channels run differently, so swapped channels or a shifted table show up: entry 10
    // is 10, 245, 5.
    for (int i = 0; i < 256; ++i) s.colours.push_back(rgb(i, 255 - i, i / 2));
    HINSTANCE inst = module_with(zorb::test::make_dib(s));
    // No case wants -7, so a count that GetPalette failed to write is noticed.
    short count = -7;
    // The resource is named PIC; asking for it in lower case also checks that the lookup ignores
    // case.
    HPALETTE pal = GetPalette(inst, "pic", &count);
    EXPECT_EQ(count, c.want) << c.bits << "/" << c.clr_used;
    // This holds for the 24-bit case too: no colours still means a valid, empty palette, not a
    // null handle.
    ASSERT_NE(pal, 0) << c.bits << "/" << c.clr_used;
    auto e = entries(pal);
    ASSERT_EQ(int(e.size()), c.want);
    for (int i = 0; i < c.want; ++i) {
      EXPECT_EQ(e[i].peRed, i);
      EXPECT_EQ(e[i].peGreen, 255 - i);
      EXPECT_EQ(e[i].peBlue, i / 2);
      EXPECT_EQ(e[i].peFlags, 0);
    }
    EXPECT_TRUE(DeleteObject(pal));
    auto counts = zorb::object_counts();
    EXPECT_EQ(counts.global_blocks, 0);  // the palette block lives only during the call
    EXPECT_EQ(counts.resources_locked, 0);
  }
}

TEST_F(PictureTest, BothPicturesHave256ColoursFromTheirTables) {
  for (const char* name : {"Bmp00", "Bmp01"}) {
    short count = 0;
    HPALETTE pal = GetPalette(program, name, &count);
    EXPECT_EQ(count, 256);
    HRSRC r = FindResource(program, name, RT_BITMAP);
    HGLOBAL g = LoadResource(program, r);
    const BYTE* bits = static_cast<const BYTE*>(LockResource(g));
    auto e = entries(pal);
    ASSERT_EQ(e.size(), 256u);
    for (int i = 0; i < 256; ++i) {
      // The table follows the 40-byte header with four bytes per colour, blue first, while a
      // PALETTEENTRY starts with red. Colour 3, for example, has its blue at byte 52 and its red
      // at byte 54.
      EXPECT_EQ(e[i].peBlue, bits[40 + 4 * i]);
      EXPECT_EQ(e[i].peGreen, bits[40 + 4 * i + 1]);
      EXPECT_EQ(e[i].peRed, bits[40 + 4 * i + 2]);
      EXPECT_EQ(e[i].peFlags, 0);
    }
    GlobalUnlock(g);
    FreeResource(g);
    DeleteObject(pal);
  }
}

TEST_F(PictureTest, PixelRowsArePlacedByHeaderSizeAndCount) {
  // Two colours from clr_used on an 8-bit picture: the rows start at 40 + 8.
  DibLayout s;
  s.width = 4;
  s.height = 2;
  s.bit_count = 8;
  s.clr_used = 2;
  s.colours = {rgb(10, 20, 30), rgb(200, 100, 50)};
  // A checkerboard of the two colours. With only two rows, drawing them upside down would swap the
  // colour of every pixel, so row order is tested along with the row offset.
  s.pixel = [](int x, int y) { return uint32_t((x + y) % 2); };
  HINSTANCE inst = module_with(zorb::test::make_dib(s));
  short count = 0;
  HPALETTE pal = GetPalette(inst, "PIC", &count);
  ASSERT_EQ(count, 2);
  // The count from GetPalette goes back in because paintbmp uses it to find where the rows start.
  paintbmp(inst, 5, 6, count, "PIC", pal, hdc);
  const zorb::Surface& sc = zorb::screen();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(sc.at(5 + x, 6 + y), (x + y) % 2 ? zorb::make_pixel(200, 100, 50)
                                                   : zorb::make_pixel(10, 20, 30))
          << x << "," << y;
  EXPECT_EQ(sc.at(9, 6), zorb::make_pixel(0, 128, 128));  // the desktop beside it
  // A palette cannot be deleted while it is selected, and paintbmp leaves its palette in the DC,
  // so the default one goes back first.
  SelectPalette(hdc, HPALETTE(GetStockObject(DEFAULT_PALETTE)), FALSE);
  DeleteObject(pal);
}

TEST_F(PictureTest, TwentyFourBitPictureHasNoTable) {
  DibLayout s;
  s.width = 3;
  s.height = 1;
  s.bit_count = 24;
  // The factor stays small enough that no byte carries into the next: x = 2 gives 0x306090, which
  // is red 0x30, green 0x60, blue 0x90.
  s.pixel = [](int x, int) { return uint32_t(0x102030 * (x + 1)); };
  HINSTANCE inst = module_with(zorb::test::make_dib(s));
  short count = 99;
  HPALETTE pal = GetPalette(inst, "PIC", &count);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(entries(pal).empty());
  paintbmp(inst, 0, 0, count, "PIC", pal, hdc);
  EXPECT_EQ(zorb::screen().at(0, 0), zorb::make_pixel(0x10, 0x20, 0x30));
  EXPECT_EQ(zorb::screen().at(2, 0), zorb::make_pixel(0x30, 0x60, 0x90));
  SelectPalette(hdc, HPALETTE(GetStockObject(DEFAULT_PALETTE)), FALSE);
  DeleteObject(pal);
}

TEST_F(PictureTest, GetbmpsizeMeasuresBothPictures) {
  Bitmapsize b{-1, -1};
  getbmpsize(program, &b, "Bmp01");
  EXPECT_EQ(b.nWidth, 316);
  EXPECT_EQ(b.nHieght, 269);
  getbmpsize(program, &b, "bmp00");
  EXPECT_EQ(b.nWidth, 229);
  EXPECT_EQ(b.nHieght, 203);
  // The -1 values must survive: a picture that is not found leaves the caller's structure
  // untouched.
  Bitmapsize none{-1, -1};
  getbmpsize(program, &none, "Bmp12");  // in the catalogue, not in the executable
  EXPECT_EQ(none.nWidth, -1);
  EXPECT_EQ(none.nHieght, -1);
  EXPECT_EQ(zorb::object_counts().resources_locked, 0);
}

TEST_F(PictureTest, PaintexpbmpScalesByWholePercent) {
  // The destination size is the header size times the ratio over 100.
  struct {
    const char* name;
    short ratio;
    // Fractions are dropped: 316 * 96 / 100 is 303.36 and gives 303, and 229 * 9 / 100 is 20.61
    // and gives 20. At 199 and 201 percent the products, such as 316 * 201 = 63516, exceed a
    // signed 16-bit number, so they need wider arithmetic.
    int w, h;
  } cases[] = {{"Bmp01", 100, 316, 269}, {"Bmp01", 96, 303, 258}, {"Bmp00", 9, 20, 18},
               {"Bmp01", 201, 635, 540}, {"Bmp01", 199, 628, 535}};
  for (auto& c : cases) {
    RECT all{0, 0, 1024, 768};
    // Blackened for each case, or the remains of a larger picture would be measured with the next
    // one.
    FillRect(hdc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
    short count = 0;
    HPALETTE pal = GetPalette(program, c.name, &count);
    paintexpbmp(program, 10, 20, c.ratio, count, c.name, pal, hdc);
    EXPECT_EQ(GetStretchBltMode(hdc), COLORONCOLOR);
    // Find the painted box: the pictures have no black pixels at their edges.
    const zorb::Surface& sc = zorb::screen();
    // Walks right along the picture's middle row and down its middle column until the first black
    // pixel. The largest case ends at column 645 and row 560, so the screen's edge does not cut
    // it.
    int right = 10, bottom = 20;
    while (right < 1024 && sc.at(right, 20 + c.h / 2) != zorb::make_pixel(0, 0, 0)) ++right;
    while (bottom < 768 && sc.at(10 + c.w / 2, bottom) != zorb::make_pixel(0, 0, 0)) ++bottom;
    EXPECT_EQ(right - 10, c.w) << c.name << " at " << c.ratio;
    EXPECT_EQ(bottom - 20, c.h) << c.name << " at " << c.ratio;
    SelectPalette(hdc, HPALETTE(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(pal);
  }
}

TEST_F(PictureTest, PaintbmpLeavesItsPaletteSelected) {
  short count = 0;
  HPALETTE pal = GetPalette(program, "Bmp00", &count);
  // Painting returns the palette that was selected before. The first call therefore gives the
  // default, and the later ones give pal itself, which proves it stayed selected.
  HPALETTE first = paintbmp(program, 0, 0, count, "Bmp00", pal, hdc);
  EXPECT_EQ(first, HPALETTE(GetStockObject(DEFAULT_PALETTE)));
  EXPECT_EQ(paintbmp(program, 0, 0, count, "Bmp00", pal, hdc), pal);
  EXPECT_EQ(paintexpbmp(program, 0, 0, 50, count, "Bmp00", pal, hdc), pal);
  EXPECT_FALSE(DeleteObject(pal));  // still selected
  SelectPalette(hdc, first, FALSE);
  EXPECT_TRUE(DeleteObject(pal));
}

TEST_F(PictureTest, PictureZeroEqualsItsReference) {
  short count = 0;
  HPALETTE pal = GetPalette(program, "Bmp00", &count);
  paintbmp(program, 0, 0, count, "Bmp00", pal, hdc);
  zorb::Surface ref;
  ASSERT_TRUE(zorb::read_png(std::string(ZORB_SOURCE_DIR) + "/tests/data/bmp00_ref.png", ref));
  ASSERT_EQ(ref.width, 229);
  ASSERT_EQ(ref.height, 203);
  // Differences are added up and checked once, so a bad picture gives one failure and not up to
  // 46487 of them.
  int wrong = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) wrong += zorb::screen().at(x, y) != ref.at(x, y);
  EXPECT_EQ(wrong, 0);
  SelectPalette(hdc, HPALETTE(GetStockObject(DEFAULT_PALETTE)), FALSE);
  DeleteObject(pal);
}

// Headers that promise more than the resource holds, or nothing at all.
TEST_F(PictureTest, BrokenOrMissingPicturesDrawAndMeasureNothing) {
  DibLayout s;
  s.width = 8;
  s.height = 8;
  s.bit_count = 8;
  std::vector<uint8_t> good = zorb::test::make_dib(s);
  // Each case starts from a fresh copy of the good picture, so changes do not add up. The callback
  // gets the header as a structure and the raw bytes beside it, and the header is then written
  // back.
  auto with = [&](auto change) {
    std::vector<uint8_t> d = good;
    BITMAPINFOHEADER h;
    std::memcpy(&h, d.data(), sizeof h);
    change(h, d);
    std::memcpy(d.data(), &h, sizeof h);
    return d;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Cut to 16 bits, 0x10028 would read as 40 and 0x10002 as 2, both plausible, so the checks have
  // to use the full 32-bit fields.
  std::vector<Case> cases = {
      {"zero width", with([](BITMAPINFOHEADER& h, auto&) { h.biWidth = 0; })},
      {"zero height", with([](BITMAPINFOHEADER& h, auto&) { h.biHeight = 0; })},
      {"too tall", with([](BITMAPINFOHEADER& h, auto&) { h.biHeight = 9; })},
      {"too wide", with([](BITMAPINFOHEADER& h, auto&) { h.biWidth = 30000; })},
      {"bit count 7", with([](BITMAPINFOHEADER& h, auto&) { h.biBitCount = 7; })},
      {"table past the end", with([](BITMAPINFOHEADER& h, auto&) { h.biClrUsed = 40000; })},
      {"table over 256", with([](BITMAPINFOHEADER& h, auto&) { h.biClrUsed = 257; })},
      {"rows past the end", with([](BITMAPINFOHEADER& h, auto&) { h.biSize = 100; })},
      // Sizes whose low 16 bits look harmless.
      {"header over 64K", with([](BITMAPINFOHEADER& h, auto&) { h.biSize = 0x10028; })},
      {"table count over 64K", with([](BITMAPINFOHEADER& h, auto&) { h.biClrUsed = 0x10002; })},
      {"header under 40", with([](BITMAPINFOHEADER& h, auto&) { h.biSize = 12; })},
      {"compressed", with([](BITMAPINFOHEADER& h, auto&) { h.biCompression = BI_RLE8; })},
      {"cut short", with([](BITMAPINFOHEADER&, auto& d) { d.resize(d.size() - 1); })},
      {"header only", with([](BITMAPINFOHEADER&, auto& d) { d.resize(40); })},
      {"half a header", with([](BITMAPINFOHEADER&, auto& d) { d.resize(20); })},
  };
  for (auto& c : cases) {
    HINSTANCE inst = module_with(c.bytes);
    RECT all{0, 0, 1024, 768};
    FillRect(hdc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    // Starts nonzero because a refused picture must set the count to 0, not just leave it alone.
    short count = 5;
    EXPECT_EQ(GetPalette(inst, "PIC", &count), 0) << c.what;
    EXPECT_EQ(count, 0) << c.what;
    // The painting calls are made with a plausible count although GetPalette failed, so they have
    // to refuse the picture by their own checks. Success would return the previous palette, which
    // is not 0.
    EXPECT_EQ(paintbmp(inst, 0, 0, 256, "PIC", 0, hdc), 0) << c.what;
    EXPECT_EQ(paintexpbmp(inst, 0, 0, 150, 256, "PIC", 0, hdc), 0) << c.what;
    EXPECT_EQ(zorb::screen().at(0, 0), zorb::make_pixel(255, 255, 255)) << c.what;
    auto counts = zorb::object_counts();
    EXPECT_EQ(counts.resources_locked, 0) << c.what;
    EXPECT_EQ(counts.gdi_objects, 0) << c.what;
  }
  // A good picture painted with a colour count that would push its rows past
  // the end is refused too.
  HINSTANCE inst = module_with(good);
  short count = 0;
  HPALETTE pal = GetPalette(inst, "PIC", &count);
  ASSERT_EQ(count, 256);
  // The good picture takes 40 + 1024 + 64 bytes, so one colour more moves the rows 4 bytes past
  // the end. The next call still returns the default palette, so the refused one selected nothing.
  EXPECT_EQ(paintbmp(inst, 0, 0, 257, "PIC", pal, hdc), 0);
  EXPECT_EQ(paintbmp(inst, 0, 0, 256, "PIC", pal, hdc), HPALETTE(GetStockObject(DEFAULT_PALETTE)));
  SelectPalette(hdc, HPALETTE(GetStockObject(DEFAULT_PALETTE)), FALSE);
  DeleteObject(pal);
  // No such name, and the empty name of a saver that has chosen nothing yet.
  for (const char* name : {"Bmp02", "", "BMP0"}) {
    short count = 3;
    // BMP0 is only the beginning of Bmp00, so this also checks that names are compared whole.
    EXPECT_EQ(GetPalette(program, name, &count), 0) << name;
    EXPECT_EQ(count, 0);
    EXPECT_EQ(paintbmp(program, 0, 0, 256, name, 0, hdc), 0);
  }
}

}  // namespace
