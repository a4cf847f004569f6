// Cursor display, system metrics and colours, rectangles, and the C
// runtime's clock.
#include <algorithm>

#include "user_core.h"
#include "zorb/gdi.h"
#include "zorb/handles.h"
#include "zorb/run_state.h"
#include "zorb/trace.h"

namespace zorb {

// The count is a running balance, not a flag: the cursor shows only while it is 0 or more, so each
// hide needs its own show. From 0, two hides give -2, and one show then gives -1, still hidden.
int show_cursor(bool show) {
  // Bound by reference so that the step below changes the stored count, which later calls build
  // on.
  int& c = cursor_counter();
  c += show ? 1 : -1;
  host().set_cursor_visible(c >= 0);
  return c;
}

}  // namespace zorb

using namespace zorb;

int ShowCursor(BOOL bShow) {
  const int c = show_cursor(bShow != FALSE);
  // Recorded after the change, so the record carries the new count.
  if (trace_enabled()) TraceRecord("ShowCursor").boolean("show", bShow != FALSE).num("count", c).emit();
  return c;
}

HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName) {
  // Only the system's arrow exists; it needs no object of its own.
  if (hInstance == 0 && lpCursorName == IDC_ARROW) return HCURSOR(32512);
  // Any other name gives 0, and so does the arrow asked for with a nonzero instance.
  return 0;
}

int GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXSCREEN: return screen().width;
    case SM_CYSCREEN: return screen().height;
    case SM_CXVSCROLL: return 17;
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER: return kBorder;
    case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME: return kDlgFrame;
    case SM_CYDLGFRAME: return kDlgFrame;
    case SM_CXHTHUMB: return 17;
    case SM_CXICON: return 32;
    case SM_CYICON: return 32;
    case SM_CXCURSOR: return 32;
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 18;
    case SM_CXFULLSCREEN: return screen().width;
    case SM_CYFULLSCREEN: return screen().height - kCaption;
    case SM_MOUSEPRESENT: return 1;
    case SM_CXHSCROLL: return 17;
    case SM_CXFRAME: return kFrame;
    case SM_CYFRAME: return kFrame;
    // The smallest window sizing gives: its frame and caption stay whole.
    case SM_CXMINTRACK: return 102;
    case SM_CYMINTRACK: return kCaption + 2 * kFrame;
    // An index not listed gives 0, not an error.
    default: return 0;
  }
}

COLORREF GetSysColor(int nIndex) { return system_color(nIndex); }

void SetRect(LPRECT r, int xLeft, int yTop, int xRight, int yBottom) {
  if (!r) return;
  // Each coordinate is cut to 16 bits, so 40000 is stored as -25536.
  r->left = short(xLeft);
  r->top = short(yTop);
  r->right = short(xRight);
  r->bottom = short(yBottom);
}


long crt_time(long* t) {
  long v = long(host().calendar_time());
  // The caller may pass null and use only the returned value.
  if (t) *t = v;
  return v;
}
