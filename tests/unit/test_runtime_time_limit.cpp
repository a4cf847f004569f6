// The end of a run on a display host: --for and --screenshot kept by the
// loader around the host. A headless host with no end of its own stands in
// for the display.
#include <gtest/gtest.h>

#include <cstdio>

#include "headless/headless_host.h"
#include "headless/png_io.h"
#include "time_limit_host.h"

using zorb::InputEvent;
using zorb::make_pixel;
using zorb::Region;
using zorb::Surface;

namespace {

class RuntimeTimeLimit : public ::testing::Test {
 protected:
  RuntimeTimeLimit() {
    zorb::HeadlessConfig c;
    c.width = 12;
    c.height = 10;
    c.end_ms.reset();
    zorb::ScriptEvent key;
    key.ms = 300;
    key.event.kind = InputEvent::Kind::KeyDown;
    key.event.vk = 'K';
    c.script = {key};
    inner = std::make_unique<zorb::HeadlessHost>(c);
  }
  std::unique_ptr<zorb::HeadlessHost> inner;
  InputEvent ev;
};

}  // namespace

TEST_F(RuntimeTimeLimit, ClosesAtTheEndThenEverySecondThenGivesUp) {
  zorb::TimeLimitHost h(*inner, 1000, "");
  ASSERT_TRUE(h.wait_event(ev, std::nullopt));  // the host's own input still comes
  EXPECT_EQ(ev.vk, 'K');
  EXPECT_FALSE(h.wait_event(ev, 600));  // and the program's deadlines
  EXPECT_EQ(h.now_ms(), 600u);
  for (int i = 0; i < zorb::HeadlessHost::kCloseTries; ++i) {
    ASSERT_TRUE(h.wait_event(ev, 5'000'000));
    EXPECT_EQ(ev.kind, InputEvent::Kind::Close);
    EXPECT_EQ(h.now_ms(), 1000u + 1000u * uint64_t(i));
  }
  EXPECT_EQ(h.close_requests(), zorb::HeadlessHost::kCloseTries);
  EXPECT_THROW(h.wait_event(ev, std::nullopt), zorb::RunAbandoned);
}

TEST_F(RuntimeTimeLimit, WithoutAnEndOnlyForwards) {
  zorb::TimeLimitHost h(*inner, std::nullopt, "");
  EXPECT_FALSE(h.wait_event(ev, 100));
  EXPECT_FALSE(h.poll_event(ev));
  ASSERT_TRUE(h.wait_event(ev, 10'000));
  EXPECT_EQ(ev.vk, 'K');
  EXPECT_FALSE(h.time_up());
  EXPECT_EQ(h.target_name(), "headless");
}

TEST_F(RuntimeTimeLimit, ScreenshotIsTheScreenPresentedWhenTheTimeIsUp) {
  const std::string path = ::testing::TempDir() + "zorb_time_limit_shot.png";
  zorb::TimeLimitHost h(*inner, 500, path);
  Surface s(12, 10, make_pixel(0, 0, 0));
  s.fill(zorb::Rect{2, 2, 6, 6}, make_pixel(10, 200, 30));
  h.present(s, Region(zorb::Rect{0, 0, 12, 10}));
  EXPECT_EQ(inner->frame().pixels, s.pixels);  // the display shows it too
  h.wait_event(ev, std::nullopt);               // the key at 300
  ASSERT_TRUE(h.wait_event(ev, std::nullopt));
  ASSERT_EQ(ev.kind, InputEvent::Kind::Close);
  h.present(Surface(12, 10, make_pixel(255, 255, 255)), Region(zorb::Rect{0, 0, 12, 10}));
  std::string error;
  EXPECT_TRUE(h.finish(error)) << error;
  Surface shot;
  ASSERT_TRUE(zorb::read_png(path, shot));
  EXPECT_EQ(shot.pixels, s.pixels);
  std::remove(path.c_str());
}

TEST_F(RuntimeTimeLimit, ScreenshotWhenTheProgramEndsFirstAndFailuresReported) {
  const std::string path = ::testing::TempDir() + "zorb_time_limit_early.png";
  {
    zorb::TimeLimitHost h(*inner, 60'000, path);
    Surface s(12, 10, make_pixel(1, 2, 3));
    h.present(s, Region(s.bounds()));
    std::string error;
    EXPECT_TRUE(h.finish(error)) << error;
    Surface shot;
    ASSERT_TRUE(zorb::read_png(path, shot));
    EXPECT_EQ(shot.pixels, s.pixels);
    std::remove(path.c_str());
  }
  zorb::TimeLimitHost bad(*inner, 60'000, ::testing::TempDir() + "no/such/dir/x.png");
  std::string error;
  EXPECT_FALSE(bad.finish(error));
  EXPECT_NE(error.find("x.png"), std::string::npos);
}
