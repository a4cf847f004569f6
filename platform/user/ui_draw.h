// Drawing helpers for the system's own look: frames, 3-D faces, text and
// focus marks, straight onto a DC's surface within its clip. Shared by the
// non-client frame, the controls and the message box.
#pragma once

#include <string>

#include "win16.h"
#include "zorb/gdi.h"
#include "zorb/gfx.h"

namespace zorb::ui {

// A system colour (COLOR_...).
inline COLORREF sys_color(int index) { return GetSysColor(index); }

// Draws through a DC; every coordinate is in the DC's coordinates. Does
// nothing when the DC handle is dead.
class Painter {
 public:
  explicit Painter(HDC hdc);
  bool ok() const { return ok_; }

  void fill(const Rect& r, COLORREF c);
  void hline(int x0, int x1, int y, COLORREF c) { fill({x0, y, x1, y + 1}, c); }
  void vline(int x, int y0, int y1, COLORREF c) { fill({x, y0, x + 1, y1}, c); }
  void pixel(int x, int y, COLORREF c) { fill({x, y, x + 1, y + 1}, c); }
  // A frame `width` pixels thick just inside `r`.
  void frame(const Rect& r, COLORREF c, int width = 1);
  // Light top and left edges and dark bottom and right edges, `width` thick,
  // just inside `r` (a raised face; swap the colours for a sunken one).
  void bevel(const Rect& r, COLORREF light, COLORREF dark, int width);
  // A dotted rectangle on every other pixel: the focus mark.
  void dotted_frame(const Rect& r, COLORREF c);
  // Text with DrawText formatting in `fg`, transparent over what is there;
  // returns the height drawn.
  int text(const Rect& r, const std::string& s, UINT format, COLORREF fg);
  // Width of a single line of text with '&' prefixes removed.
  static int text_width(const std::string& s, bool prefix = true);

 private:
  HDC hdc_;
  bool ok_;
};

}  // namespace zorb::ui
