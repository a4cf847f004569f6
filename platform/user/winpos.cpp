// Where windows are: showing and hiding them, moving and sizing them, and
// their window and client rectangles.
#include <algorithm>

#include "user_core.h"
#include "zorb/run_state.h"
#include "zorb/trace.h"

namespace zorb {

namespace {

// Rects are kept in screen coordinates, so when a window moves, its whole subtree has to be
// shifted along, pending update regions included. No messages are sent.
void move_children(Window* w, int dx, int dy) {
  for (HWND ch : w->children) {
    Window* c = window_of(ch);
    if (!c) continue;
    c->rect = c->rect.offset(dx, dy);
    c->client = c->client.offset(dx, dy);
    c->update.offset(dx, dy);
    move_children(c, dx, dy);
  }
}

void to_RECT(const Rect& r, LPRECT out) {
  out->left = short(r.left);
  out->top = short(r.top);
  out->right = short(r.right);
  out->bottom = short(r.bottom);
}

}  // namespace

// Takes the frame off each side, then the caption off the top. The tests run from the thick frame
// down, and the first style that matches sets the width.
Rect client_rect_for(DWORD style, const Rect& r) {
  Rect c = r;
  int f = 0;
  if (style & WS_THICKFRAME)
    f = kFrame;
  else if (style & WS_DLGFRAME)  // also every captioned window
    f = kDlgFrame;
  else if (style & WS_BORDER)
    f = kBorder;
  c.left += f;
  c.right -= f;
  c.top += f;
  c.bottom -= f;
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Testing for any overlap would give
  // a caption to windows that have just one of them.
  if ((style & WS_CAPTION) == WS_CAPTION) c.top += kCaption;
  // A window smaller than its frame gets an empty client area, not an inverted one. With a frame
  // of 4 and a width of 6, left is 4 and right is 2, so right becomes 4.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

void unmap_window(Window* w) {
  if (!w->visible) return;
  // Cleared before the area beneath is invalidated, so this window already counts as hidden when
  // that is worked out.
  w->visible = false;
  const Rect r = w->rect;
  if (is_child(w)) {
    if (Window* p = window_of(w->parent)) {
      p->erase_pending = true;
      invalidate_window_region(p, Region(r), true);
    }
  } else {
    expose(r, w->handle);
  }
  // A hidden window has nothing left to paint; show_window invalidates all of it again.
  w->update.clear();
}

// Returns whether the window was visible before the call, so FALSE is the normal result of showing
// a hidden window.
BOOL show_window(HWND hWnd, int nCmdShow) {
  Window* w = window_of(hWnd);
  if (!w) return FALSE;
  const BOOL was = w->visible ? TRUE : FALSE;
  if (nCmdShow == SW_HIDE) {
    if (w->visible) {
      SendMessage(hWnd, WM_SHOWWINDOW, FALSE, 0);
      // The WM_SHOWWINDOW handler may destroy the window; the lookup is repeated before w is
      // touched.
      if ((w = window_of(hWnd)) == nullptr) return was;
      unmap_window(w);
      native_hidden(hWnd);
      if (!is_child(w)) activate_next(hWnd);
      forget_focus_quietly(hWnd);
      check_hover(0);
    }
    return was;
  }
  if (!w->visible) {
    SendMessage(hWnd, WM_SHOWWINDOW, TRUE, 0);
    if ((w = window_of(hWnd)) == nullptr) return was;
    w->visible = true;
    w->style |= WS_VISIBLE;
    w->nc_pending = true;
    invalidate_window_region(w, Region(w->rect), true);
    native_shown(hWnd);
  }
  const bool no_activate = nCmdShow == SW_SHOWNOACTIVATE || nCmdShow == SW_SHOWNA ||
                           nCmdShow == SW_SHOWMINNOACTIVE;
  // Also reached when the window was visible already, so showing it again still activates it.
  if (!is_child(w) && !no_activate) {
    activate(hWnd);
    // Activation can run window procedures, so the handle is checked again before it gets the
    // focus.
    if (window_of(hWnd) && window_input_enabled(hWnd)) SetFocus(hWnd);
  }
  check_hover(hWnd);
  return was;
}

// For a child, wanted is relative to the parent's client area; for a top-level window it is in
// screen coordinates. The geometry of the whole subtree is settled before any message goes out, so
// handlers see the new positions.
void set_window_rect(HWND hWnd, const Rect& wanted, bool repaint) {
  Window* w = window_of(hWnd);
  if (!w) return;
  int ox = 0, oy = 0;
  if (is_child(w))
    if (Window* p = window_of(w->parent)) ox = p->client.left, oy = p->client.top;
  const Rect old = w->rect, old_client = w->client;
  const Rect nr = Rect::xywh(ox + wanted.left, oy + wanted.top, std::max(wanted.width(), 0),
                             std::max(wanted.height(), 0));
  const int dx = nr.left - old.left, dy = nr.top - old.top;
  w->rect = nr;
  w->client = client_rect_for(w->style, nr);
  // The pending region is in screen coordinates and belongs to the old place.
  w->update.clear();
  // The style sets the inset of the client area, so the window's own shift is also that of its
  // children. Moving left from 100 to 130 shifts each descendant by 30.
  move_children(w, dx, dy);
  if (w->visible) {
    if (is_child(w)) {
      if (Window* p = window_of(w->parent)) invalidate_window_region(p, Region(old), true);
    } else {
      expose(old, hWnd);
    }
    if (repaint) {
      w->nc_pending = true;
      invalidate_window_region(w, Region(w->rect), true);
    }
  }
  native_moved(hWnd);
  if ((w = window_of(hWnd)) == nullptr) return;
  // The client area's origin, in the parent's client area for a child.
  if (w->client.left != old_client.left || w->client.top != old_client.top) {
    SendMessage(hWnd, WM_MOVE, 0,
                MAKELPARAM(WORD(short(w->client.left - ox)), WORD(short(w->client.top - oy))));
    if ((w = window_of(hWnd)) == nullptr) return;
  }
  // Sent on every call, also when only the position changed; WM_MOVE goes out only when the client
  // origin moved.
  SendMessage(hWnd, WM_SIZE, 0, MAKELPARAM(w->client.width(), w->client.height()));
  check_hover(0);
}

// Fills in defaults and then lets the window change them through WM_GETMINMAXINFO. On a 640 by 480
// screen with a frame of 4, the maximized size is 648 by 488 at (-4, -4), which leaves exactly the
// screen inside the frame.
MINMAXINFO min_max_info(HWND h) {
  const DWORD style = window_style(h);
  const int f = (style & WS_THICKFRAME) ? kFrame
                : (style & WS_DLGFRAME)  ? kDlgFrame
                : (style & WS_BORDER)    ? kBorder
                                         : 0;
  const int w = screen().width, ht = screen().height;
  MINMAXINFO mmi{};
  // Maximized, the frame lies just off the screen.
  mmi.ptMaxSize = POINT{short(w + 2 * f), short(ht + 2 * f)};
  mmi.ptMaxPosition = POINT{short(-f), short(-f)};
  mmi.ptMinTrackSize = POINT{short(GetSystemMetrics(SM_CXMINTRACK)),
                             short(GetSystemMetrics(SM_CYMINTRACK))};
  mmi.ptMaxTrackSize = POINT{short(w + 2 * f), short(ht + 2 * f)};
  send_with_pointer(h, WM_GETMINMAXINFO, 0, &mmi);
  return mmi;
}

// A window that covered the old screen exactly is resized to the new one; the others keep their
// place and are just repainted. The loop runs over a copy of the z-order, as the resize messages
// may create or destroy windows.
void follow_screen_size(const Rect& old_screen) {
  for (HWND h : top_level_windows()) {
    Window* w = window_of(h);
    if (!w) continue;
    if (w->rect == old_screen)
      set_window_rect(h, Rect{0, 0, screen().width, screen().height}, true);
    if ((w = window_of(h)) != nullptr && w->visible) {
      w->nc_pending = true;
      invalidate_window_region(w, Region(w->rect), true);
    }
  }
}

}  // namespace zorb

using namespace zorb;

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  if (!window_of(hWnd)) return FALSE;
  if (trace_enabled()) TraceRecord("ShowWindow").num("hwnd", hWnd).num("cmd", nCmdShow).emit();
  return show_window(hWnd, nCmdShow);
}

// Asks about the parents too: a child with its own visible flag set is reported as hidden while
// its parent is hidden.
BOOL IsWindowVisible(HWND hWnd) {
  Window* w = window_of(hWnd);
  return (w && really_visible(w)) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
  if (!window_of(hWnd)) return FALSE;
  set_window_rect(hWnd, Rect::xywh(x, y, nWidth, nHeight), bRepaint != FALSE);
  return TRUE;
}

void GetClientRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return;
  Window* w = window_of(hWnd);
  // The client rectangle always starts at (0, 0), so right and bottom are its width and height. A
  // dead handle gives an empty rectangle.
  to_RECT(w ? Rect{0, 0, w->client.width(), w->client.height()} : Rect{}, lpRect);
}

void GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return;
  Window* w = window_of(hWnd);
  to_RECT(w ? w->rect : Rect{}, lpRect);
}
