// DefWindowProc: what a window does with the messages its own procedure
// leaves alone.
#include "user_core.h"
#include "zorb/run_state.h"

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
    case WM_SYSCHAR:
      // Alt+Space opens the system menu.
      if (wParam == ' ' && (lParam & (1L << 29)))
        SendMessage(top_level_of(hWnd), WM_SYSCOMMAND, SC_KEYMENU, ' ');
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE && key_down(VK_CONTROL))
        SendMessage(top_level_of(hWnd), WM_SYSCOMMAND, SC_TASKLIST, 0);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessage(hWnd, WM_CLOSE, 0, 0);
          return 0;
        case SC_MOVE:
          // The low bits say what started it: HTCAPTION for a drag by the caption.
          if ((wParam & 0x000F) == HTCAPTION)
            drag_by_caption(hWnd, short(LOWORD(lParam)), short(HIWORD(lParam)));
          else
            move_size_by_keys(hWnd, false);
          return 0;
        case SC_SIZE:
          // The low bits say which edge is dragged, 0 for the keys.
          if (wParam & 0x000F)
            drag_by_frame(hWnd, HTLEFT - 1 + int(wParam & 0x000F), short(LOWORD(lParam)),
                          short(HIWORD(lParam)));
          else
            move_size_by_keys(hWnd, true);
          return 0;
        case SC_MOUSEMENU:
          track_system_menu(hWnd, false, now_ms());
          return 0;
        case SC_KEYMENU:
          if (lParam == ' ') track_system_menu(hWnd, true, now_ms());
          return 0;
        case SC_TASKLIST:
          show_task_list(top_level_of(hWnd));
          return 0;
        default:
          // No window is ever minimized or maximized here.
          return 0;
      }
    case WM_NCHITTEST:
      return nonclient_hit_code(hWnd, short(LOWORD(lParam)), short(HIWORD(lParam)));
    case WM_NCLBUTTONDOWN:
      if (wParam == HTCAPTION)
        SendMessage(hWnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
      else if (wParam == HTSYSMENU)
        SendMessage(hWnd, WM_SYSCOMMAND, SC_MOUSEMENU | HTSYSMENU, lParam);
      else if (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT)
        SendMessage(hWnd, WM_SYSCOMMAND, SC_SIZE | (wParam - HTLEFT + 1), lParam);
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
