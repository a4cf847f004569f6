// The PNG files the hosts and the loader read and write: a round trip keeps
// every pixel, and failures are reported without touching the surface.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "png_io.h"

using zorb::make_pixel;
using zorb::Surface;

namespace {

// Named for this process too: two copies of the suite may run at once.
std::string temp_path(const std::string& name) {
  return ::testing::TempDir() + std::to_string(::getpid()) + "-" + name;
}

}  // namespace

TEST(PngFiles, RoundTripKeepsEveryPixel) {
  Surface s(37, 23);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      s.row(y)[x] = make_pixel(uint8_t(x * 7), uint8_t(y * 11), uint8_t((x ^ y) * 5));
  const std::string path = temp_path("zorb_png_roundtrip.png");
  std::string error;
  ASSERT_TRUE(zorb::write_png(s, path, error)) << error;
  Surface back;
  ASSERT_TRUE(zorb::read_png(path, back, error)) << error;
  EXPECT_EQ(back.width, 37);
  EXPECT_EQ(back.height, 23);
  EXPECT_EQ(back.pixels, s.pixels);
  std::remove(path.c_str());
}

TEST(PngFiles, FailuresAreReportedAndLeaveTheSurfaceAlone) {
  const std::string junk = temp_path("zorb_png_junk.png");
  {
    std::ofstream f(junk);
    f << "this is not a picture";
  }
  Surface s(2, 2, make_pixel(1, 2, 3));
  std::string error;
  EXPECT_FALSE(zorb::read_png(junk, s, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(s.width, 2);
  EXPECT_EQ(s.at(1, 1), make_pixel(1, 2, 3));
  EXPECT_FALSE(zorb::read_png(temp_path("zorb_png_missing.png"), s, error));
  EXPECT_FALSE(zorb::write_png(s, temp_path("no_such_dir/x.png"), error));
  EXPECT_FALSE(zorb::write_png(Surface(), junk, error));
  std::remove(junk.c_str());
}
