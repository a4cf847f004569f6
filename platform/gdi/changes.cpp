#include "changes.h"

#include "zorb/core.h"
#include "zorb/run_state.h"
#include "zorb/screen_device.h"

namespace zorb {

void mark_changed(const Surface& s, const Rect& r) {
  if (is_screen(s) && !r.empty()) mark_dirty(r);
}

void fill_changed(Surface& s, const Rect& r0, Pixel p) {
  Rect r = r0.intersect(s.bounds());
  if (r.empty()) return;
  const bool on_screen = is_screen(s);
  const bool whole = on_screen && r == s.bounds();
  // Outside the box of what was changed since the screen was filled whole
  // the screen holds one colour: in that colour there is nothing to do.
  if (on_screen && screen_solid().colour == p) {
    r = r.intersect(screen_solid().changed);
    if (r.empty()) {
      if (whole) screen_filled(p);
      return;
    }
  }
  device_for(s).fill(r, p);
  if (whole) screen_filled(p);
}

void fill_changed(Surface& s, const Region& r, Pixel p) {
  for (const Rect& x : r.rects()) fill_changed(s, x, p);
}

void plot_changed(Surface& s, int x, int y, Pixel p) {
  if (s.bounds().contains(x, y)) fill_changed(s, Rect::xywh(x, y, 1, 1), p);
}

}  // namespace zorb
