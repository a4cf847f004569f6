// Bits that cannot change: the read-only blocks KERNEL lists while a
// resource is locked, and what GDI does with a picture it knows: keeps it
// converted by the resource's identity, and lets a host that keeps
// pictures on the display's side show it from there.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "dib_fixtures.h"
#include "headless_host.h"
#include "win16.h"
#include "zorb/module.h"
#include "zorb/platform.h"
#include "zorb/read_only.h"
#include "zorb/run_state.h"

namespace zorb {
namespace {

TEST(ReadOnlyBlocks, ABlockIsKnownWhileLockedAndOnlyForBytesInsideIt) {
  static const unsigned char block[64] = {};
  const uint64_t id = read_only_new_identity();
  EXPECT_NE(id, 0u);
  EXPECT_NE(read_only_new_identity(), id);  // never handed out twice
  EXPECT_EQ(read_only_identity(block, 8), 0u);

  read_only_locked(block, 64, id);
  struct Case {
    const char* what;
    size_t offset, size;
    uint64_t want;
  } cases[] = {
      {"the whole block", 0, 64, id},
      {"bytes in the middle", 10, 20, id},
      {"the last byte", 63, 1, id},
      {"one byte past the end", 60, 5, 0},
      {"more than the block", 0, 65, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_only_identity(block + c.offset, c.size), c.want) << c.what;
  static const unsigned char elsewhere[4] = {};
  EXPECT_EQ(read_only_identity(elsewhere, 4), 0u);

  read_only_locked(block, 64, id);  // locked twice
  read_only_unlocked(block);
  EXPECT_EQ(read_only_identity(block, 64), id) << "one lock is left";
  read_only_unlocked(block);
  EXPECT_EQ(read_only_identity(block, 64), 0u);

  read_only_locked(block, 64, id);
  read_only_locked(block, 64, id);
  read_only_gone(block);
  EXPECT_EQ(read_only_identity(block, 64), 0u) << "a freed block goes with all its locks";

  read_only_locked(block, 64, id);
  read_only_clear();
  EXPECT_EQ(read_only_identity(block, 64), 0u);
}

// A running platform on a small headless screen.
class ReadOnlyPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessConfig hc;
    hc.width = 64;
    hc.height = 48;
    host_ = std::make_unique<HeadlessHost>(hc);
    PlatformConfig pc;
    pc.host = host_.get();
    platform_start(pc);
  }
  void TearDown() override { platform_stop(); }
  std::unique_ptr<HeadlessHost> host_;
};

TEST_F(ReadOnlyPlatform, ALockedResourceIsReadOnlyUntilUnlockedFreedOrUnloaded) {
  auto module = test::make_module({{2, 1, "PIC", std::vector<uint8_t>(40, 7)}});
  HINSTANCE inst = load_module(module->image);
  ASSERT_NE(inst, 0);
  HRSRC info = FindResource(inst, "PIC", RT_BITMAP);
  ASSERT_NE(info, 0);

  HGLOBAL res = LoadResource(inst, info);
  const void* p = LockResource(res);
  ASSERT_NE(p, nullptr);
  const uint64_t id = read_only_identity(p, 40);
  EXPECT_NE(id, 0u);
  GlobalUnlock(res);
  EXPECT_EQ(read_only_identity(p, 40), 0u) << "unlocked";

  // Locked again, even through a new load: the same bytes, the same name.
  FreeResource(res);
  res = LoadResource(inst, info);
  ASSERT_EQ(LockResource(res), p);
  EXPECT_EQ(read_only_identity(p, 40), id);
  FreeResource(res);
  EXPECT_EQ(read_only_identity(p, 40), 0u) << "freed while locked";

  res = LoadResource(inst, info);
  LockResource(res);
  unload_module(inst);
  EXPECT_EQ(read_only_identity(p, 40), 0u) << "its module unloaded";

  // Another instance of the same image names the bytes anew.
  HINSTANCE again = load_module(module->image);
  res = LoadResource(again, FindResource(again, "PIC", RT_BITMAP));
  ASSERT_EQ(LockResource(res), p);
  const uint64_t id2 = read_only_identity(p, 40);
  EXPECT_NE(id2, 0u);
  EXPECT_NE(id2, id);
  unload_module(again);
}

// A host that keeps pictures on its own side: it records what it is asked
// to show, and can refuse.
class PictureHost : public HeadlessHost, public ServerPictures {
 public:
  using HeadlessHost::HeadlessHost;
  struct Shown {
    uint64_t key;
    Rect part;
    int x, y;
    Surface picture;
  };
  ServerPictures* server_pictures() override { return this; }
  bool show_picture(uint64_t key, const Surface& picture, const Rect& part, int x,
                    int y) override {
    shown.push_back({key, part, x, y, picture});
    return accept;
  }
  void present(const Surface& screen, const Region& dirty) override {
    presented.add(dirty);
    HeadlessHost::present(screen, dirty);
  }
  std::vector<Shown> shown;
  Region presented;
  bool accept = true;
};

// A 10 x 6 picture of 8 bits, every pixel of its own colour, in a module.
class ServerPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessConfig hc;
    hc.width = 64;
    hc.height = 48;
    host_ = std::make_unique<PictureHost>(hc);
    PlatformConfig pc;
    pc.host = host_.get();
    platform_start(pc);
    test::DibLayout layout;
    layout.width = 10;
    layout.height = 6;
    for (int i = 0; i < 256; ++i)
      layout.colours.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0});
    layout.pixel = [](int x, int y) { return uint32_t(y * 10 + x + 1); };
    module_ = test::make_module({{2, 1, "PIC", test::make_dib(layout)}});
    inst_ = load_module(module_->image);
    present_now();
    host_->presented = Region();
  }
  void TearDown() override {
    unload_module(inst_);
    platform_stop();
  }
  // Paints the left `width` columns of the picture at (x, y), from the
  // locked resource, and presents.
  void paint(int x, int y, int width = 10) {
    HGLOBAL res = LoadResource(inst_, FindResource(inst_, "PIC", RT_BITMAP));
    auto* bmi = static_cast<const BITMAPINFO*>(LockResource(res));
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(bmi) + 40 + 4 * 256;
    HDC dc = GetDC(0);
    SetDIBitsToDevice(dc, x, y, DWORD(width), 6, 0, 0, 0, 6, bits, bmi, DIB_RGB_COLORS);
    ReleaseDC(0, dc);
    GlobalUnlock(res);
    FreeResource(res);
    present_now();
  }
  std::unique_ptr<PictureHost> host_;
  std::unique_ptr<test::ModuleFixture> module_;
  HINSTANCE inst_ = 0;
};

