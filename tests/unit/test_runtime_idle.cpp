// zorb --idle: the idle time as written, how the option meets the others,
// the saver's command line and the watcher's own lock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "idle/inhibit_reason.h"
#include "idle_duration.h"
#include "idle_watcher.h"
#include "instance_lock.h"
#include "options.h"

using Args = std::vector<std::string>;

// Zero can mark a refusal because no accepted duration is zero: "0", "0s" and "0m" are themselves
// refused rows.
struct DurationCase {
  const char* text;
  uint64_t seconds;  // 0: refused
};

class IdleDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(IdleDuration, ReadsWholeSecondsMinutesAndHours) {
  // A start value that no row expects, so the refusal branch can tell an untouched result from one
  // that was overwritten before the text was found bad.
  uint64_t s = 12345;
  const bool ok = zorb::parse_idle_duration(GetParam().text, s);
  if (GetParam().seconds) {
    ASSERT_TRUE(ok) << GetParam().text;
    EXPECT_EQ(s, GetParam().seconds) << GetParam().text;
  } else {
    EXPECT_FALSE(ok) << GetParam().text;
    EXPECT_EQ(s, 12345u) << "a refused value changed the result";
  }
}

// The accepted range is 1 second to one day, tested on both sides in each unit: 86400, 1440m and
// 24h pass, while 86401, 1441m and 25h do not. The last two rows need an overflow check as well as
// the limit: 18446744073709551617 is 2^64 + 1 and would wrap to 1, and 307445734561825861 times 60
// is 2^64 + 44 and would wrap to 44, both of which look like valid durations.
INSTANTIATE_TEST_SUITE_P(
    Table, IdleDuration,
    ::testing::Values(DurationCase{"300", 300}, DurationCase{"300s", 300}, DurationCase{"5m", 300},
                      DurationCase{"1", 1}, DurationCase{"1h", 3600}, DurationCase{"90m", 5400},
                      DurationCase{"86400", 86400}, DurationCase{"24h", 86400},
                      DurationCase{"1440m", 86400}, DurationCase{"007", 7},
                      // refused
                      DurationCase{"0", 0}, DurationCase{"0s", 0}, DurationCase{"0m", 0},
                      DurationCase{"-5", 0}, DurationCase{"+5", 0}, DurationCase{"abc", 0},
                      DurationCase{"", 0}, DurationCase{"s", 0}, DurationCase{"5 m", 0},
                      DurationCase{" 5", 0}, DurationCase{"5M", 0}, DurationCase{"5ms", 0},
                      DurationCase{"1.5", 0}, DurationCase{"5d", 0}, DurationCase{"86401", 0},
                      DurationCase{"25h", 0}, DurationCase{"1441m", 0},
                      DurationCase{"100000000000", 0},
                      // would wrap around 64 bits when multiplied
                      DurationCase{"18446744073709551617", 0},
                      DurationCase{"307445734561825861m", 0}));

// Minutes are used only when they come out whole: 90 stays "90 s", while 300 becomes "5 min". From
// an hour up the parts are joined, so 5400 gives "1 h 30 min". This plain TEST can share its suite
// name with the parameterized one because the latter is registered under the prefix "Table/".
TEST(IdleDuration, IsWrittenAsAPersonWould) {
  EXPECT_EQ(zorb::idle_duration_text(2), "2 s");
  EXPECT_EQ(zorb::idle_duration_text(90), "90 s");
  EXPECT_EQ(zorb::idle_duration_text(300), "5 min");
  EXPECT_EQ(zorb::idle_duration_text(3600), "1 h");
  EXPECT_EQ(zorb::idle_duration_text(5400), "1 h 30 min");
}

namespace {

// Both the refused and the accepted tables go through this one call, so they differ only in their
// arguments.
bool parse(const Args& args, zorb::RunOptions& o, std::string& error) {
  return zorb::parse_run_options(args, std::nullopt, o, error);
}

}  // namespace

struct RefusedCase {
  Args args;
  const char* message;  // a part of the one line
};

class IdleRefused : public ::testing::TestWithParam<RefusedCase> {};

