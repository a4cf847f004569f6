// The saver on several monitors without a display: which monitors get a
// run, the command line of each other run, the names of its files and
// lock, how the group ends; and the group's processes themselves, with
// plain programs standing in for the runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "headless_host.h"
#include "instance_lock.h"
#include "monitor_runs.h"
#include "options.h"
#include "win16.h"
#include "zorb/platform.h"
#include "zorb/run_state.h"

using zorb::DisplayConfig;
using zorb::MonitorRuns;
using zorb::ProcessEnd;
using zorb::Rect;
using Args = std::vector<std::string>;

namespace {

Rect r(int x, int y, int w, int h) { return Rect::xywh(x, y, w, h); }

// One monitor layout and the runs expected for it. `runs` holds indexes into `monitors`, in list
// order. With `one_space` false the boxes are not compared, so a box inside another still counts
// as a monitor.
struct RunCase {
  const char* what;
  std::vector<Rect> monitors;
  bool one_space;
  std::vector<int> runs;
};

}  // namespace

// A box that lies within another is dropped as its mirror, wherever it stands in the list:
// 1024x768 at 0,0 lies in 1280x800 at 0,0, so index 0 goes and {1} is left. Of two equal boxes
// each lies in the other, so the lower index has to win or neither would get a run.
TEST(MonitorList, EachMonitorButAMirroredOneGetsARun) {
  const RunCase cases[] = {
      {"side by side, of two sizes", {r(0, 0, 1280, 800), r(1280, 0, 1024, 768)}, true, {0, 1}},
      {"one inside the other (a smaller mirror)", {r(0, 0, 1280, 800), r(0, 0, 1024, 768)}, true, {0}},
      {"the mirror listed first", {r(0, 0, 1024, 768), r(0, 0, 1280, 800)}, true, {1}},
      {"two alike: the first is kept", {r(0, 0, 1024, 768), r(0, 0, 1024, 768)}, true, {0}},
      {"overlapping, neither inside the other", {r(0, 0, 1024, 768), r(800, 0, 1024, 768)}, true, {0, 1}},
      {"one of no area", {r(0, 0, 0, 768), r(0, 0, 1024, 768)}, true, {1}},
      {"three, the middle one a mirror", {r(0, 0, 1920, 1080), r(100, 100, 800, 600), r(1920, 0, 1280, 1024)}, true, {0, 2}},
      {"Wayland: each output its own window wherever it is", {r(0, 0, 1280, 800), r(0, 0, 1024, 768)}, false, {0, 1}},
      {"none", {}, true, {}},
  };
  for (const RunCase& c : cases) EXPECT_EQ(zorb::monitors_to_run(c.monitors, c.one_space), c.runs) << c.what;
}

