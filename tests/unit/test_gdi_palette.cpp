// Logical palettes and the stretch mode of a DC.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "headless_host.h"
#include "win16.h"
#include "zorb/gdi.h"
#include "zorb/platform.h"

namespace {

// Each test runs on its own headless platform with one DC. The order matters: the host must exist
// before the platform starts, and the DC goes before the platform stops.
class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zorb::HeadlessConfig hc;
    hc.width = 64;
    hc.height = 48;
    host_ = std::make_unique<zorb::HeadlessHost>(hc);
    zorb::PlatformConfig pc;
    // The platform gets a bare pointer, so host_ has to stay alive until platform_stop has run in
    // TearDown.
    pc.host = host_.get();
    zorb::platform_start(pc);
    hdc_ = zorb::gdi_create_dc(0, 0, 0, zorb::Region(zorb::Rect{0, 0, 64, 48}));
  }
  void TearDown() override {
    zorb::gdi_delete_dc(hdc_);
    zorb::platform_stop();
  }

  // A palette of `n` entries whose colours and flags all differ.
  static HPALETTE make_palette(int n, std::vector<PALETTEENTRY>* entries = nullptr) {
    // LOGPALETTE already holds one entry in its 8 bytes, so the block has room for one entry more
    // than needed. With n = 5 it is 28 bytes, of which 24 are used, and with n = 0 the whole
    // struct still fits.
    std::vector<uint8_t> block(8 + 4 * size_t(n));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = WORD(n);
    std::vector<PALETTEENTRY> e;
    // Green counts down from 255, which alone keeps up to 256 entries distinct. Red and blue wrap
    // at 256 and the flags repeat every five: entry 100 is {44, 155, 188, 0}.
    for (int i = 0; i < n; ++i)
      e.push_back(PALETTEENTRY{BYTE(i * 3), BYTE(255 - i), BYTE(i * 7), BYTE(i % 5)});
    for (int i = 0; i < n; ++i) lp->palPalEntry[i] = e[size_t(i)];
    if (entries) *entries = e;
    return CreatePalette(lp);
  }

  std::unique_ptr<zorb::HeadlessHost> host_;
  HDC hdc_ = 0;
};

// Flags count too, so a palette that kept the colours but dropped peFlags would not match.
bool same_entry(const PALETTEENTRY& a, const PALETTEENTRY& b) {
  return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue &&
         a.peFlags == b.peFlags;
}

TEST_F(PaletteTest, EntriesAreKeptWithTheirFlags) {
  std::vector<PALETTEENTRY> want;
  HPALETTE pal = make_palette(256, &want);
  ASSERT_NE(pal, 0);
  // A count of 0 with no buffer asks for the palette's size.
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 256u);

  std::vector<PALETTEENTRY> got(256);
  ASSERT_EQ(GetPaletteEntries(pal, 0, 256, got.data()), 256u);
  for (size_t i = 0; i < 256; ++i) EXPECT_TRUE(same_entry(got[i], want[i])) << "entry " << i;
  EXPECT_TRUE(DeleteObject(pal));
}

TEST_F(PaletteTest, GetPaletteEntriesStopsAtTheEnd) {
  std::vector<PALETTEENTRY> want;
  HPALETTE pal = make_palette(5, &want);
  struct Case {
    UINT start, count, expect;
  };
  // With five entries, start 3 and count 10 leave only entries 3 and 4. Starts 5 and 9 lie at and
  // past the end, where an unsigned 5 - 9 would wrap to a huge count.
  for (const Case& c : {Case{0, 5, 5}, Case{3, 10, 2}, Case{4, 1, 1}, Case{5, 1, 0}, Case{9, 3, 0}}) {
    const PALETTEENTRY marker{1, 2, 3, 4};
    // Twelve slots exceed the largest count asked for, 10, so an overrun lands in a marker. The
    // marker's green of 2 matches none of the five entries, whose greens are 251 to 255.
    std::vector<PALETTEENTRY> got(12, marker);
    EXPECT_EQ(GetPaletteEntries(pal, c.start, c.count, got.data()), c.expect)
        << "start " << c.start << " count " << c.count;
    for (UINT i = 0; i < c.expect; ++i) EXPECT_TRUE(same_entry(got[i], want[c.start + i]));
    EXPECT_TRUE(same_entry(got[c.expect], marker)) << "wrote past the entries it reported";
  }
  DeleteObject(pal);
}

TEST_F(PaletteTest, AnEmptyPaletteHasNoEntries) {
  HPALETTE pal = make_palette(0);
  ASSERT_NE(pal, 0);
  PALETTEENTRY e{};
  // Zero is also the answer for a bad handle, so the check on pal above is what shows that an
  // empty palette is valid.
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 0u);
  EXPECT_EQ(GetPaletteEntries(pal, 0, 1, &e), 0u);
  EXPECT_EQ(CreatePalette(nullptr), 0);
  DeleteObject(pal);
}

