// The three display options: the generator and its helpers, the choice of
// picture, and what each option's ticks place, invalidate and paint.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "saver_harness.h"
#include "ssmulti.h"
#include "zorb/platform.h"

using namespace zorb_test;

namespace {

// The generator is seeded from the host's calendar time, so a platform must run.
class GeneratorTest : public ::testing::Test {
 protected:
  void seed(int64_t seconds) {
    zorb::HeadlessConfig c;
    c.calendar_start = seconds;
    host = std::make_unique<zorb::HeadlessHost>(c);
    zorb::PlatformConfig pc;
    pc.host = host.get();
    zorb::platform_start(pc);
    ssmulss_init_instance();
    randomize();
  }
  void TearDown() override { zorb::platform_stop(); }
  std::unique_ptr<zorb::HeadlessHost> host;
};

TEST_F(GeneratorTest, SeedOneFirstDrawIs346) {
  seed(1);
  // random(32767) is the draw less one for every draw above 0.
  EXPECT_EQ(random(32767), 345);
}

TEST_F(GeneratorTest, SeedIsTheLow16BitsOfTheCalendarTime) {
  seed(65536 + 1);
  EXPECT_EQ(random(32767), 345);
}

TEST_F(GeneratorTest, RandomStaysBelowItsArgument) {
  seed(1234567);
  std::set<int> seen;
  for (int i = 0; i < 20000; ++i) {
    int d = random(359) + 1;
    ASSERT_GE(d, 1);
    ASSERT_LE(d, 359);
    seen.insert(d);
  }
  EXPECT_EQ(seen.size(), 359u);  // every direction comes up
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(random(0), 0);
  for (int i = 0; i < 1000; ++i) {
    int v = random(-87);  // a picture wider than the screen
    ASSERT_LE(v, 0);
    ASSERT_GE(v, -86);
  }
}

TEST(SaverTrunc, Cases) {
  struct {
    double v;
    short nmax;
    short want;
  } cases[] = {{2.3, 640, 3},     {-2.5, 640, -2},   {5.0, 640, 5},     {700.5, 640, 640},
               {-700.0, 640, -640}, {0.0, 640, 0},   {-0.5, 640, 0},    {0.0001, 640, 1},
               {1e9, 0, 0},        {-1e9, 0, 0},     {3.5, 0, 0},       {3.5, -5, 5}};
  for (auto& c : cases) EXPECT_EQ(trunc(c.v, c.nmax), c.want) << c.v << " " << c.nmax;
}

TEST(SaverStill, TwoPicturesShowTheSecondFirstThenAlternate) {
  SaverRun r;
  r.settings(ini_text(1, 1, 47, {0, 1}));
  r.run({"--screen", "800x600", "--clock", "1", "--for", "6", "/s"});
  auto paints = r.of("SetDIBitsToDevice");
  ASSERT_EQ(paints.size(), 6u);
  std::vector<long long> widths;
  for (auto& p : paints) widths.push_back(p.arr("dest")[2]);
  EXPECT_EQ(widths, (std::vector<long long>{316, 229, 316, 229, 316, 229}));
}

TEST(SaverStill, OnePictureEveryTime) {
  SaverRun r;
  r.settings(ini_text(1, 1, 47, {1}));
  r.run({"--screen", "800x600", "--clock", "1", "--for", "5", "/s"});
  auto paints = r.of("SetDIBitsToDevice");
  ASSERT_EQ(paints.size(), 5u);
  for (auto& p : paints) EXPECT_EQ(p.arr("dest")[2], 316);
}

TEST(SaverStill, EveryTickClearsAndShowsOneWholePicture) {
  SaverRun r;
  r.settings(ini_text(1, 2, 47, {0, 1}));
  r.run({"--screen", "640x480", "--clock", "77", "--for", "200", "/s"});
  auto inval = r.of("InvalidateRect");
  auto paints = r.of("SetDIBitsToDevice");
  ASSERT_EQ(inval.size(), 100u);
  ASSERT_EQ(paints.size(), 100u);
  for (size_t i = 0; i < inval.size(); ++i) {
    EXPECT_EQ(inval[i].str("rect"), "null");
    EXPECT_EQ(inval[i].str("erase"), "true");
    auto d = paints[i].arr("dest");
    auto s = paints[i].arr("src");
    EXPECT_EQ(d[2], s[0]);  // full size
    EXPECT_EQ(d[3], s[1]);
    // Never touching the last column or row.
    EXPECT_GE(d[0], 0);
    EXPECT_GE(d[1], 0);
    EXPECT_LT(d[0] + d[2], 640);
    EXPECT_LT(d[1] + d[3], 480);
  }
  // The screen holds exactly the last picture on black.
  auto d = paints.back().arr("dest");
  const zorb::Surface& sc = r.result.time_up_screen.value();
  int nonblack_outside = 0;
  for (int y = 0; y < sc.height; ++y)
    for (int x = 0; x < sc.width; ++x) {
      bool inside = x >= d[0] && x < d[0] + d[2] && y >= d[1] && y < d[1] + d[3];
      if (!inside && sc.at(x, y) != zorb::make_pixel(0, 0, 0)) ++nonblack_outside;
    }
  EXPECT_EQ(nonblack_outside, 0);
}

TEST(SaverStill, PictureLargerThanTheScreenIsDrawnPartlyOff) {
  SaverRun r;
  r.settings(ini_text(1, 1, 47, {1}));
  r.run({"--screen", "200x150", "--clock", "5", "--for", "20", "/s"});
  auto paints = r.of("SetDIBitsToDevice");
  ASSERT_EQ(paints.size(), 20u);
  bool left_off = false;
  for (auto& p : paints) {
    auto d = p.arr("dest");
    EXPECT_LE(d[0], 0);
    EXPECT_GT(d[0], 200 - 316);
    EXPECT_LE(d[1], 0);
    EXPECT_GT(d[1], 150 - 269);
    left_off |= d[0] < 0;
  }
  EXPECT_TRUE(left_off);
  // Whatever part is on the screen shows picture pixels, not black.
  EXPECT_NE(r.result.time_up_screen->at(100, 75), zorb::make_pixel(0, 0, 0));
}

TEST(SaverStill, IntervalComesFromTheSettings) {
  SaverRun r;
  r.settings(ini_text(1, 7, 47, {0, 1}));
  r.run({"--for", "30", "/s"});
  auto timers = r.of("SetTimer");
  ASSERT_EQ(timers.size(), 2u);
  EXPECT_EQ(timers[1].num("ms"), 7000);
}

// The drifts of a floating run: per drift the rectangles it invalidated.
struct Drift {
  std::string picture;
  std::vector<Rec> invalidations;
};

std::vector<Drift> drifts(const std::vector<Rec>& trace) {
  std::vector<Drift> out;
  bool want_name = false;
  for (const Rec& r : trace) {
    if (r.call() == "SetTimer" && r.num("ms") == 1000) {
      out.push_back({});
      want_name = true;
    } else if (r.call() == "FindResource" && want_name) {
      out.back().picture = r.str("name");
      want_name = false;
    } else if (r.call() == "InvalidateRect" && !out.empty()) {
      out.back().invalidations.push_back(r);
    }
  }
  return out;
}

TEST(SaverFloating, DriftsMoveOneStepATickAndStayStrictlyInside) {
  SaverRun r;
  r.settings(ini_text(2, 5, 47, {0, 1}));
  const int W = 400, H = 320;
  r.run({"--screen", "400x320", "--clock", "3", "--for", "3600", "/s"});
  auto ds = drifts(r.trace);
  ASSERT_GT(ds.size(), 20u);
  int empty_drifts = 0;
  for (size_t i = 0; i < ds.size(); ++i) {
    const auto& inv = ds[i].invalidations;
    if (inv.empty()) {
      ++empty_drifts;
      continue;
    }
    EXPECT_EQ(inv[0].str("rect"), "null");
    EXPECT_EQ(inv[0].str("erase"), "true");
    for (size_t k = 1; k < inv.size(); ++k) {
      EXPECT_EQ(inv[k].str("erase"), "false");
      auto q = inv[k].arr("rect");
      int w = ds[i].picture == "Bmp00" ? 229 : 316, h = ds[i].picture == "Bmp00" ? 203 : 269;
      EXPECT_EQ(q[2] - q[0], w);
      EXPECT_EQ(q[3] - q[1], h);
      EXPECT_GT(q[0], 0);
      EXPECT_GT(q[1], 0);
      EXPECT_LT(q[0], W - w);
      EXPECT_LT(q[1], H - h);
      if (k >= 2) {
        auto p = inv[k - 1].arr("rect");
        EXPECT_LE(std::abs(q[0] - p[0]), 1);
        EXPECT_LE(std::abs(q[1] - p[1]), 1);
        EXPECT_EQ(inv[k].num("t") - inv[k - 1].num("t"), 1000);
      }
    }
    // The next drift uses the other picture, also after a drift that drew nothing.
    if (i + 1 < ds.size()) {
      EXPECT_NE(ds[i].picture, ds[i + 1].picture) << "drift " << i;
    }
  }
  EXPECT_GT(empty_drifts, 0);  // some drifts leave on their first tick
  EXPECT_EQ(ds[0].picture, "Bmp01");
}

TEST(SaverFloating, UncoveredStripKeepsItsOldPixels) {
  SaverRun r;
  r.settings(ini_text(2, 5, 47, {0}));
  r.run({"--screen", "1024x768", "--clock", "11", "--for", "60", "/s"});
  auto ds = drifts(r.trace);
  ASSERT_FALSE(ds.empty());
  const Drift& d = ds.back();
  ASSERT_GE(d.invalidations.size(), 20u) << "the last drift should have moved a while";
  // Where the picture stood at the drift's first move and no longer stands,
  // the old pixels remain: nothing erased them.
  auto first = d.invalidations[1].arr("rect");
  auto last = d.invalidations.back().arr("rect");
  ASSERT_TRUE(first[0] != last[0] || first[1] != last[1]);
  const zorb::Surface& s = *r.result.time_up_screen;
  int stale = 0, outside_nonblack = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      bool in_last = x >= last[0] && x < last[2] && y >= last[1] && y < last[3];
      bool in_first = x >= first[0] && x < first[2] && y >= first[1] && y < first[3];
      bool black = s.at(x, y) == zorb::make_pixel(0, 0, 0);
      if (in_first && !in_last && !black) ++stale;
      if (!in_first && !in_last && !black) {
        // Only the path between them may hold picture pixels.
        // (one step more: the drift's first placement lies just before the second)
        bool between = x >= std::min(first[0], last[0]) - 1 &&
                       x < std::max(first[2], last[2]) + 1 &&
                       y >= std::min(first[1], last[1]) - 1 && y < std::max(first[3], last[3]) + 1;
        if (!between) ++outside_nonblack;
      }
    }
  EXPECT_GT(stale, 0);
  EXPECT_EQ(outside_nonblack, 0);
}

