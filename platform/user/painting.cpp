// Painting: update regions, what is visible of a window, WM_PAINT's
// BeginPaint and EndPaint, and the DCs of windows.
#include <cstring>

#include "user_core.h"
#include "zorb/gdi.h"
#include "zorb/run_state.h"
#include "zorb/trace.h"

namespace zorb {

// Takes `r` in screen coordinates. Each visible window it touches is marked for repainting with
// erasing, and the part of `r` that no such window covers is filled at once with the desktop
// colour. `except` is neither marked nor cut out of that fill.
void expose(const Rect& r, HWND except) {
  // Native windows each keep their own pixels: nothing lies beneath them.
  if (r.empty() || native_mode()) return;
  Region desk(r.intersect(screen().bounds()));
  for (HWND h : top_level_windows()) {
    Window* t = window_of(h);
    if (!t || h == except || !t->visible) continue;
    Rect i = t->rect.intersect(r);
    if (i.empty()) continue;
    t->nc_pending = true;
    invalidate_window_region(t, Region(i), true);
    desk.subtract(t->rect);
  }
  // The desktop shows through what no window covers.
  gdi_fill_screen(desk, GetSysColor(COLOR_BACKGROUND));
}

// Splits a screen region between client area and frame. With a window at 0,0..100,100 and its
// client at 4,24..96,96, the region 0,0..50,50 adds 4,24..50,50 to `update`, and the rest sets
// `nc_pending`.
void invalidate_window_region(Window* w, const Region& r, bool erase) {
  if (!w) return;
  Region c = r;
  c.intersect(w->client);
  if (!c.empty()) {
    w->update.add(c);
    // Only ever set here, so a later call without `erase` keeps an erase already asked for;
    // BeginPaint clears it.
    if (erase) w->erase_pending = true;
  }
  Region nc = r;
  nc.intersect(w->rect);
  nc.subtract(w->client);
  // The frame has a flag and no region: one damaged pixel repaints all of it.
  if (!nc.empty()) w->nc_pending = true;
  if (w->style & WS_CLIPCHILDREN) return;
  for (HWND ch : w->children) {
    Window* cw = window_of(ch);
    if (!cw || !cw->visible) continue;
    Region cr = r;
    cr.intersect(cw->rect);
    if (!cr.empty()) invalidate_window_region(cw, cr, erase);
  }
}

// The result is in screen coordinates, and empty for a window that is null or not really visible.
// Each ancestor's client area clips it in turn.
Region visible_region(Window* w, bool client_only) {
  if (!w || !really_visible(w)) return {};
  Rect r = client_only ? w->client : w->rect;
  for (Window* p = is_child(w) ? window_of(w->parent) : nullptr; p;
       p = is_child(p) ? window_of(p->parent) : nullptr)
    r = r.intersect(p->client);
  const HWND top = top_level_of(w->handle);
  const bool native = native_mode();
  // A native window's surface is its own rectangle, covered by nothing.
  const Window* tw = native ? window_of(top) : nullptr;
  r = r.intersect(tw ? tw->rect : screen().bounds());
  Region rg(r);
  if (rg.empty()) return rg;
  for (HWND h : top_level_windows()) {
    // The list runs from the top down, so the windows met before our own lie above it. In native
    // mode the loop ends before it subtracts anything.
    if (h == top || native) break;
    Window* t = window_of(h);
    if (t && t->visible) rg.subtract(t->rect);
  }
  if (w->style & WS_CLIPCHILDREN)
    for (HWND c : w->children)
      if (Window* cw = window_of(c); cw && cw->visible) rg.subtract(cw->rect);
  if ((w->style & WS_CLIPSIBLINGS) && is_child(w)) {
    if (Window* p = window_of(w->parent))
      for (HWND s : p->children) {
        // Siblings earlier in the list lie above this one, and only those are cut out.
        if (s == w->handle) break;
        if (Window* sw = window_of(s); sw && sw->visible) rg.subtract(sw->rect);
      }
  }
  return rg;
}

// A window keeps being returned until its `update` and `nc_pending` are cleared, so a caller that
// loops must clear them. A hidden window hides its whole subtree from the search.
HWND find_paint_window() {
  // Parents before their children, so that children paint over them.
  std::vector<HWND> stack;
  const std::vector<HWND>& top = z_order();
  for (auto it = top.rbegin(); it != top.rend(); ++it) {
    stack.clear();
    stack.push_back(*it);
    while (!stack.empty()) {
      HWND h = stack.back();
      stack.pop_back();
      Window* w = window_of(h);
      if (!w || !w->visible) continue;
      if (!w->update.empty() || w->nc_pending) return h;
      // Siblings paint from the top of the z-order down: the first-made child
      // paints first and the ones made after it paint over where they overlap.
      for (auto c = w->children.rbegin(); c != w->children.rend(); ++c) stack.push_back(*c);
    }
  }
  return 0;
}

void invalidate_rect(HWND hWnd, const RECT* lpRect, bool erase) {
  Window* w = window_of(hWnd);
  if (!w) return;
  // Client to screen coordinates: with the client at 10,30, the rectangle 0,0..20,20 becomes
  // 10,30..30,50. Null means the whole client area.
  const Rect r = lpRect ? Rect{lpRect->left, lpRect->top, lpRect->right, lpRect->bottom}.offset(
                              w->client.left, w->client.top)
                        : w->client;
  invalidate_window_region(w, Region(r.intersect(w->client)), erase);
}

HDC get_window_dc(HWND hWnd) {
  Window* w = window_of(hWnd);
  if (!w) return 0;
  return make_window_dc(hWnd, w->rect.left, w->rect.top, visible_region(w, false), false);
}

}  // namespace zorb

