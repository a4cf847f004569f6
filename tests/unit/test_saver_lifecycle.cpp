// The program's three lives, its windows, and the saver window's life:
// cursor, timer, input that ends it, and what it leaves behind.
#include <gtest/gtest.h>

#include "instance_lock.h"
#include "saver_harness.h"
#include "ssmulti.h"
#include "zorb/platform.h"

using namespace zorb_test;

namespace {

struct LifeCase {
  const char* cmdline;  // the program's command line ("" for none)
  bool setup;
};

class SaverLifeChoice : public ::testing::TestWithParam<LifeCase> {};

TEST_P(SaverLifeChoice, CommandLineChoosesTheWindow) {
  SaverRun r;
  std::vector<std::string> args = {"--for", "2", "--"};
  std::string cl = GetParam().cmdline;
  if (!cl.empty()) args.push_back(cl);
  r.run(args);
  ASSERT_TRUE(r.result.ran);
  auto created = r.of("CreateWindow");
  ASSERT_GE(created.size(), 1u);
  EXPECT_EQ(created[0].str("class"), GetParam().setup ? "SSaverDialogClass" : "SSaverClass")
      << "command line \"" << cl << "\"";
  EXPECT_EQ(r.result.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lives, SaverLifeChoice,
    ::testing::Values(LifeCase{"/c", true}, LifeCase{"-c", true}, LifeCase{"", true},
                      LifeCase{"/c:1234", true}, LifeCase{"-cx", true},
                      LifeCase{"/C", false}, LifeCase{"-C", false}, LifeCase{" /c", false},
                      LifeCase{"/s", false}, LifeCase{"x", false}, LifeCase{"/p", false}));

TEST(SaverLife, SecondInstanceShowsNothing) {
  SaverRun r;
  zorb::InstanceLock other;
  ASSERT_EQ(other.acquire(r.lockdir, "headless"), zorb::InstanceLock::State::Acquired);
  r.run({"--for", "5", "/s"});
  EXPECT_TRUE(r.result.second_instance);
  EXPECT_TRUE(r.of("CreateWindow").empty());
  EXPECT_TRUE(r.of("ShowCursor").empty());
  EXPECT_EQ(r.result.counts.windows, 0);
  EXPECT_EQ(r.result.counts.gdi_objects, 0);
  other.release();
  // Once the first instance has gone, the program runs again.
  r.run({"--for", "1", "/s"});
  EXPECT_FALSE(r.result.second_instance);
  EXPECT_EQ(r.of("CreateWindow").size(), 1u);
}

TEST(SaverLife, SetupWindowIsCentred) {
  struct {
    const char* screen;
    int x, y;
  } cases[] = {{"640x480", 70, 30}, {"1024x768", 262, 174}, {"801x601", 150, 90}};
  for (auto& c : cases) {
    SaverRun r;
    r.run({"--screen", c.screen, "--for", "1", "/c"});
    auto created = r.of("CreateWindow");
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(created[0].str("title"), "Zorb Screen Saver");
    EXPECT_EQ(created[0].arr("rect"), (std::vector<long long>{c.x, c.y, 500, 420})) << c.screen;
  }
}

TEST(SaverLife, SaverWindowCoversTheScreen) {
  SaverRun r;
  r.run({"--screen", "640x480", "--for", "1", "/s"});
  auto created = r.of("CreateWindow");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].str("title"), "null");
  EXPECT_EQ(created[0].arr("rect"), (std::vector<long long>{0, 0, 640, 480}));
  EXPECT_EQ(created[0].arr("client"), (std::vector<long long>{0, 0, 640, 480}));
  // Shown by WinMain, not by its style.
  auto shows = r.of("ShowWindow");
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0].num("cmd"), SW_SHOWNORMAL);
}

// Input that ends the saver at 3000 ms, and input that does not.
struct EndCase {
  const char* name;
  std::vector<std::string> script;
  bool ends;
};

class SaverEndsOn : public ::testing::TestWithParam<EndCase> {};

