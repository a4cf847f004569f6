// The setup window driven like a user drives it: clicks on its controls,
// what "Ok" leaves in vozorb.ini, the preview's pictures and check boxes,
// the About and Thanks windows, and what the window leaves behind.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>

#include "saver_harness.h"
#include "win16.h"
#include "zorb/gdi.h"
#include "zorb/user.h"

using namespace zorb_test;

namespace {

struct Pt {
  int x, y;
};

// Points inside the setup window's controls, in its client coordinates.
constexpr Pt kOkBut{40, 362};
constexpr Pt kCancelBut{115, 362};
constexpr Pt kAboutBut{40, 332};
constexpr Pt kThanksBut{115, 332};
constexpr Pt kBackBut{250, 350};
constexpr Pt kMoreBut{400, 350};
constexpr Pt kStillSelect{30, 65};
constexpr Pt kFloatingSelect{30, 270};
constexpr Pt kExpandingSelect{30, 170};
constexpr Pt kSushiBox{305, 286};   // box at (299, 276)
constexpr Pt kFluffyBox{302, 313};  // box at (296, 303)
// The speed scroll bars: 120 x 20 at (20, 95) and (20, 200).
constexpr int kSpeedBarY = 105, kExpBarY = 210, kBarLeft = 20;

// Where the setup window's client area lies on the default screen, as the
// window's creation reports it.
Pt client_origin() {
  static const Pt origin = [] {
    SaverRun r;
    r.run({"--for", "1", "/c"});
    const std::vector<long long> c = r.of("CreateWindow").at(0).arr("client");
    return Pt{int(c[0]), int(c[1])};
  }();
  return origin;
}

// A user's clicks, 200 ms apart, from 500 ms on.
struct Clicks {
  std::vector<std::string> lines;
  int t = 500;

  static std::string ev(int t, const char* what, int x, int y) {
    return std::to_string(t) + " " + what + " " + std::to_string(x) + " " + std::to_string(y);
  }
  Clicks& screen_click(int x, int y) {
    lines.push_back(ev(t, "down left", x, y));
    lines.push_back(ev(t + 20, "up left", x, y));
    t += 200;
    return *this;
  }
  Clicks& at(Pt p) { return screen_click(client_origin().x + p.x, client_origin().y + p.y); }
  // Presses at `from`, moves to `to` and lets go there (client coordinates).
  Clicks& drag(Pt from, Pt to) {
    const Pt o = client_origin();
    lines.push_back(ev(t, "down left", o.x + from.x, o.y + from.y));
    lines.push_back(ev(t + 20, "move", o.x + to.x, o.y + to.y));
    lines.push_back(ev(t + 40, "up left", o.x + to.x, o.y + to.y));
    t += 200;
    return *this;
  }
  Clicks& key(const char* name) {
    lines.push_back(std::to_string(t) + " keydown " + name);
    lines.push_back(std::to_string(t + 20) + " keyup " + name);
    t += 200;
    return *this;
  }
};

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// One setup run with the given starting file (empty: none) and clicks.
struct SetupRun : SaverRun {
  void go(const Clicks& c, int seconds = 10, const std::string& file = "") {
    if (!file.empty()) settings(file);
    std::string script = this->script(c.lines);
    run({"--for", std::to_string(seconds), "--input", script, "/c"});
  }
  std::string ini() const { return read_bytes(windir + "/vozorb.ini"); }
  HWND setup() const { return HWND(of("CreateWindow").at(0).num("hwnd")); }
  // When the setup window was destroyed, -1 if never: by its own
  // DestroyWindow, or, closed from outside (DefWindowProc destroys it, which
  // the trace does not show), when its WM_DESTROY ended the message loop.
  long long setup_end() const {
    for (const Rec& d : of("DestroyWindow"))
      if (d.num("hwnd") == setup()) return d.num("t");
    return result.ran && result.counts.windows == 0 ? (long long)result.end_ms : -1;
  }
  bool destroyed(long long hwnd) const {
    for (const Rec& d : of("DestroyWindow"))
      if (d.num("hwnd") == hwnd) return true;
    return false;
  }
};

// ---------------------------------------------------------------------------
// The controls

TEST(SetupWindow, ControlsInOrderWithTheirTextsAndRectangles) {
  struct Row {
    const char* cls;
    const char* text;
    int x, y, w, h;
  };
  const Row rows[] = {
      {"Button", "Thanks", 80, 320, 70, 25},
      {"Button", "About", 5, 320, 70, 25},
      {"Button", "Ok", 5, 350, 70, 25},
      {"Button", "Cancel", 80, 350, 70, 25},
      {"Button", "More", 350, 330, 100, 40},
      {"Button", "Back", 200, 330, 100, 40},
      {"Button", "Cat Show", 160, 10, 330, 365},
      {"Button", "Options", 5, 10, 150, 295},
      {"Button", "Still", 10, 30, 140, 100},
      {"Button", "Floating", 10, 240, 140, 55},
      {"Button", "Expanding", 10, 135, 140, 100},
      {"Button", "Select", 20, 55, 100, 20},
      {"Button", "Select", 20, 260, 100, 20},
      {"Button", "Select", 20, 160, 100, 20},
      {"Button", "Speed 2-50 Secs", 15, 75, 130, 50},
      {"SCROLLBAR", "", 20, 95, 120, 20},
      {"Button", "Expand Rate", 15, 180, 130, 50},
      {"SCROLLBAR", "", 20, 200, 120, 20},
      {"Button", "Sushi", 299, 276, 150, 20},  // the first picture's check box
  };
  SetupRun r;
  r.go(Clicks{}, 1);
  auto created = r.of("CreateWindow");
  ASSERT_EQ(created.size(), 1 + std::size(rows));
  const Pt o = client_origin();
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& w = rows[i];
    const Rec& c = created[i + 1];
    EXPECT_EQ(c.str("class"), w.cls) << "control " << i + 1;
    EXPECT_EQ(c.str("title"), w.text) << "control " << i + 1;
    EXPECT_EQ(c.arr("rect"), (std::vector<long long>{o.x + w.x, o.y + w.y, w.w, w.h}))
        << "control " << i + 1 << " " << w.text;
  }
  // Every button and group box is shown with SW_SHOWNORMAL right after its
  // creation; the scroll bars come up visible by their style.
  for (size_t i = 0; i < r.trace.size(); ++i) {
    if (r.trace[i].call() != "CreateWindow" || r.trace[i].str("class") != "Button") continue;
    ASSERT_LT(i + 1, r.trace.size());
    EXPECT_EQ(r.trace[i + 1].call(), "ShowWindow") << r.trace[i].str("title");
    EXPECT_EQ(r.trace[i + 1].num("hwnd"), r.trace[i].num("hwnd"));
    EXPECT_EQ(r.trace[i + 1].num("cmd"), SW_SHOWNORMAL);
  }
}

