// The non-client frame: borders, sizing frames, dialog frames, the caption
// with its centred title and the system-menu box.
#include <string>

#include "ui_draw.h"
#include "ui_internal.h"
#include "user_core.h"

namespace zorb {

namespace {

int frame_width(DWORD style) {
  if (style & WS_THICKFRAME) return kFrame;
  if (style & WS_DLGFRAME) return kDlgFrame;  // every captioned window too
  if (style & WS_BORDER) return kBorder;
  return 0;
}

bool has_caption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

Rect inset(const Rect& r, int d) { return {r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// The caption bar without the line under it, in window coordinates.
Rect caption_bar(DWORD style, const Rect& wr) {
  if (!has_caption(style)) return {};
  const int f = frame_width(style);
  return {f, f, wr.width() - f, f + kCaption - 1};
}

void draw_sysmenu_box(ui::Painter& p, const Rect& box) {
  using ui::sys_color;
  p.fill(box, sys_color(COLOR_BTNFACE));
  p.vline(box.right, box.top, box.bottom, sys_color(COLOR_WINDOWFRAME));
  // The bar: a white slab with a black outline and a grey shadow.
  const int w = box.width() - 6;
  const int x = box.left + 3;
  const int y = box.top + box.height() / 2 - 2;
  p.fill({x + 1, y + 1, x + w + 1, y + 5}, sys_color(COLOR_BTNSHADOW));
  p.frame({x, y, x + w, y + 4}, sys_color(COLOR_WINDOWFRAME));
  p.fill({x + 1, y + 1, x + w - 1, y + 3}, sys_color(COLOR_BTNHIGHLIGHT));
}

// The marks on a sizing frame that set its corners off from its sides.
void draw_corner_notches(ui::Painter& p, const Rect& r, COLORREF c) {
  const int n = kCaption + kFrame;
  const int w = r.width(), h = r.height();
  if (w <= 2 * n || h <= 2 * n) return;
  for (int y : {n, h - 1 - n}) {
    p.hline(0, kFrame, y, c);
    p.hline(w - kFrame, w, y, c);
  }
  for (int x : {n, w - 1 - n}) {
    p.vline(x, 0, kFrame, c);
    p.vline(x, h - kFrame, h, c);
  }
}

}  // namespace

Rect sysmenu_box(DWORD style, const Rect& window_rect) {
  if (!has_caption(style) || !(style & WS_SYSMENU)) return {};
  const Rect bar = caption_bar(style, window_rect);
  return {bar.left, bar.top, bar.left + bar.height(), bar.bottom};
}

NcHit nonclient_hit(HWND hwnd, int sx, int sy) {
  const Rect wr = window_screen_rect(hwnd);
  if (!wr.contains(sx, sy)) return NcHit::Nowhere;
  if (client_screen_rect(hwnd).contains(sx, sy)) return NcHit::Client;
  const DWORD style = window_style(hwnd);
  const int x = sx - wr.left, y = sy - wr.top;
  Rect bar = caption_bar(style, wr);
  bar.bottom += 1;  // the line under the caption belongs to it
  if (bar.contains(x, y)) {
    Rect box = sysmenu_box(style, wr);
    box.right += 1;
    return box.contains(x, y) ? NcHit::SysMenu : NcHit::Caption;
  }
  return NcHit::Frame;
}

// Which edge or corner of a sizing frame a point in it falls on. The
// corners reach as far along the edges as the notches that set them off.
LRESULT sizing_hit(const Rect& wr, int sx, int sy) {
  const int x = sx - wr.left, y = sy - wr.top, w = wr.width(), h = wr.height();
  const int n = kCaption + kFrame;
  const bool near_left = x < n, near_right = x >= w - n, near_top = y < n, near_bottom = y >= h - n;
  if (y < kFrame) return near_left ? HTTOPLEFT : near_right ? HTTOPRIGHT : HTTOP;
  if (y >= h - kFrame) return near_left ? HTBOTTOMLEFT : near_right ? HTBOTTOMRIGHT : HTBOTTOM;
  if (x < kFrame) return near_top ? HTTOPLEFT : near_bottom ? HTBOTTOMLEFT : HTLEFT;
  if (x >= w - kFrame) return near_top ? HTTOPRIGHT : near_bottom ? HTBOTTOMRIGHT : HTRIGHT;
  return HTBORDER;
}

LRESULT nonclient_hit_code(HWND hwnd, int sx, int sy) {
  switch (nonclient_hit(hwnd, sx, sy)) {
    case NcHit::Client: return HTCLIENT;
    case NcHit::Caption: return HTCAPTION;
    case NcHit::SysMenu: return HTSYSMENU;
    case NcHit::Frame:
      if (window_style(hwnd) & WS_THICKFRAME) return sizing_hit(window_screen_rect(hwnd), sx, sy);
      return HTBORDER;
    case NcHit::Nowhere: return HTNOWHERE;
  }
  return HTNOWHERE;
}

void paint_nonclient(HWND hwnd) {
  using ui::sys_color;
  const DWORD style = window_style(hwnd);
  const int f = frame_width(style);
  if (f == 0 && !has_caption(style)) return;
  const Rect wr = window_screen_rect(hwnd);
  if (wr.empty()) return;
  HDC hdc = get_window_dc(hwnd);
  if (!hdc) return;
  {
    ui::Painter p(hdc);
    const bool active = window_is_active_top(hwnd);
    const Rect r{0, 0, wr.width(), wr.height()};
    const COLORREF edge = sys_color(COLOR_WINDOWFRAME);

    if (style & WS_THICKFRAME) {
      p.frame(r, edge);
      p.frame(inset(r, 1), sys_color(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER), kFrame - 2);
      p.frame(inset(r, kFrame - 1), edge);
      draw_corner_notches(p, r, edge);
    } else if (style & WS_DLGFRAME) {
      p.frame(r, edge);
      p.frame(inset(r, 1), sys_color(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION),
              kDlgFrame - 2);
      p.frame(inset(r, kDlgFrame - 1), edge);
    } else if (style & WS_BORDER) {
      p.frame(r, edge);
    }

    if (has_caption(style)) {
      Rect bar = caption_bar(style, wr);
      p.fill(bar, sys_color(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
      p.hline(bar.left, bar.right, bar.bottom, edge);
      Rect title_area = bar;
      if (style & WS_SYSMENU) {
        const Rect box = sysmenu_box(style, wr);
        draw_sysmenu_box(p, box);
        title_area.left = box.right + 1;
      }
      p.text(title_area, window_text(hwnd), DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
             sys_color(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    }
  }
  ReleaseDC(hwnd, hdc);
}

}  // namespace zorb
