// The Wayland host's kept screen (one colour and the box around the rest),
// drawn into and compared pixel for pixel with a plain screen drawn the
// same way, in plain memory (no compositor).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dib_fixtures.h"
#include "headless_host.h"
#include "kept_screen.h"
#include "win16.h"
#include "zorb/platform.h"
#include "zorb/run_state.h"

namespace {

using zorb::Pixel;
using zorb::Rect;
using zorb::Surface;
using zorb::wl::KeptScreen;

constexpr Pixel kBlack = 0xFF000000u;

// A picture of many colours (no pixel black).
Surface picture(int w, int h, int seed) {
  Surface s(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.row(y)[x] = zorb::make_pixel(uint8_t(x * 7 + seed), uint8_t(y * 5 + 1), uint8_t(seed | 1));
  return s;
}

struct Op {
  enum { Fill, Put, Commit } kind;
  Rect r;           // Fill: where; Put: the part of the picture
  Pixel p = 0;      // Fill
  int x = 0, y = 0;  // Put: where it goes
};

// What the plain screen does with the same drawing.
void apply(Surface& s, const Surface& pic, const Op& op) {
  if (op.kind == Op::Fill) {
    const Rect r = op.r.intersect(s.bounds());
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) s.row(y)[x] = op.p;
  } else if (op.kind == Op::Put) {
    for (int y = op.r.top; y < op.r.bottom; ++y)
      for (int x = op.r.left; x < op.r.right; ++x) {
        const int dx = op.x + x - op.r.left, dy = op.y + y - op.r.top;
        if (pic.bounds().contains(x, y) && s.bounds().contains(dx, dy)) s.row(dy)[dx] = pic.row(y)[x];
      }
  }
}

// Whether every pixel outside the box is the colour, and every edge row
// and column of the box holds another (the box is the least there is).
void expect_tight(const KeptScreen& k, const std::string& what) {
  const Rect b = k.box();
  for (int y = 0; y < k.height(); ++y)
    for (int x = 0; x < k.width(); ++x) {
      if (!b.contains(x, y)) {
        ASSERT_EQ(k.at(x, y), k.colour()) << what << " at " << x << "," << y;
      }
    }
  if (b.empty()) return;
  auto row_other = [&](int y) {
    for (int x = b.left; x < b.right; ++x)
      if (k.at(x, y) != k.colour()) return true;
    return false;
  };
  auto col_other = [&](int x) {
    for (int y = b.top; y < b.bottom; ++y)
      if (k.at(x, y) != k.colour()) return true;
    return false;
  };
  EXPECT_TRUE(row_other(b.top) && row_other(b.bottom - 1) && col_other(b.left) && col_other(b.right - 1))
      << what << ": the box is larger than what it holds";
}

struct Case {
  std::string name;
  std::vector<Op> ops;
  bool release;  // the compositor gives the other image back in time
};

TEST(WaylandKeptScreen, DrawsAsThePlainScreen) {
  const Surface pic = picture(40, 30, 3);
  const Rect all{0, 0, 200, 150};
  auto fill = [](Rect r, Pixel p) { return Op{Op::Fill, r, p}; };
  auto put = [](Rect part, int x, int y) { return Op{Op::Put, part, 0, x, y}; };
  const Op commit{Op::Commit, {}};
  // The picture drifting a pixel at a time, the strips it leaves filled.
  std::vector<Op> drift = {fill(all, kBlack)};
  for (int i = 0; i < 6; ++i) {
    drift.push_back(put(pic.bounds(), 50 + i, 40 + i));
    if (i) {
      drift.push_back(fill(Rect::xywh(50 + i - 1, 40 + i - 1, 41, 1), kBlack));
      drift.push_back(fill(Rect::xywh(50 + i - 1, 40 + i - 1, 1, 31), kBlack));
    }
    drift.push_back(commit);
  }
  // The picture growing about a centre, as the expanding option draws it.
  std::vector<Op> grow = {fill(all, kBlack)};
  for (int i = 1; i <= 5; ++i) {
    grow.push_back(put(Rect{0, 0, 8 * i, 6 * i}, 100 - 4 * i, 75 - 3 * i));
    grow.push_back(commit);
  }
  grow.push_back(fill(all, kBlack));
  grow.push_back(put(pic.bounds(), 3, 3));
  const std::vector<Case> cases = {
      {"jumps about", {fill(all, kBlack), put(pic.bounds(), 10, 10), commit, fill(Rect::xywh(10, 10, 40, 30), kBlack),
                       put(pic.bounds(), 150, 100), commit, fill(all, kBlack), put(pic.bounds(), 0, 0)}, true},
      {"drifts", drift, true},
      {"drifts, the image never given back", drift, false},
      {"grows", grow, true},
      {"clipped at every edge", {put(pic.bounds(), -10, -5), put(pic.bounds(), 180, 140), commit,
                                 put(Rect{5, 5, 30, 20}, 190, -3)}, true},
      {"a fill of another colour, and the colour itself changed",
       {fill(Rect{20, 20, 60, 50}, zorb::make_pixel(1, 2, 3)), commit, fill(all, zorb::make_pixel(9, 9, 9)),
        put(pic.bounds(), 70, 70), fill(Rect{0, 0, 200, 1}, zorb::make_pixel(4, 4, 4)), commit,
        fill(Rect{0, 0, 200, 1}, zorb::make_pixel(9, 9, 9))}, true},
      {"the box emptied by fills of its colour", {put(pic.bounds(), 30, 30), commit,
                                                   fill(Rect{0, 0, 200, 45}, kBlack), fill(Rect{0, 45, 200, 150}, kBlack)}, true},
      {"a fill over the box's middle keeps its edges", {put(pic.bounds(), 30, 30), fill(Rect{35, 35, 60, 50}, kBlack)}, true},
  };
  for (const Case& c : cases) {
    bool release = c.release;
    int refused = 0;
    KeptScreen k(nullptr, all.width(), all.height(), [&](int) {
      if (!release) ++refused;
      return release;
    });
    Surface plain(all.width(), all.height(), kBlack);
    int step = 0;
    // As the host shows it: made whole, then compared, then committed.
    auto compare = [&](const std::string& what) {
      Surface read(all.width(), all.height(), 0);
      k.read(read);
      for (int y = 0; y < all.height(); ++y)
        for (int x = 0; x < all.width(); ++x)
          ASSERT_EQ(read.row(y)[x], plain.row(y)[x]) << what << " at " << x << "," << y;
      expect_tight(k, what);
    };
    for (const Op& op : c.ops) {
      ++step;
      const std::string what = c.name + ", step " + std::to_string(step);
      if (op.kind == Op::Commit) {
        compare(what);
        k.committed();
        EXPECT_FALSE(k.changed()) << what;
        continue;
      }
      apply(plain, pic, op);
      if (op.kind == Op::Fill) {
        ASSERT_TRUE(k.fill(op.r, op.p)) << what;
      } else {
        ASSERT_TRUE(k.put(pic, op.r, op.x, op.y)) << what;
      }
    }
    compare(c.name + ", at the end");
    if (!c.release) {
      EXPECT_GT(refused, 0) << c.name << ": the images were never switched";
    }
  }
}

// What changed since the last commit is what the compositor is told.
TEST(WaylandKeptScreen, TellsWhatChanged) {
  const Surface pic = picture(10, 10, 1);
  KeptScreen k(nullptr, 100, 100, [](int) { return true; });
  EXPECT_TRUE(k.changed());  // never shown
  k.committed();
  EXPECT_FALSE(k.changed());
  ASSERT_TRUE(k.put(pic, pic.bounds(), 20, 20));
  EXPECT_EQ(k.box(), Rect::xywh(20, 20, 10, 10));
  EXPECT_NE(k.box(), k.shown_box());
  k.committed();
  EXPECT_EQ(k.box(), k.shown_box());
  const int shown = k.current_index();
  ASSERT_TRUE(k.put(pic, Rect{0, 0, 2, 2}, 22, 22));
  EXPECT_NE(k.current_index(), shown) << "drawn into the image on the screen";
  k.settle();
  EXPECT_EQ(k.at(20, 20), pic.at(0, 0)) << "the rest of the box not brought across";
  EXPECT_EQ(k.at(22, 22), pic.at(0, 0));
  EXPECT_EQ(k.at(29, 29), pic.at(9, 9));
  EXPECT_EQ(k.drawn().bounds(), Rect::xywh(22, 22, 2, 2));
  EXPECT_FALSE(k.colour_changed());
  ASSERT_TRUE(k.fill(Rect{0, 0, 100, 100}, zorb::make_pixel(5, 5, 5)));
  EXPECT_TRUE(k.colour_changed());
  EXPECT_TRUE(k.box().empty());
}

// The kept screen scales a picture as the platform's StretchDIBits does,
// pixel for pixel, at every ratio from 11 to 199 % of the program's two
// cats, whole and clipped, into a box that grows and shrinks as the
// expanding picture's does (its images changing places between ratios).
uint32_t colour_at(int x, int y) { return 0xFF000000u | uint32_t(x) | uint32_t(y) << 10; }

Surface platform_scaled(const std::vector<uint8_t>& dib, int w, int h, const Rect& to, const Rect& screen) {
  zorb::HeadlessConfig hc;
  hc.width = screen.width();
  hc.height = screen.height();
  zorb::HeadlessHost host(hc);
  zorb::PlatformConfig pc;
  pc.host = &host;
  zorb::platform_start(pc);
  HDC dc = GetDC(0);
  StretchDIBits(dc, to.left, to.top, to.width(), to.height(), 0, 0, w, h, dib.data() + 40,
                reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, SRCCOPY);
  ReleaseDC(0, dc);
  Surface out = zorb::screen();
  zorb::platform_stop();
  return out;
}

TEST(WaylandKeptScreen, ScalesAsThePlatformAtEveryRatio) {
  const Rect screen{0, 0, 720, 620};
  int compared = 0;
  for (const auto& [w, h] : {std::pair{229, 203}, std::pair{316, 269}}) {
    zorb::test::DibLayout layout;
    layout.width = w;
    layout.height = h;
    layout.bit_count = 24;
    layout.pixel = colour_at;
    const std::vector<uint8_t> dib = zorb::test::make_dib(layout);
    // As the host keeps it: readable for 8 pixels past its last row.
    std::vector<Pixel> pixels(size_t(w) * size_t(h) + 8, 0);
    Surface pic = Surface::over(pixels.data(), w, h, w);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pic.row(y)[x] = colour_at(x, y);
    KeptScreen k(nullptr, screen.width(), screen.height(), [](int) { return true; });
    for (int ratio = 11; ratio <= 199; ++ratio) {
      const int tw = w * ratio / 100, th = h * ratio / 100;
      // About the screen's middle, as the expanding option grows it; odd
      // ratios only a part, as a clip rectangle leaves it.
      const Rect to = Rect::xywh(360 - tw / 2, 310 - th / 2, tw, th);
      const Rect clip = ratio % 2 ? Rect{to.left + tw / 3, to.top + th / 4, to.right, to.bottom} : to;
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(ratio) + "%");
      ASSERT_TRUE(k.fill(screen, kBlack));
      ASSERT_TRUE(k.put_scaled(pic, pic.bounds(), to, clip));
      Surface read(screen.width(), screen.height(), 0);
      k.read(read);
      const Surface own = platform_scaled(dib, w, h, to, screen);
      int differ = 0;
      for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
          const Pixel want = clip.contains(x, y) ? own.at(x, y) : kBlack;
          const Pixel got = read.row(y)[x];
          if ((got & 0xFFFFFF) != (want & 0xFFFFFF) && differ++ < 3)
            ADD_FAILURE() << "at " << x << "," << y << ": picture pixel (" << (got & 0x3FF) << ","
                          << ((got >> 10) & 0x3FF) << ") where the platform shows (" << (want & 0x3FF) << ","
                          << ((want >> 10) & 0x3FF) << ")";
        }
      EXPECT_EQ(differ, 0);
      expect_tight(k, "ratio " + std::to_string(ratio));
      k.committed();
      ++compared;
    }
  }
  EXPECT_EQ(compared, 2 * 189);
  KeptScreen k(nullptr, 100, 100, [](int) { return true; });
  const Surface pic = picture(10, 10, 1);
  EXPECT_FALSE(k.put_scaled(pic, Rect{5, 5, 15, 15}, Rect{0, 0, 20, 20}, Rect{0, 0, 20, 20}))
      << "a source outside the picture is the platform's to draw";
  EXPECT_FALSE(k.put_scaled(pic, pic.bounds(), Rect{}, Rect{0, 0, 20, 20}));
  EXPECT_TRUE(k.box().empty()) << "nothing drawn where it was refused";
}

}  // namespace
