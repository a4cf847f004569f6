// The X server scaling a picture it keeps (XRender, the nearest filter and
// the transform the X11 host finds) picks, at every ratio from 11 to 199 %,
// exactly the pixels the platform's own StretchDIBits picks, pixel for
// pixel. The server's half needs an X server with XRender: the e2e test
// test_x11_scaling.sh runs it on an Xvfb of its own (ZORB_TEST_X_DISPLAY);
// without one it is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dib_fixtures.h"
#include "headless_host.h"
#include "win16.h"
#include "zorb/platform.h"
#include "zorb/run_state.h"

#include "x11_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using zorb::Pixel;
using zorb::Rect;
using zorb::Surface;

struct PictureSize {
  int width, height;
};
// The two cats of the program's own.
constexpr PictureSize kPictures[] = {{229, 203}, {316, 269}};

// Each pixel of its own colour: x in the low bits, y above.
uint32_t colour_at(int x, int y) { return uint32_t(x) | uint32_t(y) << 10; }

TEST(X11Scaling, ATransformIsFoundForEveryRatioOfTheProgramsPictures) {
  for (const PictureSize& p : kPictures)
    for (int ratio = 11; ratio <= 199; ++ratio)
      for (const auto& [src, from] : {std::pair{p.width, 0}, std::pair{p.height, 0}, std::pair{p.width, 3}}) {
        int32_t scale = 0, offset = 0;
        const int dst = src * ratio / 100;
        EXPECT_TRUE(zorb::x11::nearest_transform(from, src, dst, scale, offset))
            << src << " onto " << dst;
      }
}

// What the platform's StretchDIBits draws of a picture scaled onto `to`.
Surface platform_scaled(const std::vector<uint8_t>& dib, const PictureSize& p, const Rect& to) {
  zorb::HeadlessConfig hc;
  hc.width = 720;
  hc.height = 620;
  zorb::HeadlessHost host(hc);
  zorb::PlatformConfig pc;
  pc.host = &host;
  zorb::platform_start(pc);
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(dib.data());
  const uint8_t* bits = dib.data() + 40;
  HDC dc = GetDC(0);
  StretchDIBits(dc, to.left, to.top, to.width(), to.height(), 0, 0, p.width, p.height, bits, bmi,
                DIB_RGB_COLORS, SRCCOPY);
  ReleaseDC(0, dc);
  Surface out = zorb::screen();
  zorb::platform_stop();
  return out;
}

TEST(X11Scaling, TheServerPicksThePixelsThePlatformPicksAtEveryRatio) {
  const char* name = std::getenv("ZORB_TEST_X_DISPLAY");
  if (!name) GTEST_SKIP() << "no X server of the test's own (tests/e2e/test_x11_scaling.sh gives one)";
  Display* d = XOpenDisplay(name);
  ASSERT_NE(d, nullptr) << name;
  const int scr = DefaultScreen(d);
  ASSERT_EQ(DefaultDepth(d, scr), 24);
  // The screen: a Pixmap, so that nothing covers what is read back.
  const Pixmap target = XCreatePixmap(d, RootWindow(d, scr), 720, 620, 24);
  XGCValues gcv{};
  gcv.graphics_exposures = False;
  GC gc = XCreateGC(d, target, GCGraphicsExposures, &gcv);
  zorb::x11::ServerDrawing drawing;
  drawing.open(d, target, gc, DefaultVisual(d, scr), 24);
  drawing.set_view(720, 620, 0, 0);
  drawing.set_checks([] { return true; }, [] { return false; });
  drawing.set_screen(true);

  uint64_t key = 0;
  int compared = 0;
  for (const PictureSize& p : kPictures) {
    SCOPED_TRACE(std::to_string(p.width) + "x" + std::to_string(p.height));
    zorb::test::DibLayout layout;
    layout.width = p.width;
    layout.height = p.height;
    layout.bit_count = 24;
    layout.pixel = colour_at;
    const std::vector<uint8_t> dib = zorb::test::make_dib(layout);
    // The picture kept by the server, sent as the platform sends it.
    ++key;
    ASSERT_TRUE(drawing.begin_picture(key, p.width, p.height));
    Surface* rows = drawing.put_area(p.width, p.height);
    ASSERT_NE(rows, nullptr);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) rows->row(y)[x] = colour_at(x, y);
    drawing.picture_rows(0);
    drawing.flush_puts();
    for (int ratio = 11; ratio <= 199; ++ratio) {
      const Rect to = Rect::xywh(13, 7, p.width * ratio / 100, p.height * ratio / 100);
      // Odd ratios only a part, as a clip rectangle leaves it.
      const Rect clip = ratio % 2 ? Rect{to.left + to.width() / 3, to.top + to.height() / 4, to.right, to.bottom} : to;
      SCOPED_TRACE("ratio " + std::to_string(ratio) + "%: " + std::to_string(to.width()) + "x" +
                   std::to_string(to.height()));
      ASSERT_TRUE(drawing.show_scaled(key, Rect{0, 0, p.width, p.height}, to, clip));
      XImage* img = XGetImage(d, target, clip.left, clip.top, unsigned(clip.width()),
                              unsigned(clip.height()), AllPlanes, ZPixmap);
      ASSERT_NE(img, nullptr);
      const Surface own = platform_scaled(dib, p, to);
      int differ = 0;
      for (int y = 0; y < clip.height(); ++y)
        for (int x = 0; x < clip.width(); ++x) {
          const Pixel server = Pixel(XGetPixel(img, x, y)) & 0xFFFFFF;
          const Pixel platform = own.at(clip.left + x, clip.top + y) & 0xFFFFFF;
          if (server != platform && differ++ < 3)
            ADD_FAILURE() << "at " << x << "," << y << " of the clip: the server shows picture pixel ("
                          << (server & 0x3FF) << "," << (server >> 10) << "), the platform ("
                          << (platform & 0x3FF) << "," << (platform >> 10) << ")";
        }
      XDestroyImage(img);
      EXPECT_EQ(differ, 0);
      ++compared;
    }
  }
  EXPECT_EQ(compared, 2 * 189);
  drawing.destroy(false);
  XFreeGC(d, gc);
  XFreePixmap(d, target);
  XCloseDisplay(d);
}

}  // namespace
