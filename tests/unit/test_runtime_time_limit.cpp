// The end of a run on a display host: --for and --screenshot kept by the
// loader around the host. A headless host with no end of its own stands in
// for the display.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "headless_host.h"
#include "png_io.h"
#include "time_limit_host.h"
#include "zorb/faults.h"

using zorb::InputEvent;
using zorb::make_pixel;
using zorb::Region;
using zorb::Surface;

namespace {

// Each test wraps `inner` in a TimeLimitHost of its own, so the fixture owns the headless host and
// outlives the wrapper, which holds nothing but a local's lifetime in the test body. The one
// scripted key at 300 ms gives every test an input that falls before the limits it sets.
class RuntimeTimeLimit : public ::testing::Test {
 protected:
  RuntimeTimeLimit() {
    zorb::HeadlessConfig c;
    c.width = 12;
    c.height = 10;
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
  // The key has been taken, so nothing is due before 600: the wait returns false at the caller's
  // deadline and the clock stands exactly there, short of the limit of 1000.
  EXPECT_FALSE(h.wait_event(ev, 600));  // and the program's deadlines
  EXPECT_EQ(h.now_ms(), 600u);
  for (int i = 0; i < zorb::TimeLimitHost::kCloseTries; ++i) {
    // The deadline lies far beyond every close request, so each wait has to end with the Close and
    // not by running out. The first comes at 1000, the next at 2000, and so on.
    ASSERT_TRUE(h.wait_event(ev, 5'000'000));
    EXPECT_EQ(ev.kind, InputEvent::Kind::Close);
    EXPECT_EQ(h.now_ms(), 1000u + 1000u * uint64_t(i));
  }
  EXPECT_EQ(h.close_requests(), zorb::TimeLimitHost::kCloseTries);
  // With every try used up, the next wait throws instead of returning, which ends a program that
  // ignores its close requests.
  EXPECT_THROW(h.wait_event(ev, std::nullopt), zorb::RunAbandoned);
}

TEST_F(RuntimeTimeLimit, WithoutAnEndOnlyForwards) {
  zorb::TimeLimitHost h(*inner, std::nullopt, "");
  // The waits straddle the key at 300: a deadline of 100 passes without it, the poll at 100 finds
  // nothing, and the long wait then returns it.
  EXPECT_FALSE(h.wait_event(ev, 100));
  EXPECT_FALSE(h.poll_event(ev));
  ASSERT_TRUE(h.wait_event(ev, 10'000));
  EXPECT_EQ(ev.vk, 'K');
  EXPECT_FALSE(h.time_up());
  EXPECT_EQ(h.target_name(), "headless");
}

TEST_F(RuntimeTimeLimit, ScreenshotIsTheScreenPresentedWhenTheTimeIsUp) {
  const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-zorb_time_limit_shot.png";
  zorb::TimeLimitHost h(*inner, 500, path);
  Surface s(12, 10, make_pixel(0, 0, 0));
  s.fill(zorb::Rect{2, 2, 6, 6}, make_pixel(10, 200, 30));
  h.present(s, Region(zorb::Rect{0, 0, 12, 10}));
  EXPECT_EQ(inner->frame().pixels, s.pixels);  // the display shows it too
  h.wait_event(ev, std::nullopt);               // the key at 300
  // The key is already out of the script, so this open-ended wait runs on to the limit at 500 and
  // brings the Close.
  ASSERT_TRUE(h.wait_event(ev, std::nullopt));
  ASSERT_EQ(ev.kind, InputEvent::Kind::Close);
  // A white screen presented after the Close must not replace the picture kept for the screenshot.
  h.present(Surface(12, 10, make_pixel(255, 255, 255)), Region(zorb::Rect{0, 0, 12, 10}));
  std::string error;
  EXPECT_TRUE(h.finish(error)) << error;
  Surface shot;
  ASSERT_TRUE(zorb::read_png(path, shot));
  EXPECT_EQ(shot.pixels, s.pixels);
  std::remove(path.c_str());
}

TEST_F(RuntimeTimeLimit, ScreenshotWhenTheProgramEndsFirstAndFailuresReported) {
  const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-zorb_time_limit_early.png";
  {
    // The limit of 60 s is never reached here, so no wait writes the picture and finish() has to
    // do it from the last screen presented. The block ends this wrapper before another is put
    // around the same inner host.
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
  // The directory does not exist, so finish() returns false and names the file in its message.
  EXPECT_FALSE(bad.finish(error));
  EXPECT_NE(error.find("x.png"), std::string::npos);
}

// The end of a headless run, its screenshot and its recording.
namespace {

using zorb::HeadlessConfig;
using zorb::HeadlessHost;
using zorb::make_pixel;
using zorb::Rect;
using zorb::Region;

zorb::ScriptEvent key_at(uint64_t ms, int vk) {
  zorb::ScriptEvent e;
  e.ms = ms;
  e.event.kind = InputEvent::Kind::KeyDown;
  e.event.vk = vk;
  return e;
}

// Named for this process too: two copies of the suite may run at once.
std::string temp_path(const std::string& name) {
  return ::testing::TempDir() + std::to_string(::getpid()) + "-" + name;
}

}  // namespace

TEST(RuntimeTimeLimitHeadless, TimeUpClosesThenRetriesEverySecondThenGivesUp) {
  HeadlessConfig c;
  c.width = 64;
  c.height = 48;
  InputEvent ev;
  // The key is due at the very millisecond of the limit, to fix the order of the two: the input is
  // delivered first, and time_up() stays false until the Close is handed out.
  c.script = {key_at(10'000, 'A')};
  HeadlessHost inner(c);
  zorb::TimeLimitHost h(inner, 10'000, "");
  ASSERT_TRUE(h.wait_event(ev, std::nullopt));
  EXPECT_EQ(ev.vk, 'A');  // input at the end itself still comes first
  EXPECT_FALSE(h.time_up());

  for (int i = 0; i < zorb::TimeLimitHost::kCloseTries; ++i) {
    ASSERT_TRUE(h.wait_event(ev, std::nullopt));
    EXPECT_EQ(ev.kind, InputEvent::Kind::Close) << i;
    EXPECT_EQ(h.now_ms(), 10'000u + 1000u * uint64_t(i));
    EXPECT_TRUE(h.time_up());
    EXPECT_EQ(h.close_requests(), i + 1);
    // A program still running its timer sees its deadlines in between.
    EXPECT_FALSE(h.wait_event(ev, h.now_ms() + 400));
  }
  EXPECT_THROW(h.wait_event(ev, std::nullopt), zorb::RunAbandoned);
}

TEST(RuntimeTimeLimitHeadless, TimeUpFrameAndScreenshotAreTheScreenBeforeClosing) {
  HeadlessConfig c;
  c.width = 16;
  c.height = 8;
  const std::string shot_path = temp_path("zorb_headless_shot.png");
  // A picture left by an earlier run would have the same pixels and let the test pass with nothing
  // written.
  std::remove(shot_path.c_str());
  HeadlessHost inner(c);
  zorb::TimeLimitHost h(inner, 1000, shot_path);
  Surface s(16, 8, make_pixel(200, 0, 0));
  h.present(s, Region(s.bounds()));
  InputEvent ev;
  ASSERT_TRUE(h.wait_event(ev, std::nullopt));
  ASSERT_EQ(ev.kind, InputEvent::Kind::Close);
  // What is drawn while closing is not in the screenshot.
  Surface later(16, 8, make_pixel(0, 0, 200));
  h.present(later, Region(later.bounds()));

  ASSERT_TRUE(h.time_up_frame());
  EXPECT_EQ(h.time_up_frame()->pixels, s.pixels);
  Surface shot;
  // The file is read before finish() is called: it is written when the time is up, not held back
  // until the end of the run.
  ASSERT_TRUE(zorb::read_png(shot_path, shot));
  EXPECT_EQ(shot.pixels, s.pixels);
  std::string error;
  EXPECT_TRUE(h.finish(error)) << error;
  std::remove(shot_path.c_str());
}

TEST(RuntimeTimeLimitHeadless, UnwritableScreenshotIsReportedAtFinish) {
  HeadlessConfig c;
  c.width = 4;
  c.height = 4;
  HeadlessHost inner(c);
  zorb::TimeLimitHost h(inner, 10, temp_path("no_such_dir/x/shot.png"));
  InputEvent ev;
  // The failed write does not disturb the run. The Close still arrives, and the error is kept for
  // finish() to report.
  ASSERT_TRUE(h.wait_event(ev, std::nullopt));
  std::string error;
  EXPECT_FALSE(h.finish(error));
  EXPECT_NE(error.find("shot.png"), std::string::npos) << error;
}

TEST(TimerFaults, FailFromAndCount) {
  struct Case {
    int from, count;
    std::vector<bool> expected;
  };
  // `from` is the number of the first timer call refused, counted from 1, and 0 refuses none.
  // `count` is how many are refused in a row, with -1 for all that follow: {2, 1} refuses the
  // second call alone.
  const Case cases[] = {
      {0, -1, {true, true, true, true}},
      {1, -1, {false, false, false, false}},
      {3, -1, {true, true, false, false}},
      {2, 1, {true, false, true, true}},
      {2, 2, {true, false, false, true}},
  };
  for (const Case& c : cases) {
    // Setting the faults starts the count of calls again, so each case begins at call 1 whatever
    // the case before it used up.
    zorb::set_timer_faults({c.from, c.count});
    std::vector<bool> got;
    // Each question counts as one timer call, so it is asked once per entry; true in `got` means
    // the timer was granted.
    for (size_t i = 0; i < c.expected.size(); ++i) got.push_back(!zorb::faults::timer_refused());
    EXPECT_EQ(got, c.expected) << "from " << c.from << " count " << c.count;
  }
}


TEST(RuntimeTimeLimitHeadless, ScreenshotOfTheHostsFrameIsWhatWasPresentedBeforeTheEndingInput) {
  HeadlessConfig c;
  c.width = 8;
  c.height = 4;
  c.script = {key_at(500, 'Q')};
  HeadlessHost inner(c);
  const std::string path = temp_path("zorb_frame_shot.png");
  std::remove(path.c_str());
  zorb::TimeLimitHost h(inner, 60'000, path);
  // The platform draws into the host's frame and presents it.
  Surface& fb = *h.framebuffer();
  // This is the inner host's own surface and not a copy, so drawing changes it at once, before any
  // present.
  ASSERT_EQ(&fb, &inner.frame());
  fb.fill(fb.bounds(), make_pixel(1, 2, 3));
  h.present(fb, Region(fb.bounds()));
  fb.fill(Rect{0, 0, 4, 4}, make_pixel(9, 9, 9));
  // Just the left half is presented the second time. The screen is then both presents together: 9,
  // 9, 9 on the left and still 1, 2, 3 on the right.
  h.present(fb, Region(Rect{0, 0, 4, 4}));
  // A copy is needed because `fb` refers to the live frame, which is drawn over below.
  const Surface presented = fb;
  InputEvent ev;
  ASSERT_TRUE(h.wait_event(ev, std::nullopt));  // the key, on which the program ends
  ASSERT_EQ(ev.vk, 'Q');
  // Drawn while ending, never presented: not in the screenshot.
  fb.fill(fb.bounds(), make_pixel(200, 0, 0));
  std::string error;
  EXPECT_TRUE(h.finish(error)) << error;
  Surface shot;
  ASSERT_TRUE(zorb::read_png(path, shot));
  EXPECT_EQ(shot.pixels, presented.pixels);
  std::remove(path.c_str());
}
