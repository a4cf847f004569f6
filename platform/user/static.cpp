// The "STATIC" class: text on the window colour, left-aligned, centred or
// right-aligned, broken into lines at blanks where it does not fit.
#include <string>

#include "ui_draw.h"
#include "ui_internal.h"
#include "user_core.h"

namespace zorb {

namespace {

void paint(HWND, const ControlLook& l) {
  l.p.fill(l.r, ui::sys_color(COLOR_WINDOW));
  UINT format = DT_WORDBREAK;
  switch (l.style & 0x0F) {
    case SS_CENTER: format |= DT_CENTER; break;
    case SS_RIGHT: format |= DT_RIGHT; break;
    default: format |= DT_LEFT; break;
  }
  l.p.text(l.r, l.text, format, ui::sys_color(l.enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
}

}  // namespace

LRESULT static_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (LRESULT r = 0; control_paint_message(h, msg, paint, r)) return r;
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace zorb