TEST_F(PaletteTest, SelectPaletteReturnsThePreviousOne) {
  HPALETTE first = make_palette(4), second = make_palette(4);
  const HPALETTE stock = HPALETTE(GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(SelectPalette(hdc_, first, FALSE), stock);
  // Selecting the same palette again gives it back, as a second paint does.
  EXPECT_EQ(SelectPalette(hdc_, first, FALSE), first);
  EXPECT_EQ(RealizePalette(hdc_), 0u);  // true colour: nothing to map
  EXPECT_EQ(SelectPalette(hdc_, second, TRUE), first);
  // Putting the stock palette back frees second, as selecting second freed first. Both deletes
  // below depend on that.
  EXPECT_EQ(SelectPalette(hdc_, stock, FALSE), second);
  EXPECT_TRUE(DeleteObject(first));
  EXPECT_TRUE(DeleteObject(second));
}

TEST_F(PaletteTest, ASelectedPaletteIsNotDeleted) {
  HPALETTE pal = make_palette(3);
  const HPALETTE stock = HPALETTE(GetStockObject(DEFAULT_PALETTE));
  SelectPalette(hdc_, pal, FALSE);
  EXPECT_FALSE(DeleteObject(pal));
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 3u) << "the refused delete killed it";
  SelectPalette(hdc_, stock, FALSE);
  EXPECT_TRUE(DeleteObject(pal));

  // A DC's selection dies with the DC.
  HPALETTE other = make_palette(2);
  HDC dc2 = zorb::gdi_create_dc(0, 0, 0, zorb::Region(zorb::Rect{0, 0, 8, 8}));
  SelectPalette(dc2, other, FALSE);
  EXPECT_FALSE(DeleteObject(other));
  zorb::gdi_delete_dc(dc2);
  EXPECT_TRUE(DeleteObject(other));
}

TEST_F(PaletteTest, StaleHandlesAreRefused) {
  HPALETTE pal = make_palette(3);
  HPALETTE kept = make_palette(2);
  // With kept selected, a failed select that still altered the DC shows up in the next return
  // value.
  SelectPalette(hdc_, kept, FALSE);
  ASSERT_TRUE(DeleteObject(pal));
  PALETTEENTRY e{};
  EXPECT_EQ(GetPaletteEntries(pal, 0, 1, &e), 0u);
  EXPECT_EQ(SelectPalette(hdc_, pal, FALSE), 0);
  EXPECT_EQ(SelectPalette(hdc_, kept, FALSE), kept) << "a refused select changed the DC";
  // A brush handle is not a palette.
  EXPECT_EQ(SelectPalette(hdc_, HPALETTE(GetStockObject(WHITE_BRUSH)), FALSE), 0);

  HDC dead = zorb::gdi_create_dc(0, 0, 0, zorb::Region(zorb::Rect{0, 0, 8, 8}));
  zorb::gdi_delete_dc(dead);
  // The palette is valid here, so only the deleted DC can cause the 0.
  EXPECT_EQ(SelectPalette(dead, kept, FALSE), 0);
  EXPECT_EQ(SetStretchBltMode(dead, COLORONCOLOR), 0);
  EXPECT_EQ(GetStretchBltMode(dead), 0);

  SelectPalette(hdc_, HPALETTE(GetStockObject(DEFAULT_PALETTE)), FALSE);
  DeleteObject(kept);
}

TEST_F(PaletteTest, StretchModeIsKeptPerDc) {
  EXPECT_EQ(GetStretchBltMode(hdc_), BLACKONWHITE);
  EXPECT_EQ(SetStretchBltMode(hdc_, COLORONCOLOR), BLACKONWHITE);
  EXPECT_EQ(GetStretchBltMode(hdc_), COLORONCOLOR);
  // The valid modes are 1 to 3, so 0 and 4 sit just outside the range. Each refusal must leave the
  // earlier mode in place.
  for (int bad : {0, 4, -1}) {
    EXPECT_EQ(SetStretchBltMode(hdc_, bad), 0) << bad;
    EXPECT_EQ(GetStretchBltMode(hdc_), COLORONCOLOR);
  }
  EXPECT_EQ(SetStretchBltMode(hdc_, WHITEONBLACK), COLORONCOLOR);

  HDC dc2 = zorb::gdi_create_dc(0, 0, 0, zorb::Region(zorb::Rect{0, 0, 8, 8}));
  // The first DC is now at WHITEONBLACK, so a mode shared between DCs would be seen here.
  EXPECT_EQ(GetStretchBltMode(dc2), BLACKONWHITE);
  zorb::gdi_delete_dc(dc2);
}

}  // namespace
