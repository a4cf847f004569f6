// The loader's command line: every option, good and bad values, and where
// the program's own command line begins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

using zorb::RunOptions;
using Args = std::vector<std::string>;

namespace {

RunOptions parse_ok(const Args& args, std::optional<std::string> env = std::nullopt) {
  RunOptions o;
  std::string error;
  EXPECT_TRUE(zorb::parse_run_options(args, env, o, error)) << error;
  return o;
}

}  // namespace

struct CommandLineCase {
  Args args;
  std::string command_line;
};

class OptionsCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(OptionsCommandLine, WhatFollowsTheOptionsIsTheProgramsLine) {
  EXPECT_EQ(parse_ok(GetParam().args).command_line, GetParam().command_line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsCommandLine,
    ::testing::Values(CommandLineCase{{}, ""}, CommandLineCase{{"/c"}, "/c"},
                      CommandLineCase{{"/s"}, "/s"},
                      CommandLineCase{{"--headless", "/s"}, "/s"},
                      CommandLineCase{{"-c"}, "-c"}, CommandLineCase{{"-s"}, "-s"},
                      CommandLineCase{{"-c:1234"}, "-c:1234"},
                      // Joined with single spaces; options after it belong to it.
                      CommandLineCase{{"/c", "a", "b"}, "/c a b"},
                      CommandLineCase{{"/s", "--headless"}, "/s --headless"},
                      CommandLineCase{{"--", "--headless"}, "--headless"},
                      CommandLineCase{{"--for", "5", "--", "-x", "y"}, "-x y"},
                      CommandLineCase{{"--"}, ""}, CommandLineCase{{"", "x"}, " x"},
                      CommandLineCase{{"hello"}, "hello"}));

TEST(OptionsValues, EveryOptionSetsItsField) {
  RunOptions o = parse_ok({"--headless", "--screen", "640x480", "--windir", "/tmp/w", "--clock",
                           "1000", "--for", "2.5", "--input", "in.txt", "--screenshot", "s.png",
                           "--record", "r.gif", "--trace", "t.jsonl", "--scale", "3", "/s"});
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.screen_w, 640);
  EXPECT_EQ(o.screen_h, 480);
  EXPECT_EQ(o.windir, "/tmp/w");
  EXPECT_EQ(o.clock_seconds, 1000);
  ASSERT_TRUE(o.for_seconds);
  EXPECT_DOUBLE_EQ(*o.for_seconds, 2.5);
  EXPECT_EQ(o.input_file, "in.txt");
  EXPECT_EQ(o.screenshot_file, "s.png");
  EXPECT_EQ(o.record_file, "r.gif");
  EXPECT_EQ(o.trace_file, "t.jsonl");
  EXPECT_EQ(o.scale, 3);
  EXPECT_EQ(o.command_line, "/s");
  EXPECT_FALSE(o.window);
  EXPECT_FALSE(o.root);
  EXPECT_FALSE(o.window_id);
}

TEST(OptionsValues, EqualsFormAndLaterValuesWin) {
  RunOptions o = parse_ok({"--screen=800x600", "--for=1", "--for", "7"});
  EXPECT_EQ(o.screen_w, 800);
  EXPECT_EQ(o.screen_h, 600);
  EXPECT_DOUBLE_EQ(*o.for_seconds, 7);
}

TEST(OptionsValues, DefaultsWhenNothingIsGiven) {
  RunOptions o = parse_ok({});
  EXPECT_FALSE(o.headless);
  EXPECT_FALSE(o.screen_w);
  EXPECT_FALSE(o.for_seconds);
  EXPECT_FALSE(o.clock_seconds);
  EXPECT_EQ(o.scale, 1);
  EXPECT_TRUE(o.windir.empty());
  EXPECT_FALSE(o.help);
  EXPECT_FALSE(o.version);
}

TEST(OptionsValues, HelpAndVersion) {
  EXPECT_TRUE(parse_ok({"--help"}).help);
  EXPECT_TRUE(parse_ok({"--version"}).version);
}

struct XssCase {
  Args args;
  std::optional<std::string> env;
  bool root;
  std::optional<unsigned long> window_id;
};

class OptionsXScreenSaver : public ::testing::TestWithParam<XssCase> {};