// ---------------------------------------------------------------------------
// Options and speeds, read back from what "Ok" stores

struct StoreCase {
  const char* name;
  std::string start;  // the file before the run
  std::vector<std::function<void(Clicks&)>> steps;
  std::string stored;  // the file after "Ok"
};

class SetupStores : public ::testing::TestWithParam<StoreCase> {};

TEST_P(SetupStores, OkWritesWhatTheControlsSay) {
  const StoreCase& c = GetParam();
  Clicks k;
  for (const auto& s : c.steps) s(k);
  k.at(kOkBut);
  SetupRun r;
  r.go(k, 10, c.start);
  EXPECT_EQ(r.ini(), c.stored) << c.name;
  // "Ok" ends the program at once.
  EXPECT_EQ(r.setup_end(), k.t - 180) << c.name;
  EXPECT_EQ(r.result.exit_code, 0);
}

auto click(Pt p) {
  return [p](Clicks& k) { k.at(p); };
}
auto speed_bar(int u) { return click(Pt{kBarLeft + u, kSpeedBarY}); }
auto exp_bar(int u) { return click(Pt{kBarLeft + u, kExpBarY}); }

INSTANTIATE_TEST_SUITE_P(
    Setup, SetupStores,
    ::testing::Values(
        StoreCase{"Still", ini_text(3, 5, 47, {0}), {click(kStillSelect)}, ini_text(1, 5, 47, {0})},
        StoreCase{"Floating", ini_text(1, 5, 47, {0}), {click(kFloatingSelect)},
                  ini_text(2, 5, 47, {0})},
        StoreCase{"Expanding", ini_text(2, 5, 47, {0}), {click(kExpandingSelect)},
                  ini_text(3, 5, 47, {0})},
        StoreCase{"LastOptionPressedWins",
                  ini_text(1, 5, 47, {0}),
                  {click(kExpandingSelect), click(kFloatingSelect), click(kFloatingSelect)},
                  ini_text(2, 5, 47, {0})},
        // The right arrow at the top of the range stays at 50.
        StoreCase{"LineDownAt50", ini_text(1, 50, 47, {0}), {speed_bar(110)},
                  ini_text(1, 50, 47, {0})},
        StoreCase{"LineUpAt1", ini_text(1, 1, 47, {0}), {speed_bar(5)}, ini_text(1, 1, 47, {0})},
        StoreCase{"LineUpDownExpand", ini_text(1, 5, 47, {0}), {exp_bar(110), exp_bar(110), exp_bar(5)},
                  ini_text(1, 5, 48, {0})},
        // Thumb of 5 starts 24 pixels in: a click at 21 pages left.
        StoreCase{"PageUpAt5", ini_text(1, 5, 47, {0}), {speed_bar(21)}, ini_text(1, 1, 47, {0})},
        // Thumb of 12 ends 52 pixels in.
        StoreCase{"PageDownAt12", ini_text(1, 12, 47, {0}), {speed_bar(90)},
                  ini_text(1, 22, 47, {0})},
        StoreCase{"PageDownAt45", ini_text(1, 5, 45, {0}), {exp_bar(30)}, ini_text(1, 5, 35, {0})},
        // Grabbed 6 pixels into the thumb at 5 (24) and let go with the
        // thumb at 65, where 38 is drawn (37 is drawn at 64).
        StoreCase{"ThumbLetGoAt38",
                  ini_text(1, 5, 47, {0}),
                  {[](Clicks& k) { k.drag({kBarLeft + 30, kSpeedBarY}, {kBarLeft + 71, kSpeedBarY}); }},
                  ini_text(1, 38, 47, {0})},
        // Down to 1, below what the box's label says.
        StoreCase{"IntervalCanBe1", ini_text(1, 2, 47, {0}), {speed_bar(5)}, ini_text(1, 1, 47, {0})},
        // No file: the defaults are stored.
        StoreCase{"NoFileStoresDefaults", "", {}, ini_text(3, 5, 47, {0, 1})},
        // Nothing ticked, with the second picture on display: picture 0.
        StoreCase{"NothingTickedStoresPicture0", ini_text(3, 5, 47, {}), {click(kMoreBut)},
                  ini_text(3, 5, 47, {0})},
        StoreCase{"UntickAllStoresPicture0",
                  ini_text(3, 5, 47, {0, 1}),
                  {click(kSushiBox), click(kMoreBut), click(kFluffyBox)},
                  ini_text(3, 5, 47, {0})},
        // The tick on display counts without paging.
        StoreCase{"TickOnDisplayCounts", ini_text(3, 5, 47, {1}), {click(kSushiBox)},
                  ini_text(3, 5, 47, {0, 1})},
        // Fluffy ticked, then paged away and back: still ticked.
        StoreCase{"FluffyMoreMoreKeepsTick",
                  ini_text(3, 5, 47, {0}),
                  {click(kMoreBut), click(kFluffyBox), click(kMoreBut), click(kMoreBut)},
                  ini_text(3, 5, 47, {0, 1})},
        StoreCase{"FluffyBackBackKeepsTick",
                  ini_text(3, 5, 47, {0}),
                  {click(kBackBut), click(kFluffyBox), click(kBackBut), click(kBackBut)},
                  ini_text(3, 5, 47, {0, 1})},
        // Only picture 1 stored: Sushi starts unticked and Fluffy ticked, so
        // unticking Fluffy leaves nothing (picture 0 is stored).
        StoreCase{"OnlyPicture1StartsWithFluffyTicked",
                  ini_text(3, 5, 47, {1}),
                  {click(kMoreBut), click(kFluffyBox)},
                  ini_text(3, 5, 47, {0})},
        StoreCase{"OnlyPicture1Kept", ini_text(3, 5, 47, {1}), {click(kMoreBut), click(kBackBut)},
                  ini_text(3, 5, 47, {1})},
        StoreCase{"Picture0TwiceTicksOnce", ini_text(3, 5, 47, {0, 0}), {},
                  ini_text(3, 5, 47, {0})},
        // An index with no picture behind it is dropped.
        StoreCase{"UnknownIndexDropped", ini_text(3, 5, 47, {1, 7}), {}, ini_text(3, 5, 47, {1})}),
    [](const ::testing::TestParamInfo<StoreCase>& i) { return std::string(i.param.name); });