TEST(SaverFloating, PictureLargerThanTheScreenIsNeverDrawn) {
  SaverRun r;
  r.settings(ini_text(2, 5, 47, {1}));
  r.run({"--screen", "300x200", "--clock", "9", "--for", "30", "/s"});
  EXPECT_TRUE(r.of("InvalidateRect").empty());
  EXPECT_TRUE(r.of("SetDIBitsToDevice").empty());
  // Every tick starts a drift that leaves at once: ticks at 1, 1001, ... 29001 ms.
  EXPECT_EQ(drifts(r.trace).size(), 30u);
}

// The frames of the expanding runs, split into runs.
std::vector<std::vector<Rec>> runs(const std::vector<Rec>& trace) {
  std::vector<std::vector<Rec>> out;
  for (const Rec& r : trace) {
    if (r.call() != "StretchDIBits") continue;
    auto d = r.arr("dest");
    auto s = r.arr("src");
    if (d[2] == s[0] * 11 / 100) out.push_back({});
    if (!out.empty()) out.back().push_back(r);
  }
  return out;
}

TEST(SaverExpanding, RunGrowsTwoPercentATickAboutOneCentre) {
  SaverRun r;
  r.settings(ini_text(3, 5, 50, {0, 1}));
  r.run({"--screen", "4000x3000", "--clock", "1", "--for", "200", "/s"});
  auto rs = runs(r.trace);
  ASSERT_GE(rs.size(), 5u);
  int full_runs = 0;
  for (size_t n = 0; n < rs.size(); ++n) {
    const auto& run = rs[n];
    ASSERT_LE(run.size(), 95u);  // 11 .. 199 percent at most
    for (size_t k = 0; k < run.size(); ++k) {
      int ratio = 11 + 2 * int(k);
      auto d = run[k].arr("dest");
      auto s = run[k].arr("src");
      EXPECT_EQ(d[2], s[0] * ratio / 100);
      EXPECT_EQ(d[3], s[1] * ratio / 100);
      auto d0 = run[0].arr("dest");
      // About one centre: the half sizes truncate, so allow a pixel.
      EXPECT_NEAR(d[0] + d[2] / 2.0, d0[0] + d0[2] / 2.0, 1.5) << k;
      EXPECT_NEAR(d[1] + d[3] / 2.0, d0[1] + d0[3] / 2.0, 1.5) << k;
    }
    if (n + 1 < rs.size()) {
      // The tick after the last frame ends the run without drawing, the
      // next starts a new run with the other picture.
      EXPECT_EQ(rs[n + 1][0].num("t") - run.back().num("t"), 2 * 200);
      EXPECT_NE(rs[n + 1][0].arr("src")[0], run[0].arr("src")[0]);
    }
    full_runs += run.size() == 95u;
  }
  EXPECT_GT(full_runs, 0);
  EXPECT_EQ(rs[0][0].arr("src")[0], 316);  // the second selected picture first
  auto inval = r.of("InvalidateRect");
  EXPECT_EQ(inval[0].str("rect"), "null");
  EXPECT_EQ(inval[0].str("erase"), "true");
  EXPECT_EQ(inval[1].str("erase"), "false");
}

