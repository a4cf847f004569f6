// What the host is shown: only the pixels drawing really changed. A fill
// that leaves pixels as they were changes nothing; a picture changes the
// rectangle it lands on; a saver tick that clears the black screen and
// shows the next picture presents the old and the new picture's places.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "saver_harness.h"
#include "time_limit_host.h"
#include "win16.h"
#include "zorb/module.h"
#include "zorb/platform.h"
#include "zorb/program.h"

using namespace zorb_test;
using zorb::Rect;
using zorb::Region;

namespace {

// Passes everything on and writes each present into the run's trace, so the
// presents stand in order among the drawing calls that led to them.
class PresentLog : public zorb::Host {
 public:
  PresentLog(zorb::Host& inner, std::ostream& trace) : inner_(inner), trace_(trace) {}
  int screen_width() const override { return inner_.screen_width(); }
  int screen_height() const override { return inner_.screen_height(); }
  uint64_t now_ms() override { return inner_.now_ms(); }
  int64_t calendar_time() override { return inner_.calendar_time(); }
  bool wait_event(zorb::InputEvent& ev, std::optional<uint64_t> d) override { return inner_.wait_event(ev, d); }
  bool poll_event(zorb::InputEvent& ev) override { return inner_.poll_event(ev); }
  void present(const zorb::Surface& screen, const Region& dirty) override {
    presents.push_back(dirty);
    trace_ << "{\"call\":\"present\",\"n\":" << presents.size() - 1 << "}\n";
    inner_.present(screen, dirty);
  }
  void set_cursor_visible(bool v) override { inner_.set_cursor_visible(v); }
  int cursor_x() const override { return inner_.cursor_x(); }
  int cursor_y() const override { return inner_.cursor_y(); }
  std::string target_name() const override { return inner_.target_name(); }

  std::vector<Region> presents;

 private:
  zorb::Host& inner_;
  std::ostream& trace_;
};

// Whether two regions cover the same pixels.
bool same_pixels(const Region& a, const Region& b) {
  Region x = a, y = b;
  x.subtract(b);
  y.subtract(a);
  return x.empty() && y.empty();
}

std::string describe(const Region& r) {
  std::ostringstream s;
  for (const Rect& x : r.rects()) s << "[" << x.left << "," << x.top << "," << x.right << "," << x.bottom << "]";
  return s.str();
}

// A platform on the headless host with a present log, without a program.
class PresentChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    zorb::HeadlessConfig c;
    c.width = 64;
    c.height = 48;
    headless = std::make_unique<zorb::HeadlessHost>(c);
    log = std::make_unique<PresentLog>(*headless, trace);
    zorb::PlatformConfig pc;
    pc.host = log.get();
    zorb::platform_start(pc);
    zorb::present_now();  // the first, whole screen
    log->presents.clear();
  }
  void TearDown() override { zorb::platform_stop(); }
  Region presented() {
    zorb::present_now();
    Region all;
    for (const Region& r : log->presents) all.add(r);
    log->presents.clear();
    return all;
  }
  std::ostringstream trace;
  std::unique_ptr<zorb::HeadlessHost> headless;
  std::unique_ptr<PresentLog> log;
};

}  // namespace

TEST_F(PresentChanges, OnlyPixelsThatChangedArePresented) {
  HDC dc = GetDC(0);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  const COLORREF desk = GetSysColor(COLOR_BACKGROUND);
  HBRUSH desktop = CreateSolidBrush(desk);
  struct Case {
    const char* what;
    std::function<void()> draw;
    Region want;
  } cases[] = {
      {"the desktop filled with its own colour", [&] { RECT r{0, 0, 64, 48}; FillRect(dc, &r, desktop); }, {}},
      {"a red square", [&] { RECT r{10, 10, 20, 14}; FillRect(dc, &r, red); }, Region(Rect{10, 10, 20, 14})},
      {"the same red square again", [&] { RECT r{10, 10, 20, 14}; FillRect(dc, &r, red); }, {}},
      {"a larger red square over it: only the new ring's box",
       [&] { RECT r{8, 10, 22, 14}; FillRect(dc, &r, red); }, Region(Rect{8, 10, 22, 14})},
      {"red over red and a little more below",
       [&] { RECT r{8, 10, 22, 16}; FillRect(dc, &r, red); }, Region(Rect{8, 14, 22, 16})},
      {"the whole screen black: everything changes",
       [&] { RECT r{0, 0, 64, 48}; FillRect(dc, &r, black); }, Region(Rect{0, 0, 64, 48})},
      {"red on black, then the screen black again: only the red's place",
       [&] {
         RECT s{30, 30, 34, 40};
         FillRect(dc, &s, red);
         zorb::present_now();
         log->presents.clear();
         RECT r{0, 0, 64, 48};
         FillRect(dc, &r, black);
       },
       Region(Rect{30, 30, 34, 40})},
      {"a black pixel on black", [&] { SetPixel(dc, 5, 5, RGB(0, 0, 0)); }, {}},
      {"a white pixel on black", [&] { SetPixel(dc, 5, 5, RGB(255, 255, 255)); }, Region(Rect{5, 5, 6, 6})},
  };
  for (Case& c : cases) {
    c.draw();
    const Region got = presented();
    EXPECT_TRUE(same_pixels(got, c.want)) << c.what << ": presented " << describe(got);
  }
  // What was not presented is still what the host shows: the host's frame
  // equals the screen.
  EXPECT_EQ(headless->frame().pixels, zorb::screen().pixels);
  ReleaseDC(0, dc);
  DeleteObject(red);
  DeleteObject(black);
  DeleteObject(desktop);
}