TEST(SetupWindow, CancelLeavesTheFileByteForByte) {
  // A file the setup window would never write, with changes made before
  // "Cancel" and before the window is closed from outside.
  const std::string start = ini_text(2, 9, 12, {1}) + "trailing bytes\r\n";
  for (bool cancel : {true, false}) {
    Clicks k;
    k.at(kStillSelect).at(Pt{kBarLeft + 110, kSpeedBarY}).at(kSushiBox).at(kMoreBut);
    if (cancel) k.at(kCancelBut);
    SetupRun r;
    r.go(k, 5, start);
    EXPECT_EQ(r.ini(), start) << (cancel ? "cancel" : "closed");
    EXPECT_TRUE(r.of("OpenFile").size() == 1u) << "only the read at creation";
    EXPECT_EQ(r.setup_end(), cancel ? k.t - 180 : 5000);
  }
  // Without a file there is still none afterwards.
  SetupRun r;
  r.go(Clicks{}.at(kFloatingSelect).at(kCancelBut), 5);
  EXPECT_FALSE(exists(r.windir + "/vozorb.ini"));
}

// Ways in which the settings file cannot be created.
enum class Unwritable { ReadOnlyDirectory, DirectoryInTheWay };

class SetupUnwritable : public ::testing::TestWithParam<Unwritable> {};