TEST(SaverExpanding, RunStopsAtAScreenEdge) {
  SaverRun r;
  r.settings(ini_text(3, 5, 50, {1}));
  const int W = 500, H = 400;
  r.run({"--screen", "500x400", "--clock", "21", "--for", "300", "/s"});
  auto rs = runs(r.trace);
  ASSERT_GT(rs.size(), 3u);
  for (const auto& run : rs) {
    EXPECT_LT(run.size(), 95u);
    for (const Rec& f : run) {
      auto d = f.arr("dest");
      EXPECT_GE(d[0], 0);
      EXPECT_GE(d[1], 0);
      EXPECT_LE(d[0] + d[2], W + 1);
      EXPECT_LE(d[1] + d[3], H + 1);
    }
  }
}

TEST(SaverExpanding, TimerPeriodFollowsTheRate) {
  struct {
    int rate;
    long long ms;
  } cases[] = {{1, 10000}, {47, 800}, {50, 200}};
  for (auto& c : cases) {
    SaverRun r;
    r.settings(ini_text(3, 5, c.rate, {0, 1}));
    r.run({"--for", "25", "/s"});
    auto timers = r.of("SetTimer");
    ASSERT_EQ(timers.size(), 3u) << c.rate;  // 1 ms, the first-tick re-arm, the option's own
    EXPECT_EQ(timers[2].num("ms"), c.ms) << c.rate;
    EXPECT_EQ(timers[2].num("t"), 1);
  }
}