TEST(MonitorList, OnlyTheFullScreenSaverOnSeveralMonitorsStartsOthers) {
  const std::vector<Rect> two = {r(0, 0, 1280, 800), r(1280, 0, 1024, 768)};
  const std::vector<Rect> three = {r(0, 0, 1280, 800), r(1280, 0, 1024, 768), r(2304, 0, 800, 600)};
  const std::vector<Rect> mirrored = {r(0, 0, 1280, 800), r(0, 0, 1024, 768)};
  DisplayConfig full;
  full.mode = DisplayConfig::Mode::FullScreen;
  DisplayConfig window;
  window.mode = DisplayConfig::Mode::Window;
  DisplayConfig embedded;
  embedded.mode = DisplayConfig::Mode::Embedded;
  // Copied from `full` so that the driver alone differs: the same `mirrored` boxes then give one
  // screen in one row and two outputs in the other.
  DisplayConfig wayland = full;
  wayland.driver = DisplayConfig::Driver::Wayland;
  zorb::RunOptions each, span, one;
  span.monitors_span = true;
  one.monitor = 1;

  struct Case {
    const char* what;
    const zorb::RunOptions& options;
    const DisplayConfig& display;
    const std::vector<Rect>& monitors;
    // Empty when the run is not tied to a monitor, which is not the same as 0, the first monitor's
    // index.
    std::optional<int> own;
    std::vector<int> others;
  };
  // The rows hold references to the options, displays and lists above, which must outlive the
  // loop. The list `{two[0]}` is a temporary bound by brace initialization, which the language
  // keeps alive as long as `cases`.
  const Case cases[] = {
      {"two monitors", each, full, two, 0, {1}},
      {"three monitors", each, full, three, 0, {1, 2}},
      {"a mirror: one screen, as before", each, full, mirrored, std::nullopt, {}},
      {"a Wayland output inside another's box is still an output", each, wayland, mirrored, 0, {1}},
      {"--monitors span", span, full, two, std::nullopt, {}},
      {"--monitor 1: that one alone", one, full, two, 1, {}},
      {"a window of its own", each, window, two, std::nullopt, {}},
      {"under XScreenSaver (it runs one hack per monitor itself)", each, embedded, two, std::nullopt, {}},
      {"one monitor", each, full, {two[0]}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const zorb::MonitorChoice got = zorb::choose_monitors(c.options, c.display, c.monitors);
    EXPECT_EQ(got.own, c.own) << c.what;
    EXPECT_EQ(got.others, c.others) << c.what;
  }
}

TEST(MonitorRunArgs, FilesOfAnotherMonitorHaveItsNumberBeforeTheExtension) {
  // The extension starts at the last dot of the last path component, so the dot in "dir.d" does
  // not count. A dot that begins the name does not either: "a/.trace" has no extension and gets
  // its number at the end.
  const std::pair<const char*, const char*> cases[] = {
      {"trace.json", "trace-1.json"},
      {"/tmp/x.trace.fifo", "/tmp/x.trace-1.fifo"},
      {"shot.png", "shot-1.png"},
      {"dir.d/trace", "dir.d/trace-1"},
      {"a/.trace", "a/.trace-1"},
      {"trace", "trace-1"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(zorb::path_for_monitor(path, 1), want) << path;
}

TEST(MonitorRunArgs, AnotherMonitorsRunGetsTheFirstsOptionsForItsMonitor) {
  struct Case {
    Args first;
    Args other;
  };
  // `first` has no program name, while `other` starts with one, as an argv does. Options are
  // rewritten as --name=value, file names get the number, --monitors is dropped, and --monitor=1
  // and "--" go in front of the program's own line. The joined form is what keeps "-odd" a value
  // when it is parsed again.
  const Case cases[] = {
      {{"/s"}, {"zorb", "--monitor=1", "--", "/s"}},
      {{"--windir", "/w", "--trace=t.json", "--monitors", "each", "/s"},
       {"zorb", "--windir=/w", "--trace=t-1.json", "--monitor=1", "--", "/s"}},
      {{"--screenshot", "out/shot.png", "--record=a.gif", "--for", "5", "--option", "still", "-s"},
       {"zorb", "--screenshot=out/shot-1.png", "--record=a-1.gif", "--for=5", "--option=still",
        "--monitor=1", "--", "-s"}},
      {{"--scale", "2", "--monitors=each", "--", "/s", "extra"},
       {"zorb", "--scale=2", "--monitor=1", "--", "/s", "extra"}},
      // A value that looks like an option stays the value it was.
      {{"--windir", "-odd", "--cats", "Sushi, Fluffy", "/s"},
       {"zorb", "--windir=-odd", "--cats=Sushi, Fluffy", "--monitor=1", "--", "/s"}},
  };
  for (const Case& c : cases) EXPECT_EQ(zorb::monitor_run_args(c.first, 1), c.other) << c.first[0];
}

TEST(MonitorRunArgs, TheOtherRunReadsTheSameRunForItsMonitor) {
  const Args first = {"--windir", "/w", "--option", "floating", "--cats=1", "--trace", "/t/run.json",
                      "--scale", "2", "--display-driver", "wayland", "/s"};
  zorb::RunOptions a, b;
  std::string error;
  ASSERT_TRUE(zorb::parse_run_options(first, std::nullopt, a, error)) << error;
  const Args other = zorb::monitor_run_args(first, 2);
  // The parser takes arguments without the program name, hence the `begin() + 1`. This closes the
  // circle: what monitor_run_args() writes must parse back to the same options, apart from the
  // monitor and the file names.
  ASSERT_TRUE(zorb::parse_run_options(Args(other.begin() + 1, other.end()), std::nullopt, b, error)) << error;
  EXPECT_EQ(b.monitor, 2);
  EXPECT_FALSE(a.monitor);
  EXPECT_EQ(b.trace_file, "/t/run-2.json");
  EXPECT_EQ(b.windir, a.windir);
  EXPECT_EQ(b.settings.option, a.settings.option);
  EXPECT_EQ(b.settings.cats, a.settings.cats);
  EXPECT_EQ(b.scale, a.scale);
  EXPECT_EQ(b.display_drivers, a.display_drivers);
  EXPECT_EQ(b.command_line, a.command_line);
  EXPECT_TRUE(b.warnings.empty());
}

TEST(MonitorRunArgs, MonitorAndSpanDoNotGoTogether) {
  zorb::RunOptions o;
  std::string error;
  EXPECT_FALSE(zorb::parse_run_options({"--monitor", "1", "--monitors", "span", "/s"}, std::nullopt, o, error));
  EXPECT_EQ(error, "--monitor cannot be used with --monitors span");
  EXPECT_FALSE(zorb::parse_run_options({"--monitors", "both", "/s"}, std::nullopt, o, error));
  EXPECT_EQ(error, "bad value 'both' for --monitors: expected each or span");
  // The same words that fail above for "both" pass here in capitals, so the value is matched
  // without regard to case.
  ASSERT_TRUE(zorb::parse_run_options({"--monitors", "SPAN", "/s"}, std::nullopt, o, error)) << error;
  EXPECT_TRUE(o.monitors_span);
}

TEST(MonitorRunArgs, EachMonitorsRunHasALockOfItsOwnBesideTheScreens) {
  using zorb::InstanceLock;
  const std::string screen = "x11-:5-screen";
  EXPECT_EQ(zorb::monitor_lock_target(screen, std::nullopt), screen);
  const std::string one = zorb::monitor_lock_target(screen, 1);
  // Socket names are compared, not the targets, because socket_name() brings different spellings
  // of a display together. The monitor's part has to survive that step, and must not hinder it
  // either.
  EXPECT_NE(InstanceLock::socket_name("/run", one), InstanceLock::socket_name("/run", screen));
  EXPECT_NE(InstanceLock::socket_name("/run", one),
            InstanceLock::socket_name("/run", zorb::monitor_lock_target(screen, 2)));
  // The display is still spelled one way, however DISPLAY wrote it.
  EXPECT_EQ(InstanceLock::socket_name("/run", one),
            InstanceLock::socket_name("/run", zorb::monitor_lock_target("x11-unix:5.0-screen", 1)));
}

TEST(MonitorGroupEnd, TheFirstEndsAsTheRunThatEndedFirst) {
  // The codes of ends by signal are 128 plus the signal's number: 143 is 128 + 15 for SIGTERM, 137
  // is 128 + 9 for SIGKILL.
  const ProcessEnd key{0, 0}, term{143, SIGTERM}, failed{1, 0}, killed{137, SIGKILL};
  struct Case {
    const char* what;
    ProcessEnd own;
    bool own_ended_by_other;
    std::optional<ProcessEnd> first_other;
    ProcessEnd want;
  };
  // The other's end counts when it is what ended the first. It then passes through as it is for an
  // exit or SIGHUP, while SIGKILL and SIGSEGV become a plain failure, {1, 0}. In the last row the
  // first ended by itself, so its own {0, 0} stands although another had failed.
  const Case cases[] = {
      {"a key on the first's monitor", key, false, std::nullopt, key},
      {"a key on another monitor", term, true, key, key},
      {"another could not run", term, true, failed, failed},
      {"another was killed", term, true, killed, failed},
      {"another crashed", term, true, ProcessEnd{139, SIGSEGV}, failed},
      {"another was sent SIGHUP", term, true, ProcessEnd{129, SIGHUP}, ProcessEnd{129, SIGHUP}},
      {"the first was sent SIGTERM", term, false, std::nullopt, term},
      {"the first ended before the other's end was seen", key, false, failed, key},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zorb::group_end(c.own, c.own_ended_by_other, c.first_other), c.want) << c.what;
}

namespace {

// Of the type that a signal handler may write. The tests that check the count set it to 0 first,
// since it is shared by all tests in the process.
volatile sig_atomic_t g_ended_calls = 0;
void count_end() { g_ended_calls = g_ended_calls + 1; }

// Whether the process is gone or a zombie (its parent gone, nobody reaped it).
bool process_ended(pid_t pid) {
  // No readable stat file means that the process is gone.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The name in parentheses may itself hold blanks and parentheses, so the search is for the last
  // one. The state letter is two characters on: in "12 (sleep) Z 1" the parenthesis is at 9 and
  // the Z at 11.
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

// Polls every 10 ms, up to 1000 times, so it gives up after about 10 s. `done` is called once more
// for the result, so it should be a condition that stays true once reached.
bool wait_for(const std::function<bool()>& done) {
  // A bound against a hang, not a measure.
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

}  // namespace

TEST(MonitorGroupProcesses, WhenOneEndsTheFirstIsToldAndTheOthersAreEnded) {
  g_ended_calls = 0;
  MonitorRuns runs;
  std::string error;
  // The path and the argument list are separate: each list begins with its own argv[0], and env
  // then looks up the real command. `false` exits at once with 1, while the sleep lasts far longer
  // than the test needs.
  ASSERT_TRUE(runs.start("/usr/bin/env", {{"env", "sleep", "30"}, {"env", "false"}}, error, count_end))
      << error;
  const std::vector<pid_t> pids = runs.pids();
  ASSERT_EQ(pids.size(), 2u);
  // The other's end must have been seen before finish() is called. Otherwise the first would count
  // as ended by itself, and its 143 would stand instead of the other's 1.
  ASSERT_TRUE(wait_for([] { return g_ended_calls > 0; }));
  // The first's run was ended by that (as SIGTERM would): the group ends as
  // the other did, and the one still sleeping is ended.
  EXPECT_EQ(runs.finish({143, SIGTERM}), (ProcessEnd{1, 0}));
  // Still 1 after finish(): ending the sleeping process must not call back a second time.
  EXPECT_EQ(g_ended_calls, 1);
  for (pid_t p : pids) EXPECT_TRUE(process_ended(p)) << p;
  EXPECT_FALSE(runs.running());
}

TEST(MonitorGroupProcesses, WhenTheFirstEndsFirstItEndsTheOthers) {
  g_ended_calls = 0;
  MonitorRuns runs;
  std::string error;
  ASSERT_TRUE(runs.start("/usr/bin/env", {{"env", "sleep", "30"}, {"env", "sleep", "30"}}, error, count_end))
      << error;
  const std::vector<pid_t> pids = runs.pids();
  ASSERT_EQ(pids.size(), 2u);
  // Both must be alive here, or the check after finish() would prove nothing.
  for (pid_t p : pids) EXPECT_FALSE(process_ended(p)) << p;
  EXPECT_EQ(runs.finish({0, 0}), (ProcessEnd{0, 0}));
  EXPECT_EQ(g_ended_calls, 0);
  for (pid_t p : pids) EXPECT_TRUE(process_ended(p)) << p;
}

TEST(MonitorGroupProcesses, AProgramThatCannotBeRunIsReportedAndNothingIsLeft) {
  g_ended_calls = 0;
  MonitorRuns runs;
  std::string error;
  // A failed exec has to come back through start() itself, with the system's reason, and not as
  // the early end of a run: the callback count stays 0.
  EXPECT_FALSE(runs.start("/nonexistent/zorb", {{"zorb", "--monitor=1"}}, error, count_end));
  EXPECT_EQ(error, "cannot run /nonexistent/zorb: No such file or directory");
  EXPECT_FALSE(runs.running());
  EXPECT_EQ(g_ended_calls, 0);
}

TEST(MonitorGroupProcesses, KilledOutrightTheFirstTakesTheOthersWithIt) {
  // A first that dies without a word: a child of this test starts a group
  // and is killed; its run (a sleep) must not outlive it.
  int report[2];
  // The run is a child of the forked process, not of this one, so its pid has to be sent over.
  ASSERT_EQ(pipe(report), 0);
  const pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    close(report[0]);
    static MonitorRuns runs;
    std::string error;
    // _exit() leaves the forked copy without running destructors or the test program's exit
    // handlers.
    if (!runs.start("/usr/bin/env", {{"env", "sleep", "30"}}, error, count_end)) _exit(1);
    const pid_t p = runs.pids().empty() ? 0 : runs.pids().front();
    if (write(report[1], &p, sizeof p) != sizeof p) _exit(1);
    pause();
    _exit(0);
  }
  // With this copy of the write end open, read() would wait forever if the child left without
  // writing.
  close(report[1]);
  pid_t run = 0;
  ASSERT_EQ(read(report[0], &run, sizeof run), ssize_t(sizeof run));
  close(report[0]);
  ASSERT_GT(run, 0);
  EXPECT_FALSE(process_ended(run));
  // SIGKILL cannot be caught, so the first gets no chance to end its run. Whatever ends it must
  // have been arranged when the run was started.
  kill(first, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(wait_for([&] { return process_ended(run); })) << "the run outlived its first";
}

namespace {

// Monitor N's run sees the calendar N seconds ahead of the first's, through
// the program's own time(), and everything else of its host as it is: the
// same screen, clock and pixels.
TEST(MonitorClock, MonitorNsRunSeesTheCalendarNSecondsAhead) {
  // Monitor 0 is the case with no shift. The others show that the shift is N itself: for 7 the
  // time is 1700000007.
  for (const int n : {0, 1, 2, 3, 7}) {
    SCOPED_TRACE("monitor " + std::to_string(n));
    zorb::HeadlessConfig hc;
    hc.width = 32;
    hc.height = 24;
    hc.calendar_start = 1700000000;
    zorb::HeadlessHost inner(hc);
    zorb::MonitorClockHost host(inner, n);
    zorb::PlatformConfig pc;
    pc.host = &host;
    zorb::platform_start(pc);
    long seen = 0;
    EXPECT_EQ(crt_time(&seen), 1700000000L + n);
    EXPECT_EQ(seen, 1700000000L + n);
    EXPECT_EQ(host.now_ms(), inner.now_ms());
    EXPECT_EQ(host.screen_width(), 32);
    EXPECT_EQ(host.framebuffer(), inner.framebuffer());
    EXPECT_EQ(&zorb::screen(), inner.framebuffer()) << "the platform draws into the inner host's pixels";
    // The checks above are EXPECTs, so a failed one still gets here and the next pass can start
    // the platform afresh.
    zorb::platform_stop();
  }
}

}  // namespace
