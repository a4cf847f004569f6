// DefWindowProc: what a window does with the messages its own procedure
// leaves alone.
#include "user_core.h"

using namespace zorb;

LRESULT DefWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = window_of(hWnd);
  if (!w) return 0;
  switch (msg) {
    case WM_CLOSE:
      destroy_window(hWnd);
      return 0;
    case WM_ERASEBKGND: {
      const HBRUSH b = w->cls ? w->cls->background : 0;
      if (!b) return 0;
      RECT r;
      GetClientRect(hWnd, &r);
      FillRect(HDC(wParam), &r, b);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_NCPAINT:
      paint_nonclient(hWnd);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & (1L << 29))) {
        SendMessage(top_level_of(hWnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(hWnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_NCHITTEST:
      return nonclient_hit_code(hWnd, short(LOWORD(lParam)), short(HIWORD(lParam)));
    case WM_NCLBUTTONDOWN:
      if (wParam == HTCAPTION) drag_by_caption(hWnd, short(LOWORD(lParam)), short(HIWORD(lParam)));
      return 0;
    case WM_NCLBUTTONDBLCLK:
      // A double click on the system-menu box closes the window.
      if (wParam == HTSYSMENU) SendMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      return 0;
    case WM_GETTEXTLENGTH:
      return LRESULT(w->title.size());
    case WM_MOUSEACTIVATE:
      return 1;
    default:
      return 0;
  }
}
