// Drawing helpers for frames and controls.
#include "ui_draw.h"

#include "../gdi/text.h"
#include "zorb/objects.h"

namespace zorb::ui {

Painter::Painter(HDC hdc) : dc_(handles().get<DC>(hdc)) {
  if (dc_ && !dc_->surface) dc_ = nullptr;
}

void Painter::fill(const Rect& r, COLORREF c) {
  if (!dc_ || r.empty()) return;
  Region rg(r.offset(dc_->org_x, dc_->org_y));
  rg.intersect(dc_->clip);
  rg.intersect(dc_->surface->bounds());
  dc_->surface->fill(rg, pixel_of(c));
}

void Painter::frame(const Rect& r, COLORREF c, int width) {
  if (r.empty()) return;
  fill({r.left, r.top, r.right, r.top + width}, c);
  fill({r.left, r.bottom - width, r.right, r.bottom}, c);
  fill({r.left, r.top + width, r.left + width, r.bottom - width}, c);
  fill({r.right - width, r.top + width, r.right, r.bottom - width}, c);
}

void Painter::bevel(const Rect& r, COLORREF light, COLORREF dark, int width) {
  for (int i = 0; i < width; ++i) {
    const Rect e{r.left + i, r.top + i, r.right - i, r.bottom - i};
    if (e.empty()) return;
    hline(e.left, e.right - 1, e.top, light);
    vline(e.left, e.top, e.bottom - 1, light);
    hline(e.left + 1, e.right, e.bottom - 1, dark);
    vline(e.right - 1, e.top + 1, e.bottom, dark);
  }
}

void Painter::dotted_frame(const Rect& r, COLORREF c) {
  if (!dc_ || r.empty()) return;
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
  if (!dc_) return 0;
  const COLORREF old_fg = dc_->text_color;
  const int old_mode = dc_->bk_mode;
  dc_->text_color = fg;
  dc_->bk_mode = TRANSPARENT;
  RECT rc{short(r.left), short(r.top), short(r.right), short(r.bottom)};
  const int h = DrawText(dc_->handle, s.c_str(), int(s.size()), &rc, format);
  dc_->text_color = old_fg;
  dc_->bk_mode = old_mode;
  return h;
}

int Painter::text_width(const std::string& s, bool prefix) {
  const auto lines = text::layout(s.data(), int(s.size()), DT_SINGLELINE | (prefix ? 0 : DT_NOPREFIX), 0);
  return lines.empty() ? 0 : lines.front().width;
}

}  // namespace zorb::ui