TEST_P(SetupUnwritable, OkShowsTheErrorAndEnds) {
  SetupRun r;
  const std::string ini = r.windir + "/vozorb.ini";
  if (GetParam() == Unwritable::ReadOnlyDirectory) {
    ASSERT_EQ(chmod(r.windir.c_str(), 0555), 0);
    if (access(r.windir.c_str(), W_OK) == 0) GTEST_SKIP() << "the directory stays writable (root)";
  } else {
    ASSERT_EQ(mkdir(ini.c_str(), 0755), 0);
  }
  Clicks k;
  k.at(kFloatingSelect).at(kOkBut);
  const int ok_at = k.t - 180;
  k.t = 3000;
  k.key("Return");  // dismisses the box
  r.go(k, 10);
  chmod(r.windir.c_str(), 0755);
  auto boxes = r.of("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].str("text"), "ERROR OPENING VOZORB.INI");
  EXPECT_EQ(boxes[0].str("caption"), "File Error");
  EXPECT_EQ(boxes[0].num("t"), ok_at);
  // The window goes once the box is dismissed; nothing is written.
  EXPECT_EQ(r.setup_end(), 3000);
  struct stat st {};
  if (GetParam() == Unwritable::ReadOnlyDirectory)
    EXPECT_NE(stat(ini.c_str(), &st), 0);
  else
    EXPECT_TRUE(stat(ini.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  EXPECT_EQ(r.result.exit_code, 0);
  EXPECT_EQ(r.result.counts.windows, 0);
  EXPECT_EQ(r.result.counts.open_files, 0);
}

// The default Windows directory cannot be made (XDG_CONFIG_HOME names a
// file): the setup window opens all the same, and its Ok says that it
// cannot store the settings in its own box.
TEST(SetupWithoutWindowsDirectory, OkShowsTheErrorBox) {
  SetupRun r;
  r.give_windir = false;
  const std::string file = r.dir.path() + "/a-file";
  zorb_test::write_file(file, "x");
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", file.c_str(), 1);
  Clicks k;
  k.at(kOkBut);
  k.t = 3000;
  k.key("Return");
  r.go(k, 10);
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
  ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
  const auto boxes = r.of("MessageBox");
  ASSERT_EQ(boxes.size(), 1u) << r.result.err;
  EXPECT_EQ(boxes[0].str("text"), "ERROR OPENING VOZORB.INI");
  EXPECT_EQ(boxes[0].str("caption"), "File Error");
  EXPECT_EQ(r.setup_end(), 3000);
  EXPECT_EQ(read_bytes(file), "x");
}

INSTANTIATE_TEST_SUITE_P(Setup, SetupUnwritable,
                         ::testing::Values(Unwritable::ReadOnlyDirectory,
                                           Unwritable::DirectoryInTheWay));

// ---------------------------------------------------------------------------
// The preview

// StretchDIBits destinations of the run, as {x, y, w, h}.
std::vector<std::vector<long long>> painted(const SetupRun& r) {
  std::vector<std::vector<long long>> out;
  for (const Rec& s : r.of("StretchDIBits")) out.push_back(s.arr("dest"));
  return out;
}

TEST(SetupPreview, PicturesFitAndTheirBoxesSitUnderThem) {
  SetupRun r;
  r.go(Clicks{}.at(kMoreBut).at(kBackBut), 2);
  auto p = painted(r);
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p.front(), (std::vector<long long>{210, 63, 229, 203}));
  // After "More": 316 x 269 at 96 %.
  bool seen_fluffy = false;
  for (const auto& d : p) seen_fluffy |= d == std::vector<long long>{173, 35, 303, 258};
  EXPECT_TRUE(seen_fluffy);
  EXPECT_EQ(p.back(), (std::vector<long long>{210, 63, 229, 203}));
  for (const Rec& s : r.of("StretchDIBits")) {
    const auto& src = s.arr("src");
    EXPECT_TRUE((src == std::vector<long long>{229, 203}) || (src == std::vector<long long>{316, 269}));
  }
  const Pt o = client_origin();
  std::vector<std::vector<long long>> boxes;
  std::vector<std::string> names;
  for (const Rec& c : r.of("CreateWindow"))
    if (c.str("title") == "Sushi" || c.str("title") == "Fluffy") {
      names.push_back(c.str("title"));
      auto rc = c.arr("rect");
      boxes.push_back({rc[0] - o.x, rc[1] - o.y, rc[2], rc[3]});
    }
  EXPECT_EQ(names, (std::vector<std::string>{"Sushi", "Fluffy", "Sushi"}));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], (std::vector<long long>{299, 276, 150, 20}));
  EXPECT_EQ(boxes[1], (std::vector<long long>{296, 303, 150, 20}));
  EXPECT_EQ(boxes[2], boxes[0]);
  // Only one box lives at a time: each is destroyed before the next is made.
  std::vector<long long> made, gone;
  for (const Rec& t : r.trace) {
    if (t.call() == "CreateWindow" && (t.str("title") == "Sushi" || t.str("title") == "Fluffy"))
      made.push_back(t.num("hwnd"));
    if (t.call() == "DestroyWindow" && made.size() < 3) gone.push_back(t.num("hwnd"));
  }
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[0], made[0]);
  EXPECT_EQ(gone[1], made[1]);
}

