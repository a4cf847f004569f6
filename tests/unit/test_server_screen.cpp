// A screen kept on the display server's side: the platform keeps no pixels
// of it and sends every change as it draws it, and the server's screen ends
// up holding what a screen of the platform's own would hold, pixel for
// pixel; where the platform needs the pixels after all it reads them back
// once and goes on as with any other host.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "headless_host.h"
#include "saver_harness.h"
#include "time_limit_host.h"
#include "win16.h"
#include "zorb/gdi.h"
#include "zorb/module.h"
#include "zorb/platform.h"
#include "zorb/program.h"
#include "zorb/run_state.h"

using namespace zorb_test;
using zorb::Pixel;
using zorb::Rect;
using zorb::Region;
using zorb::Surface;

namespace {

constexpr Pixel kUnwritten = zorb::make_pixel(255, 0, 255);

// A headless host that keeps what it shows as the run's time is up (just
// before the program is asked to close and its window goes).
class SnapHost : public zorb::HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  bool wait_event(zorb::InputEvent& ev, std::optional<uint64_t> deadline_ms) override {
    const bool got = HeadlessHost::wait_event(ev, deadline_ms);
    if (!snap && now_ms() >= snap_ms) snap = showing();
    return got;
  }
  virtual const Surface& showing() { return frame(); }
  uint64_t snap_ms = 0;
  std::optional<Surface> snap;
};

// A headless host whose screen is "on the server": `shown` is what the
// server holds, changed only by the requests it is sent (and, once the
// platform keeps the screen itself, by what it presents).
class ServerScreenHost : public SnapHost, public zorb::ServerScreen {
 public:
  using SnapHost::SnapHost;
  const Surface& showing() override { return shown; }

  zorb::ServerScreen* server_screen() override { return offer ? this : nullptr; }
  void fill(const Rect& r, Pixel p) override {
    ASSERT_TRUE(shown.bounds().intersect(r) == r) << "a fill outside the screen";
    shown.fill(r, p);
    ++fills;
  }
  bool show_picture(uint64_t key, const Surface& picture, const Rect& part, int x,
                    int y) override {
    if (!accept_pictures) return false;
    auto it = kept.find(key);
    if (it == kept.end()) {
      if (picture.width == 0) return false;  // named only: not kept here
      it = kept.emplace(key, picture).first;  // the first show of a key sends the picture whole
      ++uploads;
    }
    const Surface& from = it->second;
    for (int j = 0; j < part.height(); ++j)
      for (int i = 0; i < part.width(); ++i)
        put_pixel(x + i, y + j, from.at(part.left + i, part.top + j));
    ++pictures;
    return true;
  }
  Surface* put_area(int width, int height) override {
    if (refuse_room) return nullptr;
    // Taken in turn, as the host's contract lets the area before stay;
    // poisoned, so that a pixel the platform leaves unwritten shows.
    room_ ^= 1;
    rooms[room_] = Surface(width, height, kUnwritten);
    return &rooms[room_];
  }
  void put(const Rect& part, int x, int y) override {
    for (int j = 0; j < part.height(); ++j)
      for (int i = 0; i < part.width(); ++i) {
        const Pixel p = rooms[room_].at(part.left + i, part.top + j);
        EXPECT_NE(p, kUnwritten) << "put of a pixel never drawn at " << x + i << "," << y + j;
        put_pixel(x + i, y + j, p);
      }
    ++puts;
    largest_put = std::max(largest_put, size_t(part.width()) * size_t(part.height()));
  }
  bool begin_picture(uint64_t key, int width, int height) override {
    if (!accept_pictures) return false;
    building = Surface(width, height, kUnwritten);
    building_key = key;
    building_rows = 0;
    return true;
  }
  void picture_rows(int top) override {
    const Surface& area = rooms[room_];
    ASSERT_EQ(area.width, building.width);
    ASSERT_EQ(top, building_rows) << "rows out of order";
    for (int y = 0; y < area.height; ++y)
      for (int x = 0; x < area.width; ++x) {
        EXPECT_NE(area.at(x, y), kUnwritten) << "a picture pixel never drawn";
        building.row(top + y)[x] = area.at(x, y);
      }
    building_rows += area.height;
    largest_put = std::max(largest_put, size_t(area.width) * size_t(area.height));
    if (building_rows == building.height) {
      kept[building_key] = building;
      ++uploads;
    }
  }
  bool read(Surface& out) override {
    ++reads;
    if (!readable) return false;
    EXPECT_EQ(out.width, shown.width);
    EXPECT_EQ(out.height, shown.height);
    out = shown;
    offer = false;  // the platform keeps the screen from here on
    return true;
  }
  void present(const Surface& screen, const Region& dirty) override {
    ++presents;
    for (const Rect& r : dirty.rects())
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) shown.row(y)[x] = screen.at(x, y);
    HeadlessHost::present(screen, dirty);
  }

  Surface shown{screen_width(), screen_height(), kUnwritten};
  bool offer = true, accept_pictures = true, refuse_room = false, readable = true;
  int fills = 0, pictures = 0, uploads = 0, puts = 0, reads = 0, presents = 0;
  size_t largest_put = 0;  // pixels

 private:
  void put_pixel(int x, int y, Pixel p) {
    ASSERT_TRUE(shown.bounds().contains(x, y)) << "a change outside the screen at " << x << "," << y;
    shown.row(y)[x] = p;
  }
  Surface rooms[2];
  int room_ = 0;
  Surface building;
  uint64_t building_key = 0;
  int building_rows = 0;
  std::map<uint64_t, Surface> kept;
};

