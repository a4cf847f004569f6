// Moving and sizing a window by the user: the caption dragged with the
// mouse, the sizing frame dragged by an edge or a corner, and the arrow keys
// after the system menu's Move or Size. Each runs in the one modal loop,
// which hands it the input while it lasts.
#include <algorithm>

#include "user_core.h"
#include "zorb/run_state.h"

namespace zorb {

namespace {

constexpr int kKeyStep = 8;  // pixels an arrow key moves the window or an edge

// Keeps the caption on the screen, so that the window can be caught again.
Rect keep_caption_on_screen(const Rect& r) {
  const int x = std::clamp(r.left, kCaption - r.width(), screen().width - kCaption);
  const int y = std::clamp(r.top, 0, screen().height - kCaption);
  return r.offset(x - r.left, y - r.top);
}

// `start` with its left (horiz < 0) or right (horiz > 0) edge moved by dx
// and its top (vert < 0) or bottom (vert > 0) edge by dy, its size kept
// within the window's limits; the opposite edges stay.
Rect with_edges_moved(const Rect& start, int horiz, int vert, int dx, int dy,
                      const MINMAXINFO& mmi) {
  Rect r = start;
  const int min_w = std::max<int>(mmi.ptMinTrackSize.x, 0), max_w = std::max<int>(mmi.ptMaxTrackSize.x, min_w);
  const int min_h = std::max<int>(mmi.ptMinTrackSize.y, 0), max_h = std::max<int>(mmi.ptMaxTrackSize.y, min_h);
  if (horiz < 0) r.left = start.right - std::clamp(start.width() - dx, min_w, max_w);
  if (horiz > 0) r.right = start.left + std::clamp(start.width() + dx, min_w, max_w);
  if (vert < 0) r.top = start.bottom - std::clamp(start.height() - dy, min_h, max_h);
  if (vert > 0) r.bottom = start.top + std::clamp(start.height() + dy, min_h, max_h);
  return r;
}

void place(HWND h, const Rect& r) {
  if (r != window_screen_rect(h)) set_window_rect(h, r, true);
}

// Follows the pointer while the left button is held, with the capture;
// `follow` gets the pointer's offset from the press. Escape puts the window
// back where it was and ends it; the keys are the tracking's meanwhile.
template <class Follow>
void track_mouse(HWND h, int start_x, int start_y, Follow follow) {
  const Rect start = window_screen_rect(h);
  bool done = false;
  SetCapture(h);
  modal_loop(done, [&](const MSG& msg) {
    if (GetCapture() != h || !IsWindow(h)) {
      done = true;
      return false;
    }
    if (is_key_message(msg.message)) {
      if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        place(h, start);
        done = true;
      }
      return true;
    }
    if (msg.hwnd != h || (msg.message != WM_MOUSEMOVE && msg.message != WM_LBUTTONUP))
      return false;
    follow(msg.pt.x - start_x, msg.pt.y - start_y);
    if (msg.message == WM_LBUTTONUP) done = true;
    return true;
  });
  if (GetCapture() == h) ReleaseCapture();
}

}  // namespace

void drag_by_caption(HWND hWnd, int start_x, int start_y) {
  Window* w = window_of(hWnd);
  if (!w || is_child(w)) return;
  const Rect start = w->rect;
  // The window follows the pointer and stays where it is let go.
  track_mouse(hWnd, start_x, start_y, [&](int dx, int dy) {
    place(hWnd, keep_caption_on_screen(start.offset(dx, dy)));
  });
}

void drag_by_frame(HWND hWnd, int hit, int start_x, int start_y) {
  Window* w = window_of(hWnd);
  if (!w || is_child(w) || !(w->style & WS_THICKFRAME)) return;
  int horiz = 0, vert = 0;
  switch (hit) {
    case HTLEFT: horiz = -1; break;
    case HTRIGHT: horiz = 1; break;
    case HTTOP: vert = -1; break;
    case HTBOTTOM: vert = 1; break;
    case HTTOPLEFT: horiz = -1, vert = -1; break;
    case HTTOPRIGHT: horiz = 1, vert = -1; break;
    case HTBOTTOMLEFT: horiz = -1, vert = 1; break;
    case HTBOTTOMRIGHT: horiz = 1, vert = 1; break;
    default: return;
  }
  const Rect start = w->rect;
  const MINMAXINFO mmi = min_max_info(hWnd);
  if (!IsWindow(hWnd)) return;
  track_mouse(hWnd, start_x, start_y, [&](int dx, int dy) {
    place(hWnd, with_edges_moved(start, horiz, vert, dx, dy, mmi));
  });
}

void move_size_by_keys(HWND hWnd, bool size) {
  Window* w = window_of(hWnd);
  if (!w || is_child(w)) return;
  if (size && !(w->style & WS_THICKFRAME)) return;
  const Rect start = w->rect;
  const MINMAXINFO mmi = min_max_info(hWnd);
  if (!IsWindow(hWnd)) return;
  // Moving: the offset of the whole window. Sizing: the first arrow of each
  // direction picks the edge to move (left or right, top or bottom), the
  // ones after move it.
  int dx = 0, dy = 0, horiz = 0, vert = 0;
  bool done = false;
  modal_loop(done, [&](const MSG& msg) {
    if (!IsWindow(hWnd)) {
      done = true;
      return false;
    }
    if (is_mouse_message(msg.message)) {
      // A click keeps the window where it is.
      if (msg.message == WM_LBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN) done = true;
      return true;
    }
    if (!is_key_message(msg.message)) return false;
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return true;
    int kx = 0, ky = 0;
    switch (msg.wParam) {
      case VK_LEFT: kx = -1; break;
      case VK_RIGHT: kx = 1; break;
      case VK_UP: ky = -1; break;
      case VK_DOWN: ky = 1; break;
      case VK_RETURN: done = true; return true;
      case VK_ESCAPE:
        place(hWnd, start);
        done = true;
        return true;
      default: return true;
    }
    if (!size) {
      dx += kx * kKeyStep;
      dy += ky * kKeyStep;
      place(hWnd, keep_caption_on_screen(start.offset(dx, dy)));
      return true;
    }
    if (kx && !horiz) {
      horiz = kx;
      return true;
    }
    if (ky && !vert) {
      vert = ky;
      return true;
    }
    dx += kx * kKeyStep;
    dy += ky * kKeyStep;
    const Rect r = with_edges_moved(start, horiz, vert, dx, dy, mmi);
    // What the limits refused is not kept for the next key.
    dx = horiz < 0 ? r.left - start.left : horiz > 0 ? r.right - start.right : dx;
    dy = vert < 0 ? r.top - start.top : vert > 0 ? r.bottom - start.bottom : dy;
    place(hWnd, r);
    return true;
  });
}

}  // namespace zorb
