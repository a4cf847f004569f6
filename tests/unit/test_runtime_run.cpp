// The loader end to end, in-process: the command line, the choice between
// setup and saver, the end of a run, the files it writes and the second
// instance.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "png_io.h"
#include "instance_lock.h"
#include "run.h"
#include "saver_harness.h"

using zorb_test::SaverRun;

namespace {

// Reads in binary so the bytes can be compared with a trace in memory. A file that cannot be
// opened gives an empty string.
std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

struct BadRun {
  std::vector<std::string> args;
  // A part of the message that shows which word, option or script line was refused; the rest of
  // the wording is left open.
  std::string names;
};

class RuntimeRunBadCommandLine : public ::testing::TestWithParam<BadRun> {};

// Runs a faulty command line and checks that it was turned down before the program started: exit
// 2, no trace, and one line that names the culprit.
TEST_P(RuntimeRunBadCommandLine, ExitsWithCode2AndRunsNothing) {
  SaverRun run;
  const std::string d = run.dir.path();
  std::vector<std::string> args;
  for (std::string a : GetParam().args) {
    // Replaces the '@' and keeps the slash, so "@/plain" becomes the run's directory followed by
    // "/plain". Other arguments pass unchanged.
    if (a.rfind("@/", 0) == 0) a = d + a.substr(1);  // "@/x": a path in the run's directory
    args.push_back(a);
  }
  run.script({"10 keydown Space", "5 keyup Space"});  // @/input.txt: out of order
  zorb_test::write_file(d + "/plain", "x");
  const zorb::RunResult& r = run.run(args);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_FALSE(r.ran);
  EXPECT_TRUE(r.trace.empty());
  ASSERT_FALSE(r.err.empty());
  // The first newline is also the last character, so there is exactly one line and it is ended
  // properly.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
  EXPECT_EQ(r.err.rfind("zorb: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(GetParam().names), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeRunBadCommandLine,
    ::testing::Values(BadRun{{"--nope", "/s"}, "--nope"},
                      BadRun{{"--for", "soon", "/s"}, "soon"},
                      BadRun{{"--screen", "10", "/s"}, "--screen"},
                      BadRun{{"--input", "@/missing.txt", "/s"}, "missing.txt"},
                      BadRun{{"--input", "@/input.txt", "/s"}, "line 2"},
                      BadRun{{"--trace", "@/no/such/dir/t.jsonl", "/s"}, "--trace"},
                      BadRun{{"--record", "@/no/such/dir/r.gif", "/s"}, "--record"},
                      BadRun{{"--windir", "@/plain", "/s"}, "--windir"}));

TEST(RuntimeRunInfo, HelpNamesEveryOptionAndTheScriptFormat) {
  zorb::RunResult r = zorb::run_program(zorb::linked_program, {"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(r.ran);
  // "--window " is searched with its trailing space because "--window-id" would otherwise satisfy
  // it, and a missing --window would go unnoticed.
  for (const char* s :
       {"Usage: zorb [OPTIONS] [--] [PROGRAM COMMAND LINE]", "--headless", "--window ",
        "--scale", "--screen", "-root", "--window-id", "--windir", "--clock", "--for",
        "--input", "--screenshot", "--record", "--trace", "--help", "--version", "keydown",
        "keyup", "move X Y", "down BUTTON X Y", "up BUTTON X Y", "XSCREENSAVER_WINDOW"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

TEST(RuntimeRunInfo, VersionIsTheModuleNameAndDescription) {
  zorb::RunResult r = zorb::run_program(zorb::linked_program, {"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(r.ran);
  EXPECT_NE(r.out.find("ZORB"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SCRNSAVE :Zorb"), std::string::npos) << r.out;
}

struct WindowChoice {
  std::vector<std::string> cmdline;
  // The class of the first window created: SSaverDialogClass for the setup dialog, SSaverClass for
  // the saver.
  const char* cls;
};

class RuntimeRunChoice : public ::testing::TestWithParam<WindowChoice> {};

// Checks the choice by the first window in the trace, then the orderly end: one close request when
// the two seconds are up, and no window, drawing context, object, resource or file left open.
TEST_P(RuntimeRunChoice, CommandLineChoosesTheWindowAndTimeUpClosesIt) {
  SaverRun run;
  std::vector<std::string> args = {"--for", "2"};
  args.insert(args.end(), GetParam().cmdline.begin(), GetParam().cmdline.end());
  const zorb::RunResult& r = run.run(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.ran);
  EXPECT_FALSE(r.second_instance);
  auto created = run.of("CreateWindow");
  ASSERT_FALSE(created.empty());
  EXPECT_EQ(created[0].str("class"), GetParam().cls);
  // Ended by the one WM_CLOSE at the end of its time, through its own
  // destruction, leaving nothing behind.
  EXPECT_EQ(r.close_requests, 1);
  // The time given in seconds, 2, comes back as 2000 ms exactly, with no overrun.
  EXPECT_EQ(r.end_ms, 2000u);
  // DefWindowProc destroys it; that is not a call of the program's.
  EXPECT_TRUE(run.of("DestroyWindow").empty());
  EXPECT_EQ(r.counts.windows, 0);
  EXPECT_EQ(r.counts.dcs, 0);
  EXPECT_EQ(r.counts.gdi_objects, 0);
  EXPECT_EQ(r.counts.resources_locked, 0);
  EXPECT_EQ(r.counts.open_files, 0);
}

// Setup comes with no argument or with a small "c" after a slash or a dash. A capital "/C" starts
// the saver just as "/s" does, so the letter's case matters. "--" ends the loader's own options,
// and what follows goes to the program.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeRunChoice,
    ::testing::Values(WindowChoice{{}, "SSaverDialogClass"},
                      WindowChoice{{"/c"}, "SSaverDialogClass"},
                      WindowChoice{{"--", "-c"}, "SSaverDialogClass"},
                      WindowChoice{{"-c"}, "SSaverDialogClass"},
                      WindowChoice{{"/s"}, "SSaverClass"},
                      WindowChoice{{"/C"}, "SSaverClass"}));

TEST(RuntimeRun, ScriptedKeyEndsTheSaverAndTheCursorComesBack) {
  SaverRun run;
  const std::string input = run.script({"# wake up", "1500 keydown Space"});
  const zorb::RunResult& r = run.run({"--for", "10", "--input", input, "/s"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // No close was requested, so the program ended by its own reaction to the key, well before the
  // 10 seconds were up. For the same reason there is no picture of the screen at the end of its
  // time.
  EXPECT_EQ(r.close_requests, 0);
  EXPECT_EQ(r.end_ms, 1500u);
  EXPECT_FALSE(r.time_up_screen);
  // Guards front() and back() below: at least one entry for hiding the cursor at the start and one
  // for showing it again when the key comes.
  ASSERT_GE(r.cursor_history.size(), 2u);
  EXPECT_FALSE(r.cursor_history.front().visible);
  EXPECT_EQ(r.cursor_history.front().t_ms, 0u);
  EXPECT_TRUE(r.cursor_history.back().visible);
  EXPECT_EQ(r.cursor_history.back().t_ms, 1500u);
  EXPECT_TRUE(r.cursor_visible);
}

TEST(RuntimeRun, SecondInstanceOnTheSameScreenShowsNothing) {
  SaverRun run;
  zorb::InstanceLock first;
  // Takes the lock under the name a headless run uses, in the same directory, and so plays the
  // first instance without starting one.
  ASSERT_EQ(first.acquire(run.lockdir, "headless"), zorb::InstanceLock::State::Acquired);
  const zorb::RunResult& r = run.run({"--for", "5", "/s"});
  // The program was started and found the other instance itself; this is not a refusal by the
  // loader, so `ran` is true although no window was made.
  EXPECT_TRUE(r.ran);
  EXPECT_TRUE(r.second_instance);
  EXPECT_TRUE(run.of("CreateWindow").empty());
  EXPECT_TRUE(run.of("ShowWindow").empty());
  EXPECT_EQ(r.end_ms, 0u);  // it never waited
  EXPECT_EQ(r.counts.gdi_objects, 0);

  // Once the first lets go, the next run is a first instance again.
  first.release();
  const zorb::RunResult& r2 = run.run({"--for", "1", "/s"});
  EXPECT_FALSE(r2.second_instance);
  EXPECT_FALSE(run.of("CreateWindow").empty());
}

TEST(RuntimeRun, LockIsLetGoWhenTheRunEnds) {
  SaverRun run;
  const zorb::RunResult& r = run.run({"--for", "1", "/s"});
  EXPECT_FALSE(r.second_instance);
  zorb::InstanceLock after;
  // Taken while `run` still exists, so the lock must have been let go at the end of the run and
  // not by the harness's destructor.
  EXPECT_EQ(after.acquire(run.lockdir, "headless"), zorb::InstanceLock::State::Acquired);
}

TEST(RuntimeRun, ScreenshotIsTheScreenWhenTheTimeIsUp) {
  SaverRun run;
  const std::string shot = run.dir.path() + "/shot.png";
  const zorb::RunResult& r =
      run.run({"--clock", "1000000", "--for", "3", "--screenshot", shot, "/s"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(r.time_up_screen);
  zorb::Surface png;
  ASSERT_TRUE(zorb::read_png(shot, png));
  // Without --screen the screen is 1024 by 768, the size the recording test expects as well.
  EXPECT_EQ(png.width, 1024);
  EXPECT_EQ(png.height, 768);
  EXPECT_EQ(png.pixels, r.time_up_screen->pixels);
  // The saver has drawn a picture on its black screen by then.
  bool any_colour = false;
  // The mask leaves out the top byte, so a black pixel does not count as a colour because of what
  // stands there.
  for (zorb::Pixel p : png.pixels) any_colour |= (p & 0xFFFFFF) != 0;
  EXPECT_TRUE(any_colour);
}

TEST(RuntimeRun, ScreenSizeOption) {
  SaverRun run;
  const zorb::RunResult& r = run.run({"--screen", "640x480", "--for", "1", "/c"});
  EXPECT_EQ(r.final_frame.width, 640);
  auto created = run.of("CreateWindow");
  ASSERT_FALSE(created.empty());
  // The dialog is centred on the chosen screen: (640 - 500) / 2 = 70 and (480 - 420) / 2 = 30.
  EXPECT_EQ(created[0].arr("rect"), (std::vector<long long>{70, 30, 500, 420}));
}

TEST(RuntimeRun, SameClockSameRunInOneProcess) {
  // Separate harnesses but one process, so anything the first run left in global state would show
  // as a difference in the second.
  SaverRun a, b, c;
  const std::vector<std::string> args = {"--clock", "1234567", "--for", "20", "/s"};
  const std::string t1 = a.run(args).trace;
  const std::string t2 = b.run(args).trace;
  // Two empty traces would also be equal, so an empty one is ruled out first.
  EXPECT_FALSE(t1.empty());
  EXPECT_EQ(t1, t2);
  const std::vector<std::string> other = {"--clock", "7654321", "--for", "20", "/s"};
  // Only the clock differs here. Without this check a saver that ignored the clock would pass as
  // repeatable.
  EXPECT_NE(c.run(other).trace, t1);
}

TEST(RuntimeRun, TraceFileHoldsWhatWasTraced) {
  SaverRun run;
  const std::string path = run.dir.path() + "/t.jsonl";
  const zorb::RunResult& r = run.run({"--for", "2", "--trace", path, "/s"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(r.trace.empty());
  EXPECT_EQ(read_text(path), r.trace);
}

TEST(RuntimeRun, NoTimerIsReportedThroughTheHostsFault) {
  SaverRun run;
  const zorb::RunResult& r =
      run.run({"--for", "2", "/s"}, zorb::TimerFaults{1, -1});
  auto timers = run.of("SetTimer");
  ASSERT_FALSE(timers.empty());
  // The first SetTimer call has to report failure to the program as 0, and the trace records that
  // result.
  EXPECT_EQ(timers[0].num("result"), 0);
  EXPECT_TRUE(r.ran);
}

TEST(RuntimeRun, RecordingLastsAsLongAsTheRun) {
  SaverRun run;
  const std::string gif = run.dir.path() + "/r.gif";
  const zorb::RunResult& r = run.run({"--for", "7.5", "--record", gif, "/s"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  int err = 0;
  GifFileType* g = DGifOpenFileName(gif.c_str(), &err);
  ASSERT_NE(g, nullptr);
  // Reads the whole file into memory; the frames and their extensions looked at below are filled
  // in by this call.
  ASSERT_EQ(DGifSlurp(g), GIF_OK);
  EXPECT_EQ(g->SWidth, 1024);
  EXPECT_GE(g->ImageCount, 2);
  int total = 0;
  for (int i = 0; i < g->ImageCount; ++i) {
    // Cleared for each frame, so one without timing data adds 0 and not the delay of the frame
    // before.
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(g, i, &gcb);
    total += gcb.DelayTime;
  }
  // GIF delays count hundredths of a second, so 7.5 seconds make 750. Comparing the sum leaves
  // open how many frames the recording uses for it.
  EXPECT_EQ(total, 750);
  DGifCloseFile(g, &err);
}
