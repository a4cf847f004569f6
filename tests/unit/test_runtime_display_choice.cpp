// Which display a run opens: the environment, SDL_VIDEODRIVER and
// --display-driver, the XScreenSaver case, and the one line when none opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_choice.h"
#include "options.h"

using zorb::DisplayDriver;
using zorb::DisplayEnv;
using zorb::DisplayTry;

namespace {

// Short names keep the table rows below readable. The rows use them for the driver list given by
// the option, and describe() tells a try's driver by comparing it with X alone.
constexpr DisplayDriver X = DisplayDriver::X11;
constexpr DisplayDriver W = DisplayDriver::Wayland;

// Rows fill this struct by position, so a field added or moved here shifts the meaning of every
// row in the table. A row expects one of three outcomes: headless, a list of tries, or an error.
// Headless and error rows leave the tries empty.
struct PlanCase {
  const char* what;
  // The rows give four strings in this order: the X display, the Wayland display, SDL_VIDEODRIVER
  // and the handed Wayland socket. An empty string stands for a variable that names nothing.
  DisplayEnv env;
  // An empty list means the option was not given, so the order comes from the environment.
  std::vector<DisplayDriver> option;
  // True for a run inside an XScreenSaver window. It leaves only X11 to try, even when
  // SDL_VIDEODRIVER asks for wayland.
  bool embedded;
  // Expected: headless, or these tries ("x11 :1", "wayland w-1"), or an error naming this.
  bool headless;
  std::vector<std::string> tries;
  // A fragment to look for, not the whole message; empty when the plan must succeed. The value
  // "-root" also selects the expected error code 2 in the test body.
  std::string error;
};

// Any driver other than X is written as wayland. A handed socket has its variable and number as
// its name, so it reads "wayland WAYLAND_SOCKET=5".
std::string describe(const DisplayTry& t) {
  return std::string(t.driver == X ? "x11 " : "wayland ") + t.name;
}

class DisplayPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(DisplayPlanTest, TriesTheNamedDisplaysInOrder) {
  const PlanCase& c = GetParam();
  const zorb::DisplayPlan plan = zorb::plan_display(c.env, c.option, c.embedded);
  EXPECT_EQ(plan.headless, c.headless);
  // Comparing the tries as text checks their number and order in one step and makes a mismatch
  // readable. Since error rows expect an empty list, it also proves that a refused plan leaves
  // nothing to open.
  std::vector<std::string> tries;
  for (const DisplayTry& t : plan.tries) tries.push_back(describe(t));
  EXPECT_EQ(tries, c.tries);
  if (c.error.empty()) {
    EXPECT_EQ(plan.error, "");
  } else {
    // Contradicting options are a usage error; a display not named, a failed run.
    EXPECT_EQ(plan.error_code, c.error == "-root" ? 2 : 1) << plan.error;
    EXPECT_NE(plan.error.find(c.error), std::string::npos) << plan.error;
    EXPECT_EQ(plan.error.find('\n'), std::string::npos);
  }
}

// SDL_VIDEODRIVER only reorders: with both displays set, "dummy,wayland" skips dummy, puts wayland
// first and still keeps x11 as the second try. The option restricts: {X} in the same environment
// leaves "x11 :1" alone, and fails if DISPLAY is unset rather than falling back to Wayland. Test
// names come from the row's index, as googletest allows no spaces or punctuation in them, so a row
// inserted midway renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayPlanTest,
    ::testing::Values(
        PlanCase{"nothing named: headless", {"", "", "", ""}, {}, false, true, {}, ""},
        PlanCase{"nothing named, whatever SDL says", {"", "", "wayland", ""}, {X}, false, true, {}, ""},
        PlanCase{"X11 only", {":1", "", "", ""}, {}, false, false, {"x11 :1"}, ""},
        PlanCase{"Wayland only", {"", "w-1", "", ""}, {}, false, false, {"wayland w-1"}, ""},
        PlanCase{"both: X11 first", {":1", "w-1", "", ""}, {}, false, false, {"x11 :1", "wayland w-1"}, ""},
        PlanCase{"SDL_VIDEODRIVER turns the order", {":1", "w-1", "wayland", ""}, {}, false, false,
                 {"wayland w-1", "x11 :1"}, ""},
        PlanCase{"SDL_VIDEODRIVER list", {":1", "w-1", "wayland,x11", ""}, {}, false, false,
                 {"wayland w-1", "x11 :1"}, ""},
        PlanCase{"SDL's offscreen and dummy are never taken", {":1", "w-1", "offscreen,dummy", ""}, {}, false,
                 false, {"x11 :1", "wayland w-1"}, ""},
        PlanCase{"dummy before wayland: wayland first", {":1", "w-1", "dummy,wayland", ""}, {}, false, false,
                 {"wayland w-1", "x11 :1"}, ""},
        PlanCase{"the option wins over SDL_VIDEODRIVER", {":1", "w-1", "wayland", ""}, {X}, false, false,
                 {"x11 :1"}, ""},
        PlanCase{"the option's order", {":1", "w-1", "", ""}, {W, X}, false, false, {"wayland w-1", "x11 :1"},
                 ""},
        PlanCase{"the option names an unset display", {"", "w-1", "", ""}, {X}, false, false, {},
                 "DISPLAY is unset"},
        PlanCase{"both asked, neither set but a third", {"", "w-1", "", ""}, {X}, false, false, {}, "DISPLAY"},
        PlanCase{"XScreenSaver: X11 only, SDL_VIDEODRIVER aside", {":1", "w-1", "wayland", ""}, {}, true, false,
                 {"x11 :1"}, ""},
        PlanCase{"XScreenSaver without an X display", {"", "w-1", "", ""}, {}, true, false, {},
                 "DISPLAY is unset"},
        PlanCase{"XScreenSaver told wayland", {":1", "", "", ""}, {W}, true, false, {}, "-root"},
        // A locker that shows the saver inside its lock hands it a connection.
        PlanCase{"a handed socket alone", {"", "", "", "5"}, {}, false, false, {"wayland WAYLAND_SOCKET=5"}, ""},
        PlanCase{"a handed socket before WAYLAND_DISPLAY and DISPLAY", {":1", "w-1", "", "5"}, {}, false, false,
                 {"wayland WAYLAND_SOCKET=5", "x11 :1", "wayland w-1"}, ""},
        PlanCase{"a handed socket, asked for wayland", {"", "", "", "5"}, {W}, false, false,
                 {"wayland WAYLAND_SOCKET=5"}, ""},
        PlanCase{"a handed socket is no X display", {"", "", "", "5"}, {X}, false, false, {}, "DISPLAY is unset"},
        PlanCase{"XScreenSaver passes a handed socket over", {":1", "", "", "5"}, {}, true, false, {"x11 :1"},
                 ""}),
    [](const ::testing::TestParamInfo<PlanCase>& i) { return "Case" + std::to_string(i.index); });