using namespace zorb;

void InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  if (trace_enabled()) {
    TraceRecord t("InvalidateRect");
    t.num("hwnd", hWnd);
    if (lpRect)
      t.array4("rect", lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    else
      t.null("rect");
    t.boolean("erase", bErase != FALSE).emit();
  }
  invalidate_rect(hWnd, lpRect, bErase != FALSE);
}

void UpdateWindow(HWND hWnd) {
  Window* w = window_of(hWnd);
  if (!w || !w->visible) return;
  // Goes straight to the window procedure, ahead of anything queued.
  if (!w->update.empty() || w->nc_pending) SendMessage(hWnd, WM_PAINT, 0, 0);
}

HDC BeginPaint(HWND hWnd, PAINTSTRUCT* ps) {
  Window* w = window_of(hWnd);
  if (!w || !ps) return 0;
  std::memset(ps, 0, sizeof *ps);
  if (w->nc_pending) {
    // Cleared before sending, so that damage reported during WM_NCPAINT is not lost.
    w->nc_pending = false;
    SendMessage(hWnd, WM_NCPAINT, 0, 0);
    // The handler may have destroyed the window, so the pointer is looked up again.
    if ((w = window_of(hWnd)) == nullptr) return 0;
  }
  Region clip = visible_region(w, true);
  clip.intersect(w->update);
  // Emptied only after the clip is taken from it, and before the program draws, so an invalidation
  // made while painting leads to another WM_PAINT.
  w->update.clear();
  const bool erase = w->erase_pending;
  w->erase_pending = false;
  const HDC hdc = make_window_dc(hWnd, w->client.left, w->client.top, clip, true);
  ps->hdc = hdc;
  Rect b = clip.bounds();
  if (!b.empty()) b = b.offset(-w->client.left, -w->client.top);
  ps->rcPaint.left = short(b.left);
  ps->rcPaint.top = short(b.top);
  ps->rcPaint.right = short(b.right);
  ps->rcPaint.bottom = short(b.bottom);
  ps->fErase = FALSE;
  // A handler that returns 0 has not erased, and `fErase` then leaves that to the painter.
  if (erase) ps->fErase = SendMessage(hWnd, WM_ERASEBKGND, hdc, 0) ? FALSE : TRUE;
  return hdc;
}

void EndPaint(HWND hWnd, const PAINTSTRUCT* ps) {
  (void)hWnd;
  if (!ps) return;
  // DCs from GetDC are left alone here; they go through ReleaseDC.
  if (gdi_dc_is_paint(ps->hdc)) gdi_delete_dc(ps->hdc);
}

HDC GetDC(HWND hWnd) {
  if (hWnd == 0) return gdi_create_dc(0, 0, 0, Region(screen().bounds()));
  Window* w = window_of(hWnd);
  if (!w) return 0;
  return make_window_dc(hWnd, w->client.left, w->client.top, visible_region(w, true), false);
}

int ReleaseDC(HWND hWnd, HDC hDC) {
  // Refuses a dead DC, one from BeginPaint, and one that belongs to another window.
  if (!gdi_dc_alive(hDC) || gdi_dc_is_paint(hDC) || gdi_dc_window(hDC) != hWnd) return 0;
  gdi_delete_dc(hDC);
  return 1;
}
