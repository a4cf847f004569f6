/*
 * Copies the pixel array linked in from the build into a Surface on the first call, and hands out
 * that same object afterwards.
 */
#include "icon.h"

#include <algorithm>
#include <cstdint>

// Decoded from packaging/icons/zorb-64.png at build time (tools/embed_icon.cpp).
extern const int zorb_icon_width, zorb_icon_height;
extern const uint32_t zorb_icon_pixels[];

namespace zorb {

const Surface& program_icon() {
  static const Surface icon = [] {
    Surface s(zorb_icon_width, zorb_icon_height);
    std::copy(zorb_icon_pixels, zorb_icon_pixels + s.pixels.size(), s.pixels.begin());
    return s;
  }();
  return icon;
}

}  // namespace zorb