TEST_F(ServerPicturesTest, APicturePaintedAgainIsShownByTheHostWithTheSamePixels) {
  paint(5, 7);  // first seen: remembered only
  EXPECT_TRUE(host_->shown.empty());
  const Surface first = screen();
  paint(5, 7);  // converted: from now on the host's
  ASSERT_EQ(host_->shown.size(), 1u);
  const PictureHost::Shown s = host_->shown[0];
  EXPECT_EQ(s.part, (Rect{0, 0, 10, 6}));
  EXPECT_EQ(s.x, 5);
  EXPECT_EQ(s.y, 7);
  // What the host is handed is the picture as the screen shows it, top row first.
  ASSERT_EQ(s.picture.width, 10);
  ASSERT_EQ(s.picture.height, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(s.picture.at(x, y), screen().at(5 + x, 7 + y)) << x << "," << y;
  EXPECT_EQ(screen().pixels, first.pixels) << "the screen holds the same pixels either way";

  // Moved by one, its left part only: that part, from the same key; and
  // what the host showed is never presented again.
  host_->presented = Region();
  paint(6, 8, 6);
  ASSERT_EQ(host_->shown.size(), 2u);
  EXPECT_EQ(host_->shown[1].key, s.key);
  EXPECT_EQ(host_->shown[1].part, (Rect{0, 0, 6, 6}));
  EXPECT_EQ(host_->shown[1].x, 6);
  EXPECT_EQ(host_->shown[1].y, 8);
  EXPECT_TRUE(host_->presented.empty());

  // A host that cannot show it now has it presented as any change.
  host_->accept = false;
  paint(20, 20);
  ASSERT_EQ(host_->shown.size(), 3u);
  Region want(Rect{20, 20, 30, 26});
  Region got = host_->presented;
  got.subtract(want);
  EXPECT_TRUE(got.empty());
  want.subtract(host_->presented);
  EXPECT_TRUE(want.empty()) << "the refused picture is presented";
}

}  // namespace
}  // namespace zorb