TEST(SetupPreview, PagingClearsTheOldPictureAndInvalidatesTheNew) {
  SetupRun r;
  r.go(Clicks{}.at(kMoreBut).at(kBackBut), 2);
  std::vector<std::vector<long long>> inval;
  for (const Rec& i : r.of("InvalidateRect")) {
    if (i.num("hwnd") != r.setup() || !i.has("rect") || i.str("erase") != "false") continue;
    inval.push_back(i.arr("rect"));
  }
  ASSERT_EQ(inval.size(), 2u) << r.result.trace;
  EXPECT_EQ(inval[0], (std::vector<long long>{173, 35, 476, 293}));
  EXPECT_EQ(inval[1], (std::vector<long long>{210, 63, 439, 266}));

  // Back on the first picture: nothing of the second is left around it.
  const zorb::Surface& s = *r.result.time_up_screen;
  const Pt o = client_origin();
  const zorb::Pixel window = zorb::pixel_of(GetSysColor(COLOR_WINDOW));
  int cat = 0;
  for (int y = 35; y < 293; ++y)
    for (int x = 173; x < 476; ++x) {
      const bool in_sushi = x >= 210 && x < 439 && y >= 63 && y < 266;
      const bool in_box = x >= 299 && x < 449 && y >= 276 && y < 296;
      if (in_sushi) {
        cat += s.at(o.x + x, o.y + y) != window;
      } else if (!in_box) {
        ASSERT_EQ(s.at(o.x + x, o.y + y), window) << x << "," << y;
      }
    }
  EXPECT_GT(cat, 229 * 203 * 9 / 10);
}

TEST(SetupPreview, EveryPaintFreesItsPalette) {
  SetupRun r;
  r.go(Clicks{}.at(kMoreBut).at(kMoreBut).at(kBackBut).at(kCancelBut), 5);
  EXPECT_GE(r.of("StretchDIBits").size(), 4u);
  EXPECT_EQ(r.result.counts.gdi_objects, 0);
  EXPECT_EQ(r.result.counts.dcs, 0);
  EXPECT_EQ(r.result.counts.resources_locked, 0);
  EXPECT_EQ(r.result.counts.global_blocks, 0);
  EXPECT_EQ(r.result.counts.windows, 0);
}

// ---------------------------------------------------------------------------
// About and Thanks

// The CreateWindow records of one class.
std::vector<Rec> windows_of(const SetupRun& r, const std::string& cls) {
  std::vector<Rec> out;
  for (const Rec& c : r.of("CreateWindow"))
    if (c.str("class") == cls) out.push_back(c);
  return out;
}

TEST(SetupInfo, AboutTwiceOpensTwoAndOkClosesOnlyOne) {
  // The About window's "Ok" in its client area (100, 153, 100 x 40).
  SetupRun probe;
  probe.go(Clicks{}.at(kAboutBut), 2);
  auto about = windows_of(probe, "AboutClass");
  ASSERT_EQ(about.size(), 1u);
  EXPECT_EQ(about[0].str("title"), "About");
  EXPECT_EQ(about[0].arr("rect"), (std::vector<long long>{362, 254, 300, 230}));
  const std::vector<long long> ac = about[0].arr("client");

  Clicks k;
  k.at(kAboutBut).at(kAboutBut).screen_click(int(ac[0]) + 150, int(ac[1]) + 173);
  const int ok_at = k.t - 180;  // the button acts when let go
  k.at(kFloatingSelect);  // the setup window still works
  k.at(kOkBut);
  SetupRun r;
  r.go(k, 10, ini_text(3, 5, 47, {0}));
  about = windows_of(r, "AboutClass");
  ASSERT_EQ(about.size(), 2u);
  EXPECT_EQ(about[0].arr("rect"), about[1].arr("rect"));
  auto destroyed = r.of("DestroyWindow");
  ASSERT_GE(destroyed.size(), 2u);
  EXPECT_EQ(destroyed[0].num("hwnd"), about[1].num("hwnd"));  // the newer, on top
  EXPECT_EQ(destroyed[0].num("t"), ok_at);
  EXPECT_EQ(destroyed[1].num("hwnd"), r.setup());
  EXPECT_FALSE(r.destroyed(about[0].num("hwnd")));
  EXPECT_EQ(r.ini(), ini_text(2, 5, 47, {0}));
}