TEST_P(OptionsXScreenSaver, RunsAsTheSaverOnTheGivenWindow) {
  const XssCase& c = GetParam();
  RunOptions o = parse_ok(c.args, c.env);
  EXPECT_EQ(o.root, c.root);
  EXPECT_EQ(o.window_id, c.window_id);
  EXPECT_EQ(o.command_line, "/s");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsXScreenSaver,
    ::testing::Values(XssCase{{"-root"}, std::nullopt, true, std::nullopt},
                      XssCase{{"--root"}, std::nullopt, true, std::nullopt},
                      XssCase{{"-root"}, "0x2a00005", true, 0x2a00005ul},
                      XssCase{{"-root"}, "4711", true, 4711ul},
                      XssCase{{"-window-id", "0x1c00003"}, std::nullopt, false, 0x1c00003ul},
                      XssCase{{"--window-id", "123"}, std::nullopt, false, 123ul},
                      XssCase{{"--window-id=0XFF"}, std::nullopt, false, 255ul},
                      // The explicit id wins over the environment.
                      XssCase{{"-root", "-window-id", "0x10"}, "0x20", true, 0x10ul},
                      // Whatever command line follows, the saver runs.
                      XssCase{{"-root", "/c"}, std::nullopt, true, std::nullopt}));

TEST(OptionsXScreenSaver, EnvironmentIsIgnoredWithoutRoot) {
  RunOptions o = parse_ok({"/c"}, "0x2a00005");
  EXPECT_FALSE(o.window_id);
  EXPECT_EQ(o.command_line, "/c");
}

struct BadCase {
  Args args;
  std::optional<std::string> env;
  std::string names;  // the message must name this
};

class OptionsBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(OptionsBad, OneLineMessageNamingIt) {
  const BadCase& c = GetParam();
  RunOptions o;
  std::string error;
  ASSERT_FALSE(zorb::parse_run_options(c.args, c.env, o, error));
  EXPECT_NE(error.find(c.names), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsBad,
    ::testing::Values(
        BadCase{{"--frobnicate"}, std::nullopt, "--frobnicate"},
        BadCase{{"-x"}, std::nullopt, "-x"},
        BadCase{{"-headless"}, std::nullopt, "-headless"},
        BadCase{{"--screen"}, std::nullopt, "--screen"},
        BadCase{{"--screen", "1024"}, std::nullopt, "1024"},
        BadCase{{"--screen", "0x768"}, std::nullopt, "0x768"},
        BadCase{{"--screen", "1024x"}, std::nullopt, "1024x"},
        BadCase{{"--screen", "-5x5"}, std::nullopt, "-5x5"},
        BadCase{{"--screen", "99999x10"}, std::nullopt, "99999x10"},
        BadCase{{"--screen="}, std::nullopt, "--screen"},
        BadCase{{"--scale", "0"}, std::nullopt, "--scale"},
        BadCase{{"--scale", "two"}, std::nullopt, "two"},
        BadCase{{"--clock", "-1"}, std::nullopt, "--clock"},
        BadCase{{"--clock", "12abc"}, std::nullopt, "12abc"},
        BadCase{{"--for", "0"}, std::nullopt, "--for"},
        BadCase{{"--for", "abc"}, std::nullopt, "abc"},
        BadCase{{"--for", "1000000.5"}, std::nullopt, "1000000.5"},
        BadCase{{"--for", "1e3"}, std::nullopt, "1e3"},
        BadCase{{"--for", "inf"}, std::nullopt, "inf"},
        BadCase{{"--for", "5."}, std::nullopt, "5."},
        BadCase{{"--for", "2000000"}, std::nullopt, "2000000"},
        BadCase{{"--for"}, std::nullopt, "--for"},
        BadCase{{"--input"}, std::nullopt, "--input"},
        BadCase{{"--trace", ""}, std::nullopt, "--trace"},
        BadCase{{"--windir"}, std::nullopt, "--windir"},
        BadCase{{"--headless=yes"}, std::nullopt, "--headless"},
        BadCase{{"--window-id", "0"}, std::nullopt, "--window-id"},
        BadCase{{"-window-id", "0xZZ"}, std::nullopt, "0xZZ"},
        BadCase{{"-window-id"}, std::nullopt, "-window-id"},
        BadCase{{"-root"}, "nonsense", "XSCREENSAVER_WINDOW"},
        BadCase{{"--headless", "--window"}, std::nullopt, "--headless"},
        BadCase{{"--headless", "-root"}, std::nullopt, "-root"},
        BadCase{{"--window", "--window-id", "5"}, std::nullopt, "--window"},
        BadCase{{"--window", "--input", "x"}, std::nullopt, "--input"},
        BadCase{{"--desktop=1"}, std::nullopt, "--desktop"},
        BadCase{{"--headless", "--desktop"}, std::nullopt, "--desktop"},
        BadCase{{"--desktop", "-root"}, std::nullopt, "--desktop"},
        BadCase{{"--desktop", "--input", "x"}, std::nullopt, "--input"},
        BadCase{{"-root", "--record", "x.gif"}, std::nullopt, "--record"}));
