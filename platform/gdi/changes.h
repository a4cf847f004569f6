// Writing to a DC's surface through its device (zorb/screen_device.h),
// which marks what changed on the screen for the next present. Drawing
// that writes a surface's pixels itself (text) reports them here.
#pragma once

#include "zorb/gfx.h"

namespace zorb {

// Fills `r` with `p` and reports only the pixels that were not `p` before
// (the smallest rectangle holding them, per rectangle of `r`): painting
// the black background over a black screen changes nothing.
void fill_changed(Surface& s, const Rect& r, Pixel p);
void fill_changed(Surface& s, const Region& r, Pixel p);

// Writes one pixel, reported only when it changed (a fill of one pixel).
void plot_changed(Surface& s, int x, int y, Pixel p);

// Reports a rectangle of `s` that was written (when `s` is the screen).
void mark_changed(const Surface& s, const Rect& r);

}  // namespace zorb
