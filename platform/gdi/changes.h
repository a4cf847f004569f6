// Writing to a DC's surface and telling the host what changed. The screen
// is presented only where it changed, so every routine that writes screen
// pixels reports them here; nothing else marks GDI drawing.
#pragma once

#include "zorb/gfx.h"

namespace zorb {

// Fills `r` with `p` and reports only the pixels that were not `p` before
// (the smallest rectangle holding them, per rectangle of `r`): painting
// the black background over a black screen changes nothing.
void fill_changed(Surface& s, const Rect& r, Pixel p);
void fill_changed(Surface& s, const Region& r, Pixel p);

// Writes one pixel, reported only when it changed.
void plot_changed(Surface& s, int x, int y, Pixel p);

// Reports a rectangle of `s` that was written (when `s` is the screen).
void mark_changed(const Surface& s, const Rect& r);

}  // namespace zorb
