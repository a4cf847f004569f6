// Moving and sizing a window by the user: the caption dragged with the
// mouse. The tracking runs in the one modal loop, which hands it the mouse
// messages of the window it tracks.
#include <algorithm>

#include "user_core.h"
#include "zorb/platform.h"

namespace zorb {

void drag_by_caption(HWND hWnd, int start_x, int start_y) {
  Window* w = window_of(hWnd);
  if (!w || is_child(w)) return;
  const int left = w->rect.left, top = w->rect.top;
  const int width = w->rect.width(), height = w->rect.height();
  bool done = false;
  SetCapture(hWnd);
  modal_loop(done, [&](const MSG& msg) {
    if (GetCapture() != hWnd || !IsWindow(hWnd)) {
      done = true;
      return false;
    }
    if (msg.hwnd != hWnd || (msg.message != WM_MOUSEMOVE && msg.message != WM_LBUTTONUP))
      return false;
    // The window follows the pointer and stays where it is let go; the
    // caption stays on the screen, so that the window can be caught again.
    const int x =
        std::clamp(left + msg.pt.x - start_x, kCaption - width, screen().width - kCaption);
    const int y = std::clamp(top + msg.pt.y - start_y, 0, screen().height - kCaption);
    const Rect now = window_screen_rect(hWnd);
    if (x != now.left || y != now.top) set_window_rect(hWnd, Rect::xywh(x, y, width, height), true);
    if (msg.message == WM_LBUTTONUP) done = true;
    return true;
  });
  if (GetCapture() == hWnd) ReleaseCapture();
}

}  // namespace zorb