// The message is matched by a fragment, so its other words may change, but it must stay free of
// line breaks.
TEST_P(IdleRefused, InOneLine) {
  zorb::RunOptions o;
  std::string error;
  ASSERT_FALSE(parse(GetParam().args, o, error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// Three kinds of refusal meet here: a value that is bad or absent, an option that cannot go with
// --idle, and --idle-inhibit without the --idle it depends on. The "/c" row is different in that
// the conflict lies in the saver's command line and not in an option.
INSTANTIATE_TEST_SUITE_P(
    Table, IdleRefused,
    ::testing::Values(RefusedCase{{"--idle", "0"}, "bad value '0' for --idle"},
                      RefusedCase{{"--idle", "-5"}, "bad value '-5' for --idle"},
                      RefusedCase{{"--idle", "abc"}, "bad value 'abc' for --idle"},
                      RefusedCase{{"--idle", "100000000000"}, "bad value '100000000000'"},
                      RefusedCase{{"--idle"}, "needs a value"},
                      RefusedCase{{"--idle", "5m", "--headless"}, "--idle cannot be used with --headless"},
                      RefusedCase{{"--idle", "5m", "-root"}, "--idle cannot be used with -root"},
                      RefusedCase{{"--idle", "5m", "--window-id", "0x400001"}, "--window-id"},
                      RefusedCase{{"--idle", "5m", "--clock", "0"}, "--idle cannot be used with --clock"},
                      RefusedCase{{"--idle", "5m", "/c"}, "not the setup window"},
                      RefusedCase{{"--idle", "5m", "--idle-inhibit", "music"}, "bad value 'music'"},
                      RefusedCase{{"--idle-inhibit", "all"}, "give --idle with it"},
                      RefusedCase{{"--idle-status", "--idle", "5m"}, "--idle-status cannot be used with --idle"}));

// Here saver is the complete expected argument list, compared element by element, so order and
// splitting both count.
struct SaverArgsCase {
  Args args;
  Args saver;
};

class IdleSaverArguments : public ::testing::TestWithParam<SaverArgsCase> {};

TEST_P(IdleSaverArguments, AreTheSaversOptionsInOrderThenItsCommandLine) {
  zorb::RunOptions o;
  std::string error;
  ASSERT_TRUE(parse(GetParam().args, o, error)) << error;
  // Checked before the list is built, since saver arguments only make sense for a run that was
  // parsed as a watcher.
  ASSERT_TRUE(o.idle_seconds);
  EXPECT_EQ(zorb::saver_arguments(o), GetParam().saver);
}

// The list is rebuilt, not copied: "--option=still" comes out as the two arguments "--option" and
// "still", and --idle and --idle-inhibit vanish with their values. A "--" then separates the
// options from the command line, which is "/s" when none was given. A command line that was given
// keeps its spelling, so "-s" stays "-s".
INSTANTIATE_TEST_SUITE_P(
    Table, IdleSaverArguments,
    ::testing::Values(
        SaverArgsCase{{"--idle", "5m"}, {"--", "/s"}},
        SaverArgsCase{{"--idle=300s"}, {"--", "/s"}},
        SaverArgsCase{{"--idle", "2", "/s"}, {"--", "/s"}},
        // The watcher's own options stay with it.
        SaverArgsCase{{"--idle", "2", "--idle-inhibit", "all", "--cats", "sushi"},
                      {"--cats", "sushi", "--", "/s"}},
        SaverArgsCase{{"--window", "--idle", "2", "--option=still", "--windir", "/tmp/w x"},
                      {"--window", "--option", "still", "--windir", "/tmp/w x", "--", "/s"}},
        SaverArgsCase{{"--idle", "1h", "--cats", "sushi", "--scale", "2", "--display-driver",
                       "wayland"},
                      {"--cats", "sushi", "--scale", "2", "--display-driver", "wayland", "--", "/s"}},
        // A value that looks like an option stays one argument: no shell
        // ever reads it.
        SaverArgsCase{{"--idle", "2", "--windir", "$(touch x); --help", "--", "-s"},
                      {"--windir", "$(touch x); --help", "--", "-s"}}));

TEST(IdleWatcher, ItsLockNeverMeetsASaversOnTheSameDisplay) {
  // The environment as it was is put back at the end.
  struct Keep {
    // The optional keeps an unset variable apart from one set to an empty string, which must be
    // restored differently.
    std::vector<std::pair<const char*, std::optional<std::string>>> vars;
    Keep() {
      for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
        // The text is copied at once, because the pointer from getenv may no longer be valid after
        // the setenv calls below.
        const char* s = std::getenv(v);
        vars.emplace_back(v, s ? std::optional<std::string>(s) : std::nullopt);
      }
    }
    // Runs however the test ends. Without it, later tests in the same process would see the
    // made-up displays.
    ~Keep() {
      for (const auto& [v, s] : vars) s ? setenv(v, s->c_str(), 1) : unsetenv(v);
    }
  } keep;
  const std::string dir = "/run/user/1000";
  setenv("DISPLAY", ":5", 1);
  unsetenv("WAYLAND_DISPLAY");
  const std::string x11 = zorb::idle_lock_target();
  // Compares the socket names, not the targets, because two locks collide through the name they
  // bind. The second target is written out for display :5, the same one the watcher is on.
  EXPECT_NE(zorb::InstanceLock::socket_name(dir, x11),
            zorb::InstanceLock::socket_name(dir, "x11-:5-screen"));
  // Another display must give another target, or a watcher on :6 would be kept out by one on :5.
  setenv("DISPLAY", ":6", 1);
  EXPECT_NE(zorb::idle_lock_target(), x11);

  // A Wayland socket named relative to the runtime directory or by its
  // full path is one display.
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  // DISPLAY stays at ":6" for both calls, so the two targets can differ only through the spelling
  // of the Wayland socket. The short name has to be resolved against XDG_RUNTIME_DIR for them to
  // agree.
  setenv("WAYLAND_DISPLAY", "wayland-1", 1);
  const std::string relative = zorb::idle_lock_target();
  setenv("WAYLAND_DISPLAY", "/run/user/1000/wayland-1", 1);
  EXPECT_EQ(zorb::idle_lock_target(), relative);
}

// The reasons programs really send with org.freedesktop.ScreenSaver.Inhibit
// (and Plasma's policy agent lists): audio alone does not hold the saver off.
struct ReasonCase {
  // Only labels the row in a failure message; the function under test never sees it.
  const char* who;
  const char* reason;
  // True means the request is disregarded and the saver may still start.
  bool audio_only;
};

class InhibitReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(InhibitReason, AudioAloneDoesNotCount) {
  EXPECT_EQ(zorb::audio_only_reason(GetParam().reason), GetParam().audio_only)
      << GetParam().who << ": '" << GetParam().reason << "'";
}

// Doubt counts in favour of the program asking: an empty reason, or one that mentions neither
// sound nor music, holds the saver off. Mentioning video outweighs audio, as in "Playing audio and
// video". Case is ignored, and audio must stand as a word of its own: the hyphen in
// "audio-playing" ends it, while "audiovisual" does not match.
INSTANTIATE_TEST_SUITE_P(
    Table, InhibitReason,
    ::testing::Values(ReasonCase{"Firefox, a video", "video-playing", false},
                      ReasonCase{"Firefox, music", "audio-playing", true},
                      ReasonCase{"Chromium, a video", "Playing video", false},
                      ReasonCase{"Chromium, music", "Playing audio", true},
                      ReasonCase{"Chromium, a call", "WebRTC has active PeerConnections", false},
                      ReasonCase{"SDL games (Steam's too)", "Playing a game", false},
                      ReasonCase{"VLC", "Playing some media.", false},
                      ReasonCase{"a caller that gives no reason", "", false},
                      ReasonCase{"a music player", "Music is playing", true},
                      ReasonCase{"audio and video", "Playing audio and video", false},
                      ReasonCase{"upper case", "AUDIO-PLAYING", true},
                      ReasonCase{"a word that holds audio", "audiovisual presentation", false}));
