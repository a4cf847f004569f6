// The icon the loader hands to display hosts is the packaged 64-pixel icon.
#include <gtest/gtest.h>

#include "icon.h"
#include "png_io.h"

TEST(RuntimeIcon, IsThePackagedIconDecoded) {
  zorb::Surface packaged;
  std::string error;
  ASSERT_TRUE(zorb::read_png(std::string(ZORB_SOURCE_DIR) + "/packaging/icons/zorb-64.png", packaged,
                             error))
      << error;
  const zorb::Surface& icon = zorb::program_icon();
  ASSERT_EQ(icon.width, 64);
  ASSERT_EQ(icon.height, 64);
  EXPECT_EQ(icon.pixels, packaged.pixels);
}