// The saver's still option: every tick clears the whole screen and paints
// the next picture somewhere else; the host is shown the two places only.
TEST(PresentChangesSaver, StillTickPresentsTheOldAndTheNewPicture) {
  for (const auto& [w, h] : {std::pair{1024, 768}, std::pair{640, 480}}) {
    SaverRun r;
    r.settings(ini_text(1, 1, 47, {0, 1}));
    zorb::HeadlessConfig c;
    c.width = w;
    c.height = h;
    c.calendar_start = 7;
    zorb::HeadlessHost headless(c);
    zorb::TimeLimitHost limit(headless, 6500, "");
    std::ostringstream trace;
    PresentLog log(limit, trace);
    zorb::PlatformConfig pc;
    pc.host = &log;
    pc.trace = &trace;
    pc.windows_dir_host = r.windir;
    zorb::platform_start(pc);
    zorb::linked_program.new_instance();
    HINSTANCE inst = zorb::load_module(zorb::linked_program.module_image());
    char cmd[] = "/s";
    zorb::linked_program.win_main(inst, 0, cmd, SW_SHOWNORMAL);
    // Nothing drawn was left out: what the host was shown is the screen.
    zorb::present_now();
    EXPECT_EQ(headless.frame().pixels, zorb::screen().pixels) << w << "x" << h;
    zorb::platform_stop();

    // The places of the pictures, each followed by its present.
    const Rect screen{0, 0, w, h};
    std::vector<Rect> places;
    int checked = 0;
    size_t painted_before = 0;  // pictures painted before the last present
    for (const Rec& rec : parse_trace(trace.str())) {
      if (rec.call() == "SetDIBitsToDevice") {
        const auto& d = rec.arr("dest");
        places.push_back(Rect::xywh(int(d[0]), int(d[1]), int(d[2]), int(d[3])).intersect(screen));
      } else if (rec.call() == "present") {
        // A present after a tick's picture (not the close at the end, which
        // uncovers the whole desktop).
        const bool after_picture = places.size() > painted_before;
        painted_before = places.size();
        const Region& got = log.presents[size_t(rec.num("n"))];
        if (!after_picture || places.size() < 2) continue;
        Region want(places[places.size() - 2]);
        want.add(places.back());
        EXPECT_TRUE(same_pixels(got, want))
            << w << "x" << h << " tick " << places.size() << ": presented " << describe(got)
            << ", pictures at " << describe(want);
        ++checked;
      }
    }
    EXPECT_GE(checked, 4) << w << "x" << h;
  }
}

namespace {

// A host that keeps the screen's pixels itself, in memory it owns, and
// offers them to the platform; it can change size once.
class FramebufferHost : public zorb::HeadlessHost {
 public:
  explicit FramebufferHost(const zorb::HeadlessConfig& c) : HeadlessHost(c) { remake(c.width, c.height); }
  zorb::Surface* framebuffer() override { return &fb_; }
  int screen_width() const override { return fb_.width; }
  int screen_height() const override { return fb_.height; }
  void present(const zorb::Surface& screen, const Region& dirty) override {
    presented_fb.push_back(&screen == &fb_);
    for (const Rect& r : dirty.rects()) shown.add(r);
  }
  bool screen_resized(int& w, int& h) override {
    if (!resize_to) return false;
    remake(resize_to->first, resize_to->second);
    w = resize_to->first;
    h = resize_to->second;
    resize_to.reset();
    return true;
  }
  void remake(int w, int h) {
    memory.assign(size_t(w + 3) * size_t(h), 0);  // rows 3 pixels longer than the screen
    fb_ = zorb::Surface::over(memory.data(), w, h, w + 3);
  }
  std::vector<zorb::Pixel> memory;
  std::vector<bool> presented_fb;
  Region shown;
  std::optional<std::pair<int, int>> resize_to;

