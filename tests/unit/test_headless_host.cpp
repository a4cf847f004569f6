// The headless host: its virtual clock, scripted input, presentation and
// cursor.
#include <gtest/gtest.h>

#include "headless_host.h"

using zorb::HeadlessConfig;
using zorb::HeadlessHost;
using zorb::InputEvent;
using zorb::make_pixel;
using zorb::Rect;
using zorb::Region;
using zorb::Surface;

namespace {

// Scripted input for the tests below: key_at and move_at make one event each, a config's script
// carries them into the host, and wait_event or poll_event hands them back. Times are virtual
// milliseconds counted from the host's start at 0, so no test really sleeps.
zorb::ScriptEvent key_at(uint64_t ms, int vk) {
  zorb::ScriptEvent e;
  e.ms = ms;
  e.event.kind = InputEvent::Kind::KeyDown;
  e.event.vk = vk;
  return e;
}

zorb::ScriptEvent move_at(uint64_t ms, int x, int y) {
  zorb::ScriptEvent e;
  e.ms = ms;
  e.event.kind = InputEvent::Kind::MouseMove;
  e.event.x = x;
  e.event.y = y;
  return e;
}

class HeadlessClock : public ::testing::Test {
 protected:
  // Returned by value, so a test can add a script or a calendar start to its own copy. The 64 x 48
  // size puts the centre at 32,24.
  HeadlessConfig config() {
    HeadlessConfig c;
    c.width = 64;
    c.height = 48;
    return c;
  }
  InputEvent ev;
};

}  // namespace

TEST_F(HeadlessClock, WaitJumpsStraightToTheDeadline) {
  HeadlessHost h(config());
  EXPECT_EQ(h.now_ms(), 0u);
  // With no script nothing can arrive, so false means the deadline was reached, and the clock
  // lands on it exactly.
  EXPECT_FALSE(h.wait_event(ev, 1234));
  EXPECT_EQ(h.now_ms(), 1234u);
  // A deadline already passed returns at once and leaves the clock alone.
  EXPECT_FALSE(h.wait_event(ev, 1000));
  EXPECT_EQ(h.now_ms(), 1234u);
  // A poll with nothing due must not move the clock; only a wait does.
  EXPECT_FALSE(h.poll_event(ev));
  EXPECT_EQ(h.now_ms(), 1234u);
}

TEST_F(HeadlessClock, ScriptedEventsArriveAtTheirTimeBeforeLaterDeadlines) {
  HeadlessConfig c = config();
  // Two keys share 800 ms so that one can be taken by a wait and the other by a poll at the same
  // instant.
  c.script = {move_at(500, 3, 4), key_at(800, 'A'), key_at(800, 'B')};
  HeadlessHost h(c);
  EXPECT_EQ(h.cursor_x(), 32);  // the cursor starts at the centre
  EXPECT_EQ(h.cursor_y(), 24);

  // The clock stops at the event's 500, not at the deadline of 2000, and delivering the move also
  // moves the cursor.
  ASSERT_TRUE(h.wait_event(ev, 2000));
  EXPECT_EQ(h.now_ms(), 500u);
  EXPECT_EQ(ev.kind, InputEvent::Kind::MouseMove);
  EXPECT_EQ(h.cursor_x(), 3);
  EXPECT_EQ(h.cursor_y(), 4);

  // A deadline before the next event wins; a tie goes to the event.
  EXPECT_FALSE(h.wait_event(ev, 700));
  EXPECT_EQ(h.now_ms(), 700u);
  ASSERT_TRUE(h.wait_event(ev, 800));
  EXPECT_EQ(ev.vk, 'A');
  EXPECT_EQ(h.now_ms(), 800u);
  // Another event already due is taken without waiting, by poll too.
  ASSERT_TRUE(h.poll_event(ev));
  EXPECT_EQ(ev.vk, 'B');
  // B was the last scripted event, so the poll has nothing left.
  EXPECT_FALSE(h.poll_event(ev));
}

TEST_F(HeadlessClock, CalendarFollowsTheVirtualClock) {
  HeadlessConfig c = config();
  c.calendar_start = 1'000'000;
  HeadlessHost h(c);
  EXPECT_EQ(h.calendar_time(), 1'000'000);
  // Calendar time counts whole seconds, rounded down: 2999 ms adds 2, not 3.
  h.wait_event(ev, 2'999);
  EXPECT_EQ(h.calendar_time(), 1'000'002);
}

TEST_F(HeadlessClock, NothingToWaitForIsAnError) {
  HeadlessHost h(config());
  EXPECT_FALSE(h.wait_event(ev, 50));
  // Without a deadline or a scripted event there is no time to jump to, so the wait throws instead
  // of hanging.
  EXPECT_THROW(h.wait_event(ev, std::nullopt), zorb::RunAbandoned);
}

TEST(HeadlessHostScreen, PresentCopiesOnlyTheDirtyPart) {
  HeadlessConfig c;
  c.width = 8;
  c.height = 6;
  HeadlessHost h(c);
  Surface s(8, 6, make_pixel(10, 20, 30));
  // Right and bottom are exclusive: this covers x 2 to 4 and y 1 to 2.
  Region dirty(Rect{2, 1, 5, 3});
  dirty.add(Rect{6, 4, 20, 20});  // clipped to the screen
  h.present(s, dirty);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      // The second rectangle keeps only x 6 to 7 and y 4 to 5 after clipping. Pixels outside both
      // stay black, as the frame started.
      const bool in = (x >= 2 && x < 5 && y >= 1 && y < 3) || (x >= 6 && y >= 4);
      EXPECT_EQ(h.frame().at(x, y), in ? s.at(x, y) : make_pixel(0, 0, 0)) << x << "," << y;
    }
  // Two rectangles in one region still count as one present.
  EXPECT_EQ(h.presents(), 1);
}

TEST(HeadlessHostCursor, VisibilityChangesAreRecordedWithTheirTime) {
  HeadlessHost h(HeadlessConfig{});
  EXPECT_TRUE(h.cursor_visible());
  h.set_cursor_visible(false);
  InputEvent ev;
  // Only moves the clock to 250; the result does not matter here.
  h.wait_event(ev, 250);
  h.set_cursor_visible(true);
  // The initial visible state makes no entry; only the two changes do.
  ASSERT_EQ(h.cursor_history().size(), 2u);
  EXPECT_EQ(h.cursor_history()[0].t_ms, 0u);
  EXPECT_FALSE(h.cursor_history()[0].visible);
  EXPECT_EQ(h.cursor_history()[1].t_ms, 250u);
  EXPECT_TRUE(h.cursor_history()[1].visible);
  EXPECT_TRUE(h.cursor_visible());
}

TEST(HeadlessHostIdentity, TargetNameAndSize) {
  HeadlessConfig c;
  c.width = 640;
  c.height = 480;
  HeadlessHost h(c);
  EXPECT_EQ(h.target_name(), "headless");
  EXPECT_EQ(h.screen_width(), 640);
  EXPECT_EQ(h.screen_height(), 480);
  EXPECT_EQ(h.cursor_x(), 320);
  EXPECT_EQ(h.cursor_y(), 240);
}