// Names must match exactly, in lower case, with no repeats and no empty item, so "x11," fails for
// what follows its comma. SDL's own offscreen and dummy drivers are refused here, although the
// same words in SDL_VIDEODRIVER are merely skipped.
TEST(DisplayDrivers, ParsesTheAcceptedLists) {
  struct Case {
    std::string text;
    bool ok;
    std::vector<DisplayDriver> drivers;
  };
  for (const Case& c : std::vector<Case>{{"x11", true, {X}},
                                         {"wayland", true, {W}},
                                         {"x11,wayland", true, {X, W}},
                                         {"wayland,x11", true, {W, X}},
                                         {"", false, {}},
                                         {"x11,x11", false, {}},
                                         {"offscreen", false, {}},
                                         {"dummy", false, {}},
                                         {"x11,", false, {}},
                                         {"X11", false, {}}}) {
    // Filled beforehand so that a parser which appended would be caught: "x11" would then give W,
    // W, W, X instead of X. For refused text only the return value is checked.
    std::vector<DisplayDriver> out{W, W, W};
    EXPECT_EQ(zorb::parse_display_drivers(c.text, out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.drivers) << c.text;
    }
  }
}

// The same options object goes through both accepted parses, so the second must replace {W, X}
// with {X} and not add to it. The first also shows that the option takes its value with it,
// leaving just "/s" as the saver's command line.
TEST(DisplayDrivers, TheOptionSetsTheOrderAndRefusesOtherDrivers) {
  zorb::RunOptions o;
  std::string error;
  ASSERT_TRUE(zorb::parse_run_options({"--display-driver", "wayland,x11", "/s"}, std::nullopt, o, error))
      << error;
  EXPECT_EQ(o.display_drivers, (std::vector<DisplayDriver>{W, X}));
  EXPECT_EQ(o.command_line, "/s");
  ASSERT_TRUE(zorb::parse_run_options({"--display-driver=x11"}, std::nullopt, o, error)) << error;
  EXPECT_EQ(o.display_drivers, (std::vector<DisplayDriver>{X}));
  // The last entry is an empty value, which is given but names no driver; it must be refused like
  // the others, with the option named in the message.
  for (const char* bad : {"dummy", "offscreen", "x11,x11", ""}) {
    EXPECT_FALSE(zorb::parse_run_options({"--display-driver", bad}, std::nullopt, o, error)) << bad;
    EXPECT_NE(error.find("--display-driver"), std::string::npos) << error;
  }
}

// Reasons pair with tries by position. The first display follows "cannot open display", the next
// is joined with "nor", and each has its own reason in brackets. The texts are compared whole, so
// any change of wording must be made here too.
TEST(DisplayDrivers, OneLineNamesEveryDisplayTriedAndWhy) {
  EXPECT_EQ(zorb::cannot_open_message({DisplayTry{X, ":99"}}, {"no X server answers"}),
            "cannot open display :99 (no X server answers)");
  EXPECT_EQ(zorb::cannot_open_message({DisplayTry{X, ":99"}, DisplayTry{W, "wayland-9"}},
                                      {"no X server answers", "no Wayland compositor answers"}),
            "cannot open display :99 (no X server answers) nor wayland-9 (no Wayland compositor answers)");
}

}  // namespace