TEST_P(SaverEndsOn, Input) {
  SaverRun r;
  std::string script = r.script(GetParam().script);
  r.run({"--for", "10", "--input", script, "/s"});
  auto destroyed = r.of("DestroyWindow");
  if (GetParam().ends) {
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].num("t"), 3000) << GetParam().name;
    EXPECT_EQ(r.result.end_ms, 3000u) << GetParam().name;
    EXPECT_EQ(r.result.close_requests, 0);
  } else {
    // The saver never destroyed itself: the end of the run closed it, and
    // DefWindowProc's destruction is not the program's call.
    EXPECT_TRUE(destroyed.empty()) << GetParam().name;
    EXPECT_EQ(r.result.end_ms, 10000u) << GetParam().name;
    EXPECT_GE(r.result.close_requests, 1);
  }
  EXPECT_EQ(r.result.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SaverEndsOn,
    ::testing::Values(
        EndCase{"escape", {"3000 keydown Escape"}, true},
        EndCase{"letter", {"3000 keydown A"}, true},
        EndCase{"space", {"3000 keydown Space"}, true},
        EndCase{"f10 system key", {"3000 keydown F10"}, true},
        EndCase{"alt alone", {"3000 keydown Alt"}, true},
        EndCase{"left button", {"3000 down left 5 5"}, true},
        EndCase{"right button", {"3000 down right 700 500"}, true},
        // The window is shown under the cursor, which counts as the first
        // move; the first real move is the second.
        EndCase{"mouse move", {"3000 move 513 384"}, true},
        EndCase{"middle button", {"3000 down middle 512 384", "3100 up middle 512 384"}, false},
        EndCase{"key release only", {"3000 keyup A"}, false},
        EndCase{"move to where it is", {"3000 move 512 384"}, false}));

TEST(SaverLife, AltCombinationEndsItAsSystemKey) {
  SaverRun r;
  std::string script = r.script({"2000 keydown Alt", "3000 keydown X"});
  r.run({"--for", "10", "--input", script, "/s"});
  auto destroyed = r.of("DestroyWindow");
  ASSERT_EQ(destroyed.size(), 1u);
  // Alt itself arrives first as a system key and already ends the saver.
  EXPECT_EQ(destroyed[0].num("t"), 2000);
}

TEST(SaverLife, CursorHiddenExactlyForTheWindowsLife) {
  SaverRun r;
  std::string script = r.script({"4000 keydown Escape"});
  r.run({"--for", "10", "--input", script, "/s"});
  auto cursor = r.of("ShowCursor");
  ASSERT_EQ(cursor.size(), 2u);
  EXPECT_EQ(cursor[0].str("show"), "false");
  EXPECT_EQ(cursor[0].num("count"), -1);
  EXPECT_EQ(cursor[1].str("show"), "true");
  EXPECT_EQ(cursor[1].num("count"), 0);
  EXPECT_EQ(cursor[1].num("t"), 4000);
  EXPECT_TRUE(r.result.cursor_visible);
  // Hidden before the window was shown.
  auto show = r.of("ShowWindow");
  ASSERT_EQ(show.size(), 1u);
  size_t hide_at = 0, show_at = 0;
  for (size_t i = 0; i < r.trace.size(); ++i) {
    if (r.trace[i].call() == "ShowCursor" && hide_at == 0) hide_at = i + 1;
    if (r.trace[i].call() == "ShowWindow") show_at = i + 1;
  }
  EXPECT_LT(hide_at, show_at);
}

TEST(SaverLife, FirstTickAfterOneMillisecondThenRearmed) {
  SaverRun r;
  r.settings(ini_text(1, 5, 47, {0, 1}));
  r.run({"--screen", "640x480", "--for", "12", "/s"});
  auto timers = r.of("SetTimer");
  ASSERT_GE(timers.size(), 2u);
  EXPECT_EQ(timers[0].num("ms"), 1);
  EXPECT_EQ(timers[0].num("id"), 1);
  EXPECT_EQ(timers[0].num("t"), 0);
  EXPECT_EQ(timers[1].num("ms"), 5000);
  EXPECT_EQ(timers[1].num("t"), 1);
  auto kills = r.of("KillTimer");
  ASSERT_GE(kills.size(), 1u);
  EXPECT_EQ(kills[0].num("t"), 1);
  // Still pictures at 1, 5001 and 10001 ms.
  auto inval = r.of("InvalidateRect");
  ASSERT_EQ(inval.size(), 3u);
  EXPECT_EQ(inval[0].num("t"), 1);
  EXPECT_EQ(inval[1].num("t"), 5001);
  EXPECT_EQ(inval[2].num("t"), 10001);
}

