/*
 * Asks Xinerama for the monitors' rectangles and falls back to the default screen, so heads()
 * never returns an empty list; bounding_box() folds such a list into one rectangle.
 */
#include "x_heads.h"

#include <algorithm>

#include <X11/extensions/Xinerama.h>

namespace zorb::x11 {

std::vector<Rect> heads(Display* d) {
  std::vector<Rect> out;
  int event_base = 0, error_base = 0;
  if (XineramaQueryExtension(d, &event_base, &error_base) && XineramaIsActive(d)) {
    int n = 0;
    if (XineramaScreenInfo* info = XineramaQueryScreens(d, &n)) {
      for (int i = 0; i < n; ++i)
        if (info[i].width > 0 && info[i].height > 0)
          out.push_back(Rect::xywh(info[i].x_org, info[i].y_org, info[i].width, info[i].height));
      XFree(info);
    }
  }
  // Also reached when Xinerama is on but lists no head with an area.
  if (out.empty()) {
    const int s = DefaultScreen(d);
    out.push_back(Rect{0, 0, DisplayWidth(d, s), DisplayHeight(d, s)});
  }
  return out;
}

Rect bounding_box(const std::vector<Rect>& heads) {
  if (heads.empty()) return Rect{};
  // A zero Rect as seed would stretch a lone head at x=100 to left 0.
  Rect box = heads.front();
  for (const Rect& h : heads)
    box = {std::min(box.left, h.left), std::min(box.top, h.top), std::max(box.right, h.right),
           std::max(box.bottom, h.bottom)};
  return box;
}

}  // namespace zorb::x11
