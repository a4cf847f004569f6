// Where a press on a native window is the desktop's: the arithmetic behind
// the native-window hosts' hit test, from what the platform says of the
// window's frame (NativeWindows::Frame) and the window's current size.
#pragma once

#include "zorb/host.h"

namespace zorb::host {

enum class FrameHit {
  Ours,  // the program's: client area, system-menu box, nothing of the frame
  Move,  // the caption: the desktop moves the window
  Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight,  // it sizes it
};

// The point (x, y) of a width x height window, in window coordinates.
constexpr FrameHit frame_hit(const NativeWindows::Frame& f, int width, int height, int x, int y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return FrameHit::Ours;
  if (f.border > 0) {
    const bool left = x < f.border, right = x >= width - f.border;
    const bool top = y < f.border, bottom = y >= height - f.border;
    if (left || right || top || bottom) {
      // Along an edge, the part within `corner` of a corner sizes both ways.
      const bool near_left = x < f.corner, near_right = x >= width - f.corner;
      const bool near_top = y < f.corner, near_bottom = y >= height - f.corner;
      if ((top && near_left) || (left && near_top)) return FrameHit::TopLeft;
      if ((top && near_right) || (right && near_top)) return FrameHit::TopRight;
      if ((bottom && near_left) || (left && near_bottom)) return FrameHit::BottomLeft;
      if ((bottom && near_right) || (right && near_bottom)) return FrameHit::BottomRight;
      if (top) return FrameHit::Top;
      if (bottom) return FrameHit::Bottom;
      if (left) return FrameHit::Left;
      return FrameHit::Right;
    }
  }
  if (y >= f.caption_top && y < f.caption_bottom && x >= f.caption_left &&
      x < width - f.caption_right)
    return FrameHit::Move;
  return FrameHit::Ours;
}

}  // namespace zorb::host