TEST(SetupInfo, ThanksOpensCentredAndItsOkClosesIt) {
  SetupRun probe;
  probe.go(Clicks{}.at(kThanksBut), 2);
  auto thanks = windows_of(probe, "ThanksClass");
  ASSERT_EQ(thanks.size(), 1u);
  EXPECT_EQ(thanks[0].str("title"), "Thanks");
  EXPECT_EQ(thanks[0].arr("rect"), (std::vector<long long>{362, 254, 300, 260}));
  const std::vector<long long> tc = thanks[0].arr("client");

  SetupRun r;
  r.go(Clicks{}.at(kThanksBut).screen_click(int(tc[0]) + 147, int(tc[1]) + 203).at(kCancelBut), 10);
  thanks = windows_of(r, "ThanksClass");
  ASSERT_EQ(thanks.size(), 1u);
  auto destroyed = r.of("DestroyWindow");
  ASSERT_EQ(destroyed.size(), 2u);
  EXPECT_EQ(destroyed[0].num("hwnd"), thanks[0].num("hwnd"));
  EXPECT_EQ(destroyed[1].num("hwnd"), r.setup());
}

TEST(SetupInfo, ClosedWindowsLeaveNothingBehind) {
  // About and Thanks opened and closed, pictures paged, choices stored.
  SetupRun probe;
  probe.go(Clicks{}.at(kAboutBut), 1);
  const std::vector<long long> ac = windows_of(probe, "AboutClass").at(0).arr("client");
  SetupRun probe2;
  probe2.go(Clicks{}.at(kThanksBut), 1);
  const std::vector<long long> tc = windows_of(probe2, "ThanksClass").at(0).arr("client");

  Clicks k;
  k.at(kAboutBut).screen_click(int(ac[0]) + 150, int(ac[1]) + 173);
  k.at(kThanksBut).screen_click(int(tc[0]) + 147, int(tc[1]) + 203);
  k.at(kMoreBut).at(kFluffyBox).at(kBackBut).at(kOkBut);
  SetupRun r;
  r.go(k, 10);
  EXPECT_EQ(r.ini(), ini_text(3, 5, 47, {0}));  // Fluffy unticked, Sushi kept
  EXPECT_EQ(r.result.counts.windows, 0);
  EXPECT_EQ(r.result.counts.dcs, 0);
  EXPECT_EQ(r.result.counts.gdi_objects, 0);
  EXPECT_EQ(r.result.counts.global_blocks, 0);
  EXPECT_EQ(r.result.counts.resources_locked, 0);
  EXPECT_EQ(r.result.counts.open_files, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// The trace

namespace {

TEST(SetupTrace, ShowsOnlyTheProgramsOwnCalls) {
  // Where the About window's system-menu box lies.
  SetupRun probe;
  probe.go(Clicks{}.at(kAboutBut), 1);
  const std::vector<long long> about_rect = windows_of(probe, "AboutClass").at(0).arr("rect");
  const int box_x = int(about_rect[0]) + zorb::kFrame + 5;
  const int box_y = int(about_rect[1]) + zorb::kFrame + 5;

  // Everything on which the platform might call its own traced functions:
  // a held scroll-bar arrow (its repeat timer), a dragged thumb, an About
  // window closed by a double click on its system-menu box (DefWindowProc's
  // destruction), and a message box (its own windows) whose Ok ends it.
  SetupRun r;
  ASSERT_EQ(mkdir((r.windir + "/vozorb.ini").c_str(), 0755), 0);
  Clicks k;
  const Pt o = client_origin();
  k.lines.push_back(Clicks::ev(k.t, "down left", o.x + kBarLeft + 5, o.y + kSpeedBarY));
  k.lines.push_back(Clicks::ev(k.t + 1000, "up left", o.x + kBarLeft + 5, o.y + kSpeedBarY));
  k.t += 1200;
  k.drag({kBarLeft + 30, kExpBarY}, {kBarLeft + 71, kExpBarY});
  k.at(kAboutBut);
  k.lines.push_back(Clicks::ev(k.t, "down left", box_x, box_y));
  k.lines.push_back(Clicks::ev(k.t + 20, "up left", box_x, box_y));
  k.lines.push_back(Clicks::ev(k.t + 40, "down left", box_x, box_y));
  k.lines.push_back(Clicks::ev(k.t + 60, "up left", box_x, box_y));
  k.t += 200;
  // The system menu opened and left: its window is the platform's own.
  k.lines.push_back(std::to_string(k.t) + " keydown Alt");
  k.lines.push_back(std::to_string(k.t + 20) + " keydown Space");
  k.lines.push_back(std::to_string(k.t + 40) + " keyup Alt");
  k.t += 200;
  k.key("Escape");
  k.at(kOkBut);
  k.t += 500;
  k.key("Return");  // dismisses the box; the setup window then goes
  r.go(k, 20);
  ASSERT_FALSE(r.trace.empty());

  // The windows the program made, by handle, with their classes.
  std::map<long long, std::string> made;
  for (const Rec& c : r.of("CreateWindow")) made[c.num("hwnd")] = c.str("class");
  for (const auto& [h, cls] : made) {
    EXPECT_NE(cls, "#32770") << "the message box's own window";
    EXPECT_NE(cls, "#32768") << "the system menu's window";
  }

  ASSERT_EQ(r.of("MessageBox").size(), 1u);
  EXPECT_EQ(r.of("MessageBox")[0].str("text"), "ERROR OPENING VOZORB.INI");
  const std::vector<Rec> about = windows_of(r, "AboutClass");
  ASSERT_EQ(about.size(), 1u);
  EXPECT_FALSE(r.destroyed(about[0].num("hwnd"))) << "DefWindowProc closed it, not the program";
  EXPECT_TRUE(r.destroyed(r.setup()));

  for (const Rec& rec : r.trace) {
    if (!rec.has("hwnd") || rec.call() == "CreateWindow" || rec.call() == "SetDIBitsToDevice" ||
        rec.call() == "StretchDIBits")
      continue;  // a DIB call names the window of its DC
    const long long h = rec.num("hwnd");
    ASSERT_TRUE(made.count(h)) << rec.call() << " of a window the program did not make: " << h;
    // The program shows its scroll bars with ShowScrollBar and sets no timer
    // on them: ShowWindow or a timer there is the platform's own doing.
    EXPECT_NE(made[h], "SCROLLBAR") << rec.call() << " at " << rec.num("t");
  }
  EXPECT_EQ(r.result.exit_code, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// The system menu

namespace {

struct MenuWay {
  const char* name;
  // Input from 500 ms on that opens the system menu and chooses Close, with
  // the window's top-left corner on the screen.
  void (*input)(Clicks&, Pt window);
};

class SetupSystemMenu : public ::testing::TestWithParam<MenuWay> {};

TEST_P(SetupSystemMenu, CloseEndsTheProgramAndStoresNothing) {
  const Pt o = client_origin();
  const Pt win{o.x - zorb::kFrame, o.y - zorb::kFrame - zorb::kCaption};
  Clicks k;
  k.at(kFloatingSelect);  // a change that must not be stored
  GetParam().input(k, win);
  const int chosen_at = k.t - 200;
  SetupRun r;
  r.go(k, 10, ini_text(1, 5, 47, {0}));
  EXPECT_EQ(r.ini(), ini_text(1, 5, 47, {0}));
  EXPECT_GE(r.setup_end(), chosen_at) << GetParam().name;
  EXPECT_LT(r.setup_end(), chosen_at + 200) << GetParam().name;
  EXPECT_TRUE(r.of("DestroyWindow").empty()) << "DefWindowProc destroyed it";
  EXPECT_EQ(r.result.exit_code, 0);
  EXPECT_EQ(r.result.counts.windows, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Setup, SetupSystemMenu,
    ::testing::Values(
        MenuWay{"AltSpaceThenC",
                [](Clicks& k, Pt) {
                  k.lines.push_back(std::to_string(k.t) + " keydown Alt");
                  k.lines.push_back(std::to_string(k.t + 20) + " keydown Space");
                  k.lines.push_back(std::to_string(k.t + 40) + " keyup Space");
                  k.lines.push_back(std::to_string(k.t + 60) + " keyup Alt");
                  k.t += 200;
                  k.key("C");
                }},
        MenuWay{"ClickOnTheBoxThenOnClose",
                [](Clicks& k, Pt w) {
                  k.screen_click(w.x + 10, w.y + 10);
                  // The menu hangs from the box's bottom-left corner; Close
                  // is the sixth item, after a separator.
                  k.screen_click(w.x + zorb::kFrame + 20,
                                 w.y + zorb::kFrame + zorb::kCaption + 1 + 5 * 18 + 8 + 9);
                }},
        MenuWay{"AltSpaceArrowsAndEnter",
                [](Clicks& k, Pt) {
                  k.lines.push_back(std::to_string(k.t) + " keydown Alt");
                  k.lines.push_back(std::to_string(k.t + 20) + " keydown Space");
                  k.lines.push_back(std::to_string(k.t + 40) + " keyup Space");
                  k.lines.push_back(std::to_string(k.t + 60) + " keyup Alt");
                  k.t += 200;
                  k.key("Up").key("Up").key("Return");  // round to Switch To, then Close
                }}),
    [](const ::testing::TestParamInfo<MenuWay>& i) { return std::string(i.param.name); });

}  // namespace

// ---------------------------------------------------------------------------
// Sizing by the frame

namespace {

TEST(SetupSizing, ControlsStayInTheClientAreaWhenTheFrameIsDragged) {
  const Pt o = client_origin();
  const Pt win{o.x - zorb::kFrame, o.y - zorb::kFrame - zorb::kCaption};
  // The top-left corner dragged up and left by (40, 30): the client area's
  // origin moves with it, and the controls with the origin.
  Clicks k;
  k.lines.push_back(Clicks::ev(k.t, "down left", win.x + 1, win.y + 1));
  k.lines.push_back(Clicks::ev(k.t + 20, "move", win.x - 20, win.y - 15));
  k.lines.push_back(Clicks::ev(k.t + 40, "up left", win.x - 39, win.y - 29));
  k.t += 200;
  const Pt moved{o.x - 40, o.y - 30};
  k.screen_click(moved.x + kFloatingSelect.x, moved.y + kFloatingSelect.y);
  // The bottom-right corner dragged out: nothing inside moves.
  const int right = win.x + 500 - 1, bottom = win.y + 420 - 1;
  k.lines.push_back(Clicks::ev(k.t, "down left", right, bottom));
  k.lines.push_back(Clicks::ev(k.t + 20, "up left", right + 50, bottom + 25));
  k.t += 200;
  k.screen_click(moved.x + kOkBut.x, moved.y + kOkBut.y);
  SetupRun r;
  r.go(k, 10, ini_text(1, 5, 47, {0}));
  EXPECT_EQ(r.ini(), ini_text(2, 5, 47, {0})) << "Floating and Ok were where they were";
  ASSERT_LT(r.setup_end(), 10000) << "Ok ended it";

  // Without the Ok, the screen at the end of the run shows the bigger
  // window's outline where it was dragged to, and the desktop where it was.
  Clicks drags;
  drags.lines.assign(k.lines.begin(), k.lines.begin() + 3);
  drags.lines.insert(drags.lines.end(), k.lines.begin() + 5, k.lines.begin() + 7);
  SetupRun shown;
  shown.go(drags, 3, ini_text(1, 5, 47, {0}));
  ASSERT_TRUE(shown.result.time_up_screen.has_value());
  const zorb::Surface& s = *shown.result.time_up_screen;
  ASSERT_GT(s.width, right + 50);
  const zorb::Pixel black = zorb::make_pixel(0, 0, 0);
  EXPECT_EQ(s.at(win.x - 40, win.y + 100), black) << "the left edge";
  EXPECT_EQ(s.at(right + 50, win.y + 100), black) << "the right edge";
  EXPECT_EQ(s.at(win.x + 100, bottom + 25), black) << "the bottom edge";
  EXPECT_EQ(s.at(right + 60, win.y + 100), zorb::make_pixel(0, 128, 128)) << "the desktop";
}

}  // namespace

namespace {

// The end of the run finds the system menu open, or a move or size by the
// keys under way: the program still ends as closed from outside.
TEST(SetupSystemMenu, TheEndOfTheRunFindsItOpen) {
  for (const char* after : {"", "M", "S"}) {
    Clicks k;
    k.lines.push_back(std::to_string(k.t) + " keydown Alt");
    k.lines.push_back(std::to_string(k.t + 20) + " keydown Space");
    k.lines.push_back(std::to_string(k.t + 40) + " keyup Space");
    k.lines.push_back(std::to_string(k.t + 60) + " keyup Alt");
    k.t += 200;
    if (*after) k.key(after).key("Right");
    SetupRun r;
    r.go(k, 3, ini_text(1, 5, 47, {0}));
    EXPECT_EQ(r.result.exit_code, 0) << after;
    EXPECT_EQ(r.result.end_ms, 3000u) << after;
    EXPECT_EQ(r.result.counts.windows, 0) << after;
    EXPECT_EQ(r.ini(), ini_text(1, 5, 47, {0})) << after;
  }
}

}  // namespace
