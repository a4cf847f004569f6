// Simple drawing: rectangles, lines, pixels and the DC's colour state.
#include <algorithm>
#include <cstdlib>

#include "changes.h"
#include "gdi_objects.h"
#include "zorb/run_state.h"
#include "zorb/screen_device.h"

using namespace zorb;

namespace {

DC* dc_of(HDC h) { return handles().get<DC>(h); }

// Fills a rectangle given in client coordinates, clipped to the DC.
void fill_client(DC* dc, Rect r, COLORREF c) {
  Region rg(r.offset(dc->org_x, dc->org_y));
  rg.intersect(dc->clip);
  fill_changed(*dc->surface, rg, pixel_of(c));
}

void plot(DC* dc, int x, int y, COLORREF c) {
  int sx = x + dc->org_x, sy = y + dc->org_y;
  if (dc->clip.contains(sx, sy)) plot_changed(*dc->surface, sx, sy, pixel_of(c));
}

bool pen_color(DC* dc, COLORREF& c) {
  Pen* p = handles().get<Pen>(dc->pen);
  if (!p || p->style == PS_NULL) return false;
  c = p->color;
  return true;
}

}  // namespace

int FillRect(HDC hDC, const RECT* r, HBRUSH hbr) {
  DC* dc = dc_of(hDC);
  COLORREF c;
  if (!dc || !r || !brush_color(hbr, c)) return 0;
  fill_client(dc, Rect{r->left, r->top, r->right, r->bottom}, c);
  return 1;
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
  DC* dc = dc_of(hdc);
  if (!dc) return FALSE;
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  COLORREF c;
  Rect inner{l, t, r, b};
  Pen* p = handles().get<Pen>(dc->pen);
  if (pen_color(dc, c)) {
    // A pen width of 0 still gives a one-pixel border. The four strips lie inside the box, whose
    // right and bottom edges are exclusive: {0, 0, 10, 8} with w = 1 fills rows 0 and 7 and
    // columns 0 and 9, leaving {1, 1, 9, 7} for the brush.
    int w = std::max(1, p ? p->width : 1);
    Rect o{l, t, r, b};
    fill_client(dc, {o.left, o.top, o.right, o.top + w}, c);
    fill_client(dc, {o.left, o.bottom - w, o.right, o.bottom}, c);
    fill_client(dc, {o.left, o.top, o.left + w, o.bottom}, c);
    fill_client(dc, {o.right - w, o.top, o.right, o.bottom}, c);
    inner = {l + w, t + w, r - w, b - w};
  }
  // With a null pen the brush covers the whole box; a hollow brush leaves the inside as it was. c
  // is reused here, so the border must already be drawn.
  if (brush_color(dc->brush, c) && !inner.empty()) fill_client(dc, inner, c);
  return TRUE;
}

DWORD MoveTo(HDC hdc, int x, int y) {
  DC* dc = dc_of(hdc);
  if (!dc) return 0;
  DWORD old = DWORD(MAKELONG(dc->pos_x, dc->pos_y));
  dc->pos_x = x;
  dc->pos_y = y;
  return old;
}

BOOL LineTo(HDC hdc, int x, int y) {
  DC* dc = dc_of(hdc);
  if (!dc) return FALSE;
  COLORREF c;
  if (pen_color(dc, c)) {
    // Bresenham; the end point itself is not drawn.
    int x0 = dc->pos_x, y0 = dc->pos_y;
    int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
    int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
    // err weighs the x distance against the negated y distance. From (0, 0) to (3, 1) it starts at
    // 2 and the loop plots (0, 0), (1, 0) and (2, 1), so a following LineTo does not plot the
    // joint twice.
    int err = dx + dy;
    while (x0 != x || y0 != y) {
      plot(dc, x0, y0, c);
      // Taken once so that both tests see the same error; a diagonal step passes both.
      int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  // The position moves even when a null pen drew nothing.
  dc->pos_x = x;
  dc->pos_y = y;
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
  DC* dc = dc_of(hdc);
  if (!dc) return COLORREF(-1);
  plot(dc, x, y, c);
  return c & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DC* dc = dc_of(hdc);
  if (!dc) return COLORREF(-1);
  int sx = x + dc->org_x, sy = y + dc->org_y;
  // -1 cannot be mistaken for a colour, as RGB leaves the high byte zero.
  if (!dc->clip.contains(sx, sy)) return COLORREF(-1);
  Pixel p = device_for(*dc->surface).pixels().at(sx, sy);
  return RGB(pixel_r(p), pixel_g(p), pixel_b(p));
}

COLORREF SetTextColor(HDC hdc, COLORREF c) {
  DC* dc = dc_of(hdc);
  if (!dc) return 0;
  COLORREF old = dc->text_color;
  dc->text_color = c & 0xFFFFFF;
  return old;
}

COLORREF SetBkColor(HDC hdc, COLORREF c) {
  DC* dc = dc_of(hdc);
  if (!dc) return 0;
  COLORREF old = dc->bk_color;
  dc->bk_color = c & 0xFFFFFF;
  return old;
}

int SetBkMode(HDC hdc, int mode) {
  DC* dc = dc_of(hdc);
  // Refusing other modes keeps bk_mode to two values; text drawing compares it with OPAQUE alone.
  if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  int old = dc->bk_mode;
  dc->bk_mode = mode;
  return old;
}