zorb::HeadlessConfig screen_of(int w, int h) {
  zorb::HeadlessConfig c;
  c.width = w;
  c.height = h;
  c.calendar_start = 7;
  return c;
}

struct SaverShown {
  Surface shown;           // what the host showed as the time was up
  bool kept_none = false;  // the platform kept no screen of its own
};

// Runs the saver for `ms` of virtual time on `host`.
SaverShown run_saver(SnapHost& host, const SaverRun& r, uint64_t ms) {
  host.snap_ms = ms - 1;
  zorb::TimeLimitHost limit(host, ms, "");
  zorb::PlatformConfig pc;
  pc.host = &limit;
  pc.windows_dir_host = r.windir;
  zorb::platform_start(pc);
  zorb::linked_program.new_instance();
  HINSTANCE inst = zorb::load_module(zorb::linked_program.module_image());
  char cmd[] = "/s";
  zorb::linked_program.win_main(inst, 0, cmd, SW_SHOWNORMAL);
  SaverShown out;
  out.kept_none = zorb::screen_on_server() != nullptr;
  zorb::platform_stop();
  EXPECT_TRUE(host.snap.has_value()) << "the run ended before its time";
  if (host.snap) out.shown = *host.snap;
  return out;
}

struct OptionCase {
  const char* name;
  int option, speed, rate;
  uint64_t ms;
};

// Every option, long enough for several ticks and (floating) a drift that
// leaves its trail, on two screen sizes.
TEST(ServerScreen, EveryOptionLeavesTheServerHoldingWhatTheScreenWouldHold) {
  const OptionCase cases[] = {
      {"still", 1, 1, 47, 20000},
      {"floating", 2, 5, 47, 40000},
      {"expanding", 3, 5, 50, 20000},
  };
  for (const OptionCase& c : cases) {
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{800, 600}}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h));
      SaverRun r;
      r.settings(ini_text(c.option, c.speed, c.rate, {0, 1}));
      SnapHost plain(screen_of(w, h));
      const SaverShown own = run_saver(plain, r, c.ms);
      ASSERT_FALSE(own.kept_none);
      const Pixel black = zorb::make_pixel(0, 0, 0);
      ASSERT_GT(std::count(own.shown.pixels.begin(), own.shown.pixels.end(), black), 0);
      ASSERT_GT(std::count_if(own.shown.pixels.begin(), own.shown.pixels.end(),
                              [&](Pixel p) { return p != black; }),
                10000)
          << "a picture on the black screen as the time is up";

      zorb::dib_clear_picture_cache();
      ServerScreenHost server(screen_of(w, h));
      const SaverShown remote = run_saver(server, r, c.ms);
      EXPECT_TRUE(remote.kept_none) << "the platform kept a screen of its own";
      EXPECT_EQ(server.reads, 0);
      EXPECT_EQ(server.presents, 0);
      EXPECT_GT(server.fills, 0);
      EXPECT_GT(server.pictures + server.puts, 2);
      // Pictures, enlarged or sent to be kept, go in bands, never whole.
      EXPECT_LE(server.largest_put * sizeof(Pixel), 64u * 1024 + 4 * size_t(w));
      if (c.option != 3) {
        // Painted unscaled, each cat is sent once and shown from the
        // server's copy from then on; the client keeps no converted copy.
        EXPECT_GT(server.pictures, 2);
        EXPECT_LE(server.uploads, 2);
        EXPECT_EQ(zorb::dib_picture_cache_bytes(), 0u);
      }
      EXPECT_EQ(remote.shown.pixels, own.shown.pixels) << "the server's screen differs";
    }
  }
}

