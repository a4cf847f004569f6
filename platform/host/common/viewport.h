// Where the virtual screen sits in a host window: its size, the scale of
// one virtual pixel and the window pixel at which the virtual origin
// appears. Pure arithmetic, shared by every display host's presentation and
// input mapping.
#pragma once

#include <algorithm>
#include <vector>

#include "zorb/gfx.h"

namespace zorb::host {

// Division that rounds toward negative infinity (window pixels left of or
// above the virtual origin map to negative virtual pixels).
constexpr int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct Viewport {
  int virt_w = 0, virt_h = 0;  // the virtual screen, in virtual pixels
  int scale = 1;               // window pixels per virtual pixel, each way
  int off_x = 0, off_y = 0;    // window pixel of the virtual origin
  int win_w = 0, win_h = 0;    // the window, in window pixels

  // The virtual screen centred in a window (negative offsets when it is
  // larger than the window: the window then shows its middle).
  static Viewport centred(int win_w, int win_h, int virt_w, int virt_h, int scale) {
    Viewport v;
    v.virt_w = virt_w;
    v.virt_h = virt_h;
    v.scale = std::max(1, scale);
    v.win_w = win_w;
    v.win_h = win_h;
    v.off_x = (win_w - virt_w * v.scale) / 2;
    v.off_y = (win_h - virt_h * v.scale) / 2;
    return v;
  }

  // One monitor's part of a screen centred in the box of all monitors: the
  // monitor's window is win_w x win_h with its origin at (box_x, box_y) in
  // the box.
  static Viewport part(int box_w, int box_h, int virt_w, int virt_h, int scale, int box_x, int box_y,
                       int win_w, int win_h) {
    Viewport v = centred(box_w, box_h, virt_w, virt_h, scale);
    v.off_x -= box_x;
    v.off_y -= box_y;
    v.win_w = win_w;
    v.win_h = win_h;
    return v;
  }

  // Whether window and virtual pixels are the same pixels.
  bool identity() const {
    return scale == 1 && off_x == 0 && off_y == 0 && virt_w == win_w && virt_h == win_h;
  }

  // A window pixel as a virtual pixel, held inside the virtual screen the
  // way a cursor is held inside a real one.
  void to_virtual(int wx, int wy, int& vx, int& vy) const {
    vx = std::clamp(floor_div(wx - off_x, scale), 0, std::max(0, virt_w - 1));
    vy = std::clamp(floor_div(wy - off_y, scale), 0, std::max(0, virt_h - 1));
  }

  // Window pixels [left, left + width) of window row wy, as they show the
  // screen: a pointer into the screen at scale 1, else into `row`, which is
  // made again only when the screen row changes (`built_for` says which it
  // holds; INT_MIN before the first). The pixels must lie on the screen.
  const Pixel* window_row(const Surface& screen, int wy, int left, int width,
                          std::vector<Pixel>& row, int& built_for) const {
    const int vy = floor_div(wy - off_y, scale);
    if (scale == 1) return screen.row(vy) + (left - off_x);
    if (vy != built_for) {
      row.resize(size_t(width));
      const Pixel* line = screen.row(vy);
      for (int i = 0; i < width; ++i) row[size_t(i)] = line[floor_div(left + i - off_x, scale)];
      built_for = vy;
    }
    return row.data();
  }

  // The window pixels that show a virtual rectangle, cut to the window.
  Rect to_window(const Rect& v) const {
    Rect w{off_x + v.left * scale, off_y + v.top * scale, off_x + v.right * scale,
           off_y + v.bottom * scale};
    Rect out{std::max(w.left, 0), std::max(w.top, 0), std::min(w.right, win_w),
             std::min(w.bottom, win_h)};
    if (out.empty()) return Rect{};
    return out;
  }
};

}  // namespace zorb::host