TEST(SaverLife, NoTimerAtCreation) {
  SaverRun r;
  std::string script = r.script({"1000 keydown Return"});  // dismisses the box
  r.run({"--screen", "320x200", "--for", "8", "--input", script, "/s"},
        zorb::TimerFaults{1, -1});
  auto boxes = r.of("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].str("text"), "No Timers available");
  EXPECT_EQ(boxes[0].str("caption"), "Message");
  // The box comes before the window is shown; nothing ever animates.
  size_t box_at = 0, show_at = 0;
  for (size_t i = 0; i < r.trace.size(); ++i) {
    if (r.trace[i].call() == "MessageBox") box_at = i + 1;
    if (r.trace[i].call() == "ShowWindow" && r.trace[i].num("hwnd") == r.of("CreateWindow")[0].num("hwnd"))
      show_at = i + 1;
  }
  EXPECT_LT(box_at, show_at);
  EXPECT_TRUE(r.of("InvalidateRect").empty());
  EXPECT_TRUE(r.of("KillTimer").empty());  // destruction skips KillTimer without a timer
  ASSERT_EQ(r.of("ShowWindow").back().num("t"), 1000);  // after the box
  const zorb::Surface& s = *r.result.time_up_screen;
  for (int y = 0; y < s.height; y += 7)
    for (int x = 0; x < s.width; x += 7) ASSERT_EQ(s.at(x, y), zorb::make_pixel(0, 0, 0));
}

TEST(SaverLife, NoTimerAtTheRearm) {
  SaverRun r;
  r.settings(ini_text(1, 5, 47, {0}));
  std::string script = r.script({"700 keydown Return"});  // dismisses the box
  r.run({"--screen", "640x480", "--for", "20", "--input", script, "/s"},
        zorb::TimerFaults{2, -1});
  auto boxes = r.of("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].str("text"), "No Timers available");
  EXPECT_EQ(boxes[0].num("t"), 1);
  // The tick's work goes on once the box is gone: one picture, and no
  // further tick.
  ASSERT_EQ(r.of("InvalidateRect").size(), 1u) << r.result.trace;
  EXPECT_EQ(r.of("InvalidateRect")[0].num("t"), 700);
  EXPECT_EQ(r.of("SetDIBitsToDevice").size(), 1u);
  // It lives on until the end of the run closes it.
  EXPECT_EQ(r.result.end_ms, 20000u) << r.result.trace;
  ASSERT_FALSE(r.of("ShowCursor").empty());
  EXPECT_EQ(r.of("ShowCursor").back().num("t"), 20000);
}

TEST(SaverLife, ClosedWhileTheNoTimerBoxIsUp) {
  // The box of a failed re-arm is never dismissed: the end of the run closes
  // the box and the saver from inside the box's own loop. The tick that
  // showed the box must not go on with a window that is gone.
  for (int opt : {1, 2, 3}) {
    SaverRun r;
    r.settings(ini_text(opt, 5, 47, {0, 1}));
    r.run({"--screen", "640x480", "--for", "5", "/s"},
          zorb::TimerFaults{2, -1});
    // Closing the box lets the tick go on to the option's own re-arm, which
    // fails too (floating and expanding); the saver closes inside that box.
    ASSERT_EQ(r.of("MessageBox").size(), opt == 1 ? 1u : 2u) << opt;
    // The saver's WM_DESTROY shows the cursor again; the window is closed from
    // outside, so its destruction is DefWindowProc's and not in the trace.
    bool destroyed = false;
    for (const Rec& rec : r.trace) {
      if (rec.call() == "ShowCursor" && rec.v.at("show") == "true") destroyed = true;
      if (destroyed) {
        EXPECT_NE(rec.call(), "InvalidateRect") << opt;
        EXPECT_NE(rec.call(), "FindResource") << opt;
      }
    }
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(r.result.counts.gdi_objects, 0) << opt;
    EXPECT_EQ(r.result.counts.windows, 0) << opt;
    EXPECT_TRUE(r.result.cursor_visible);
  }
}

TEST(SaverLife, NothingLeftOver) {
  for (const char* opt : {"1", "2", "3"}) {
    SaverRun r;
    r.settings(ini_text(std::atoi(opt), 1, 50, {0, 1}));
    std::string script = r.script({"29000 keydown Escape"});
    r.run({"--screen", "800x600", "--for", "40", "--input", script, "/s"});
    EXPECT_EQ(r.result.counts.windows, 0) << "option " << opt;
    EXPECT_EQ(r.result.counts.dcs, 0) << "option " << opt;
    EXPECT_EQ(r.result.counts.gdi_objects, 0) << "option " << opt;
    EXPECT_EQ(r.result.counts.global_blocks, 0) << "option " << opt;
    EXPECT_EQ(r.result.counts.resources_locked, 0) << "option " << opt;
    EXPECT_EQ(r.result.counts.open_files, 0) << "option " << opt;
    EXPECT_GT(r.of("FindResource").size(), 3u) << "option " << opt;
  }
}

TEST(SaverLife, SetupWindowOpensAndCloses) {
  SaverRun r;
  r.run({"--for", "5", "/c"});
  EXPECT_EQ(r.of("CreateWindow")[0].str("class"), "SSaverDialogClass");
  // Closed at the end of the run by DefWindowProc, not by the program.
  EXPECT_TRUE(r.of("DestroyWindow").empty());
  EXPECT_EQ(r.result.end_ms, 5000u);
  EXPECT_EQ(r.result.exit_code, 0);
  EXPECT_EQ(r.result.counts.windows, 0);
  EXPECT_EQ(r.result.counts.gdi_objects, 0);
}

}  // namespace