// Where the host cannot take a change (no put area, pictures refused) the
// platform reads the screen back once and keeps it from then on: what the
// server shows stays the same as on a screen of the platform's own.
TEST(ServerScreen, WithoutRoomThePlatformReadsTheScreenBackOnceAndGoesOn) {
  struct Case {
    const char* name;
    int option;
    bool refuse_room, accept_pictures;
  } cases[] = {
      {"expanding, no put area", 3, true, true},
      {"still, no put area, pictures refused", 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaverRun r;
    r.settings(ini_text(c.option, 1, 50, {0, 1}));
    SnapHost plain(screen_of(640, 480));
    const SaverShown own = run_saver(plain, r, 6500);

    ServerScreenHost server(screen_of(640, 480));
    server.refuse_room = c.refuse_room;
    server.accept_pictures = c.accept_pictures;
    const SaverShown remote = run_saver(server, r, 6500);
    EXPECT_FALSE(remote.kept_none);
    EXPECT_EQ(server.reads, 1);
    EXPECT_GT(server.presents, 0);
    EXPECT_EQ(remote.shown.pixels, own.shown.pixels);
  }
}

// Drawing that reads what is on the screen (text blends with it, GetPixel
// reads it) takes the pixels back first; when the server cannot give them,
// the desktop colour stands in and the server is shown that too, so both
// sides hold the same.
TEST(ServerScreen, DrawingThatReadsTheScreenTakesItBack) {
  for (const bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "readable" : "unreadable");
    ServerScreenHost server(screen_of(64, 48));
    server.readable = readable;
    zorb::PlatformConfig pc;
    pc.host = &server;
    zorb::platform_start(pc);
    ASSERT_TRUE(zorb::screen_on_server());
    EXPECT_TRUE(zorb::screen().pixels.empty());
    HDC dc = GetDC(0);
    RECT box{4, 4, 20, 12};
    HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
    FillRect(dc, &box, red);  // a fill: the server's
    EXPECT_EQ(server.reads, 0);
    const COLORREF at = GetPixel(dc, 5, 5);
    EXPECT_EQ(server.reads, 1);
    EXPECT_FALSE(zorb::screen_on_server());
    if (readable) {
      EXPECT_EQ(at, RGB(200, 0, 0));
    }
    RECT text{0, 20, 64, 40};
    DrawText(dc, "Cat", 3, &text, DT_LEFT);
    ReleaseDC(0, dc);
    DeleteObject(red);
    zorb::present_now();
    EXPECT_EQ(server.reads, 1);
    EXPECT_EQ(server.shown.pixels, zorb::screen().pixels);
    zorb::platform_stop();
  }
}

}  // namespace

namespace {

// A server's screen that keeps nothing the desktop covers: at `lose_ms`
// the part `lost` shows something else (what covered it), and the host
// reports it uncovered. The program paints it again through WM_PAINT, so
// that the server holds what a screen of the platform's own holds.
class ForgetfulHost : public ServerScreenHost {
 public:
  using ServerScreenHost::ServerScreenHost;
  bool wait_event(zorb::InputEvent& ev, std::optional<uint64_t> deadline_ms) override {
    if (!lost_done && (!deadline_ms || *deadline_ms > lose_ms)) {
      // Virtual time runs to the loss, unless something comes first.
      if (ServerScreenHost::wait_event(ev, lose_ms)) return true;
    }
    if (!lost_done && now_ms() >= lose_ms) {
      lost_done = true;
      shown.fill(lost, zorb::make_pixel(0, 200, 0));
      ev = zorb::InputEvent{};
      ev.kind = zorb::InputEvent::Kind::Exposed;
      ev.x = lost.left;
      ev.y = lost.top;
      ev.width = lost.width();
      ev.height = lost.height();
      return true;
    }
    return ServerScreenHost::wait_event(ev, deadline_ms);
  }
  uint64_t lose_ms = 0;
  Rect lost;
  bool lost_done = false;
};

TEST(ServerScreen, WhatTheDisplayLostIsPaintedAgainByTheProgram) {
  struct Case {
    const char* name;
    int option, speed, rate;
    uint64_t lose_ms, ms;
    Rect lost;
  } cases[] = {
      // A new place every 30 s; an expansion a step every 1.2 s.
      {"still, over the cat and the black", 1, 30, 47, 9000, 20000, Rect{0, 0, 640, 480}},
      {"still, a corner", 1, 30, 47, 9000, 20000, Rect{100, 80, 400, 300}},
      {"expanding, as it grows", 3, 45, 50, 6000, 20000, Rect{50, 40, 600, 450}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaverRun r;
    r.settings(ini_text(c.option, c.speed, c.rate, {0, 1}));
    SnapHost plain(screen_of(640, 480));
    const SaverShown own = run_saver(plain, r, c.ms);
    zorb::dib_clear_picture_cache();
    ForgetfulHost server(screen_of(640, 480));
    server.lose_ms = c.lose_ms;
    server.lost = c.lost;
    const SaverShown remote = run_saver(server, r, c.ms);
    EXPECT_TRUE(server.lost_done);
    EXPECT_TRUE(remote.kept_none);
    EXPECT_EQ(server.reads, 0);
    EXPECT_EQ(std::count(remote.shown.pixels.begin(), remote.shown.pixels.end(),
                         zorb::make_pixel(0, 200, 0)),
              0)
        << "what covered the screen still shows";
    EXPECT_EQ(remote.shown.pixels, own.shown.pixels);
  }
}

}  // namespace
