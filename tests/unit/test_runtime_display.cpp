// Which display the loader asks the display host for: the setup's windows
// on the desktop, the setup or the saver in one window, full screen, or an
// XScreenSaver window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

using Mode = zorb::DisplayConfig::Mode;

struct DisplayCase {
  std::vector<std::string> args;
  Mode mode;
};

class LoaderDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(LoaderDisplay, TheCommandLinePicksTheMode) {
  const DisplayCase& c = GetParam();
  zorb::RunOptions o;
  std::string error;
  ASSERT_TRUE(zorb::parse_run_options(c.args, std::nullopt, o, error)) << error;
  const zorb::DisplayConfig d = zorb::display_config(o);
  EXPECT_EQ(int(d.mode), int(c.mode));
  EXPECT_NE(d.icon, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderDisplay,
    ::testing::Values(
        // The setup: each of its windows on the desktop.
        DisplayCase{{}, Mode::Native}, DisplayCase{{"/c"}, Mode::Native},
        DisplayCase{{"-c:1234"}, Mode::Native},
        // The setup on a screen of its own, in one window.
        DisplayCase{{"--desktop"}, Mode::Window}, DisplayCase{{"--window", "/c"}, Mode::Window},
        DisplayCase{{"--screen", "640x480"}, Mode::Window},
        DisplayCase{{"--scale", "2"}, Mode::Window},
        DisplayCase{{"--screenshot", "s.png", "/c"}, Mode::Window},
        // The saver.
        DisplayCase{{"/s"}, Mode::FullScreen}, DisplayCase{{"--window", "/s"}, Mode::Window},
        DisplayCase{{"--desktop", "/s"}, Mode::Window},
        DisplayCase{{"-window-id", "0x10"}, Mode::Embedded},
        DisplayCase{{"-root", "/c"}, Mode::Embedded}));

}  // namespace
