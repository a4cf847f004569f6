// The X server's blanking as the X11 host keeps it: the screen saver and
// the monitor's power each hide the saver, and only the end of the last
// of them shows it again. Xvfb has no DPMS, so the monitor's side is tried
// here alone (the screen saver's is tried on Xvfb end to end).
#include <gtest/gtest.h>

#include "x11_blanking.h"

TEST(X11Blanking, SaverAndMonitorTogether) {
  using Change = zorb::x11::ServerBlanking::Change;
  enum What { Saver, Monitor };
  struct Step {
    What what;
    bool on;  // saver on / monitor off
    Change want;
    bool hidden;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"saver on and off", {{Saver, true, Change::Hidden, true}, {Saver, false, Change::Shown, false}}},
      {"monitor off and on", {{Monitor, true, Change::Hidden, true}, {Monitor, false, Change::Shown, false}}},
      {"said twice", {{Monitor, true, Change::Hidden, true}, {Monitor, true, Change::Unchanged, true},
                      {Saver, false, Change::Unchanged, true}, {Monitor, false, Change::Shown, false},
                      {Monitor, false, Change::Unchanged, false}}},
      // The saver on, then the monitor off (the usual order): its end
      // alone does not show anything; the monitor coming on does.
      {"saver, then monitor", {{Saver, true, Change::Hidden, true}, {Monitor, true, Change::Unchanged, true},
                               {Saver, false, Change::Unchanged, true}, {Monitor, false, Change::Shown, false}}},
      {"monitor on first", {{Saver, true, Change::Hidden, true}, {Monitor, true, Change::Unchanged, true},
                            {Monitor, false, Change::Unchanged, true}, {Saver, false, Change::Shown, false}}},
  };
  for (const auto& c : cases) {
    zorb::x11::ServerBlanking b;  // no server: never hidden until told
    EXPECT_FALSE(b.hidden()) << c.name;
    EXPECT_FALSE(b.has_saver_events()) << c.name;
    int i = 0;
    for (const Step& s : c.steps) {
      const Change got = s.what == Saver ? b.saver_state(s.on) : b.monitor_power(s.on);
      EXPECT_EQ(got, s.want) << c.name << ", step " << i;
      EXPECT_EQ(b.hidden(), s.hidden) << c.name << ", step " << i;
      ++i;
    }
  }
}