TEST(SaverOptions, SelectionWithoutAPictureShowsNothingAndGoesOn) {
  // 12 and 25 are in the catalogue but not in the executable.
  for (int opt : {1, 2, 3}) {
    for (int missing : {12, 25}) {
      SaverRun r;
      r.settings(ini_text(opt, 1, 50, {0, missing}));
      r.run({"--screen", "800x600", "--clock", "4", "--for", "40", "/s"});
      ASSERT_EQ(r.result.exit_code, 0);
      bool missing_looked_up = false;
      for (auto& f : r.of("FindResource")) {
        if (f.str("found") == "false") missing_looked_up = true;
      }
      EXPECT_TRUE(missing_looked_up) << opt << " " << missing;
      // Picture 0 still appears.
      EXPECT_FALSE(r.of(opt == 3 ? "StretchDIBits" : "SetDIBitsToDevice").empty())
          << opt << " " << missing;
      EXPECT_EQ(r.result.counts.gdi_objects, 0);
      EXPECT_EQ(r.result.counts.resources_locked, 0);
    }
  }
}

TEST(SaverOptions, EntryPastTheCatalogueMakesTheFileUnusable) {
  SaverRun r;
  r.settings(ini_text(1, 1, 50, {0, 99}));
  r.run({"--clock", "4", "--for", "10", "/s"});
  // The defaults: expanding at rate 47 with both pictures.
  auto timers = r.of("SetTimer");
  ASSERT_EQ(timers.size(), 3u);
  EXPECT_EQ(timers[2].num("ms"), 800);
  EXPECT_FALSE(r.of("StretchDIBits").empty());
}

TEST(SaverOptions, DefaultRunExpandsEvery800ms) {
  SaverRun r;  // no settings file
  r.run({"--clock", "1", "--for", "120", "/s"});
  auto timers = r.of("SetTimer");
  ASSERT_EQ(timers.size(), 3u);
  EXPECT_EQ(timers[2].num("ms"), 800);
  auto rs = runs(r.trace);
  ASSERT_FALSE(rs.empty());
  for (size_t k = 1; k < rs[0].size(); ++k)
    EXPECT_EQ(rs[0][k].num("t") - rs[0][k - 1].num("t"), 800);
}

}  // namespace
