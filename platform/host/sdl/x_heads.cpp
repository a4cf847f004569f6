/*
 * Lists the monitor rectangles Xinerama gives, and falls back to one rectangle of the default
 * screen's size at 0,0, so the result is never empty.
 */
#include "x_heads.h"

#include <X11/extensions/Xinerama.h>

namespace zorb::sdl {

std::vector<SDL_Rect> x11_heads(Display* d) {
  std::vector<SDL_Rect> heads;
  int event_base = 0, error_base = 0;
  if (XineramaQueryExtension(d, &event_base, &error_base) && XineramaIsActive(d)) {
    int n = 0;
    if (XineramaScreenInfo* info = XineramaQueryScreens(d, &n)) {
      for (int i = 0; i < n; ++i)
        if (info[i].width > 0 && info[i].height > 0)
          heads.push_back(SDL_Rect{info[i].x_org, info[i].y_org, info[i].width, info[i].height});
      XFree(info);
    }
  }
  // Also taken when Xinerama is active but its query fails or gives only screens without area.
  if (heads.empty()) {
    const int s = DefaultScreen(d);
    heads.push_back(SDL_Rect{0, 0, DisplayWidth(d, s), DisplayHeight(d, s)});
  }
  return heads;
}

}  // namespace zorb::sdl
