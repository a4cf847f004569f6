// The "STATIC" class: text on the window colour, left-aligned, centred or
// right-aligned, broken into lines at blanks where it does not fit.
#include <string>

#include "ui_draw.h"
#include "ui_internal.h"
#include "user_core.h"

namespace zorb {

namespace {

void paint(HWND h, HDC hdc) {
  ui::Painter p(hdc);
  const Rect c = client_screen_rect(h);
  const Rect r{0, 0, c.width(), c.height()};
  p.fill(r, ui::sys(COLOR_WINDOW));
  UINT format = DT_WORDBREAK;
  switch (window_style(h) & 0x0F) {
    case SS_CENTER: format |= DT_CENTER; break;
    case SS_RIGHT: format |= DT_RIGHT; break;
    default: format |= DT_LEFT; break;
  }
  p.text(r, window_text(h), format,
         ui::sys(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
}

}  // namespace

LRESULT static_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // the paint fills the whole control
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(h, &ps);
      paint(h, hdc);
      EndPaint(h, &ps);
      return 0;
    }
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace zorb
