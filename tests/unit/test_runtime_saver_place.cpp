// A saver run's place among the savers side by side, and the choice of
// cats as that run takes it.
#include <gtest/gtest.h>

#include "saver_place.h"

using zorb::IniSettings;

TEST(SaverPlace, FromMonitorOrIndex) {
  const struct {
    std::optional<int> monitor;
    bool embedded;
    const char* index;
    int want;
    int window = -1;  // the monitor that holds the window
  } cases[] = {
      {std::nullopt, false, nullptr, 0},
      {2, false, nullptr, 2},
      {1, true, "5", 1},              // the monitor's number wins
      {std::nullopt, true, "1", 1},   // xsecurelock's index, in its window
      {std::nullopt, true, "12", 12},
      {std::nullopt, false, "1", 0},  // full screen: not a window of a locker
      {std::nullopt, true, "", 0},
      {std::nullopt, true, "-1", 0},
      {std::nullopt, true, "1x", 0},
      {std::nullopt, true, "1000", 0},
      {std::nullopt, true, "99999999999999999999", 0},
      {std::nullopt, true, nullptr, 1, 1},     // XScreenSaver's window on monitor 1
      {std::nullopt, true, nullptr, 0, -1},    // on none, or unknown
      {std::nullopt, true, "0", 0, 1},         // the locker's index wins
      {std::nullopt, true, "", 0, 1},          // a set index that is no number: 0
      {std::nullopt, false, nullptr, 0, 1},    // full screen: its --monitor alone
      {3, true, nullptr, 3, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zorb::saver_place(c.monitor, c.embedded, c.index, c.window), c.want)
        << (c.monitor ? *c.monitor : -1) << " " << c.embedded << " " << (c.index ? c.index : "(unset)") << " " << c.window;
}

TEST(SaverPlace, CatsTurned) {
  const struct {
    std::vector<int> cats;
    int place;
    std::vector<int> want;
  } cases[] = {
      {{0, 1}, 0, {0, 1}},
      {{0, 1}, 1, {1, 0}},
      {{0, 1}, 2, {0, 1}},
      {{0, 1}, 3, {1, 0}},
      {{4, 17}, 1, {17, 4}},  // own cats' slots alike
      {{1}, 1, {1}},
      {{1}, 7, {1}},
      {{}, 1, {}},
  };
  for (const auto& c : cases) {
    IniSettings s;
    s.option = 1;
    s.interval = 9;
    s.cats = c.cats;
    const IniSettings got = zorb::at_place(s, c.place);
    EXPECT_EQ(got.cats, c.want) << c.place;
    EXPECT_EQ(got.option, 1);
    EXPECT_EQ(got.interval, 9);
  }
}
