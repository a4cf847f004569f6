// Drawing helpers for frames and controls.
#include "ui_draw.h"

#include "zorb/gdi.h"

namespace zorb::ui {

// Draws frames, bevels, focus marks and text through a DC, with the shapes built from solid
// rectangle fills that pass through fill(). The constructor tries the handle once with an empty
// rectangle, which paints nothing, and keeps the answer in ok_; fill() and text() then do nothing
// when it is false. Right and bottom edges are exclusive throughout.
Painter::Painter(HDC hdc) : hdc_(hdc), ok_(gdi_fill(hdc, Rect{}, 0)) {}

void Painter::fill(const Rect& r, COLORREF c) {
  if (ok_ && !r.empty()) gdi_fill(hdc_, r, c);
}

void Painter::frame(const Rect& r, COLORREF c, int width) {
  if (r.empty()) return;
  fill({r.left, r.top, r.right, r.top + width}, c);
  fill({r.left, r.bottom - width, r.right, r.bottom}, c);
  // The side strips skip the rows that the top and bottom strips have filled.
  fill({r.left, r.top + width, r.left + width, r.bottom - width}, c);
  fill({r.right - width, r.top + width, r.right, r.bottom - width}, c);
}

void Painter::bevel(const Rect& r, COLORREF light, COLORREF dark, int width) {
  for (int i = 0; i < width; ++i) {
    const Rect e{r.left + i, r.top + i, r.right - i, r.bottom - i};
    // A thick bevel on a small rectangle stops once the rings meet: 3 pixels wide leaves 1 at i =
    // 1 and nothing at i = 2.
    if (e.empty()) return;
    hline(e.left, e.right - 1, e.top, light);
    vline(e.left, e.top, e.bottom - 1, light);
    hline(e.left + 1, e.right, e.bottom - 1, dark);
    vline(e.right - 1, e.top + 1, e.bottom, dark);
  }
}

void Painter::dotted_frame(const Rect& r, COLORREF c) {
  if (!ok_ || r.empty()) return;
  // Every other pixel of the outline, on a checkerboard so that the corners
  // join up.
  auto dot = [&](int x, int y) {
    if (((x + y) & 1) == 0) pixel(x, y, c);
  };
  for (int x = r.left; x < r.right; ++x) {
    dot(x, r.top);
    dot(x, r.bottom - 1);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    dot(r.left, y);
    dot(r.right - 1, y);
  }
}

int Painter::text(const Rect& r, const std::string& s, UINT format, COLORREF fg) {
  return ok_ ? gdi_draw_text(hdc_, r, s, format, fg) : 0;
}

int Painter::text_width(const std::string& s, bool prefix) {
  // Measuring needs no DC. Without `prefix`, DT_NOPREFIX makes '&' count as an ordinary character.
  const auto lines = text::layout(s.data(), int(s.size()), DT_SINGLELINE | (prefix ? 0 : DT_NOPREFIX), 0);
  return lines.empty() ? 0 : lines.front().width;
}

}  // namespace zorb::ui