 private:
  zorb::Surface fb_;
};

}  // namespace

// The screen kept once: the platform draws into the host's pixels, hands
// that very surface to present(), and takes the new pixels on a resize.
TEST(PresentChangesFramebuffer, ThePlatformDrawsIntoTheHostsPixels) {
  zorb::HeadlessConfig c;
  c.width = 20;
  c.height = 10;
  FramebufferHost host(c);
  zorb::PlatformConfig pc;
  pc.host = &host;
  zorb::platform_start(pc);
  EXPECT_EQ(&zorb::screen(), host.framebuffer());
  const zorb::Pixel desk = zorb::screen().at(0, 0);
  EXPECT_EQ(host.memory[0], desk);  // filled with the desktop colour
  EXPECT_EQ(host.memory[20], 0u);   // the pixels past a row's end are left alone

  HDC dc = GetDC(0);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{2, 3, 5, 4};
  FillRect(dc, &r, red);
  ReleaseDC(0, dc);
  zorb::present_now();
  EXPECT_EQ(host.memory[3 * 23 + 2], zorb::make_pixel(255, 0, 0));
  EXPECT_EQ(host.memory[3 * 23 + 5], desk);
  ASSERT_FALSE(host.presented_fb.empty());
  EXPECT_TRUE(host.presented_fb.back());
  // A copy of the screen owns its pixels.
  zorb::Surface copy = zorb::screen();
  EXPECT_TRUE(copy.owns_pixels());
  EXPECT_EQ(copy.at(2, 3), zorb::make_pixel(255, 0, 0));
  host.memory[3 * 23 + 2] = 0;
  EXPECT_EQ(copy.at(2, 3), zorb::make_pixel(255, 0, 0));

  host.resize_to = std::pair{30, 12};
  int w = 0, h = 0;
  ASSERT_TRUE(host.screen_resized(w, h));
  zorb::resize_screen(w, h);
  EXPECT_EQ(&zorb::screen(), host.framebuffer());
  EXPECT_EQ(zorb::screen().width, 30);
  EXPECT_EQ(host.memory[0], desk);
  DeleteObject(red);
  zorb::platform_stop();
}

// A fill of the whole screen looks only where something was drawn since
// the last such fill; whatever was drawn in between, the screen ends up
// filled and the host is shown all of it.
TEST_F(PresentChanges, WholeScreenFillsAfterAnyDrawingLeaveNothingBehind) {
  HDC dc = GetDC(0);
  const COLORREF colours[] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255), GetSysColor(COLOR_BACKGROUND)};
  uint32_t seed = 99;
  auto next = [&](uint32_t n) { return ((seed = seed * 1103515245u + 12345u) >> 16) % n; };
  for (int round = 0; round < 200; ++round) {
    const int draws = int(next(4));
    for (int i = 0; i < draws; ++i) {
      const COLORREF c = colours[next(4)];
      const short x = short(int(next(70)) - 3), y = short(int(next(52)) - 3);
      if (next(2)) {
        SetPixel(dc, x, y, c);
      } else {
        HBRUSH b = CreateSolidBrush(c);
        RECT r{x, y, short(x + int(next(30))), short(y + int(next(20)))};
        FillRect(dc, &r, b);
        DeleteObject(b);
      }
      if (next(3) == 0) zorb::present_now();
    }
    const COLORREF c = colours[next(4)];
    HBRUSH b = CreateSolidBrush(c);
    RECT all{0, 0, 64, 48};
    FillRect(dc, &all, b);
    DeleteObject(b);
    zorb::present_now();
    const zorb::Pixel want = zorb::make_pixel(GetRValue(c), GetGValue(c), GetBValue(c));
    ASSERT_EQ(std::count(zorb::screen().pixels.begin(), zorb::screen().pixels.end(), want), 64 * 48)
        << "round " << round;
    ASSERT_EQ(headless->frame().pixels, zorb::screen().pixels) << "round " << round;
  }
  ReleaseDC(0, dc);
}
