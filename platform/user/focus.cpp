// Activation, the keyboard focus and the mouse capture: which top-level
// window is active and on top, which window takes the keys, which takes the
// mouse.
#include <algorithm>

#include "user_core.h"

namespace zorb {

namespace {

// Three handles are kept here and change separately. activate() reorders the windows and sends
// WM_ACTIVATE but leaves the focus alone, so bring_forward() and activate_next() call SetFocus()
// after it.
struct FocusState {
  HWND active = 0;
  HWND focus = 0;
  HWND capture = 0;
};

FocusState& focus_state() {
  static FocusState s;
  return s;
}

}  // namespace

HWND active_window() { return focus_state().active; }
bool window_is_active_top(HWND h) { return h != 0 && focus_state().active == h; }

void activate(HWND h) {
  FocusState& s = focus_state();
  Window* w = window_of(h);
  if (!w || is_child(w)) return;
  std::vector<HWND>& top = z_order();
  auto it = std::find(top.begin(), top.end(), h);
  if (it != top.end()) {
    // What the windows above it covered comes to the front and is painted.
    Region covered;
    // Runs before the reorder, while the windows ahead of h are still those above it. If one spans
    // x 50 to 150 and w spans 0 to 100, the strip from 50 to 100 is repainted.
    for (auto above = top.begin(); above != it; ++above)
      if (Window* t = window_of(*above); t && t->visible) covered.add(t->rect.intersect(w->rect));
    top.erase(it);
    top.insert(top.begin(), h);
    if (w->visible && !covered.empty()) invalidate_window_region(w, covered, true);
  }
  if (s.active != h) {
    if (Window* old = window_of(s.active)) old->nc_pending = true;
    // Set before WM_ACTIVATE goes out, so the handler already sees h as active.
    s.active = h;
    w->nc_pending = true;
    native_activated(h);
    SendMessage(h, WM_ACTIVATE, 1, 0);
  }
}

void deactivate() {
  FocusState& s = focus_state();
  if (Window* old = window_of(s.active)) old->nc_pending = true;
  s.active = 0;
}

void activate_next(HWND gone) {
  FocusState& s = focus_state();
  // Nothing moves while another live window is active.
  if (s.active != gone && window_of(s.active)) return;
  s.active = 0;
  Window* g = window_of(gone);
  const HWND owner = g ? g->owner : 0;
  // A visible, enabled owner comes first; otherwise the topmost window that qualifies is taken.
  if (Window* o = window_of(owner); o && o->visible && o->enabled && owner != gone) {
    activate(owner);
    SetFocus(owner);
    return;
  }
  for (HWND h : top_level_windows()) {
    Window* t = window_of(h);
    if (h != gone && t && t->visible && t->enabled) {
      activate(h);
      SetFocus(h);
      return;
    }
  }
}

void bring_forward(HWND h) {
  Window* w = window_of(h);
  if (!w || !w->visible || is_child(w)) return;
  activate(h);
  // The WM_ACTIVATE handler may have destroyed or disabled h.
  if (window_of(h) && window_input_enabled(h)) SetFocus(h);
}

// Clears the handles without sending any message, not even WM_KILLFOCUS.
void forget_focus(HWND h) {
  FocusState& s = focus_state();
  if (s.focus == h) s.focus = 0;
  if (s.capture == h) s.capture = 0;
  if (s.active == h) s.active = 0;
}

void forget_focus_quietly(HWND h) {
  if (focus_state().focus == h) focus_state().focus = 0;
}

void focus_reset() { focus_state() = FocusState{}; }

}  // namespace zorb

using namespace zorb;

HWND SetFocus(HWND hWnd) {
  FocusState& s = focus_state();
  const HWND old = s.focus;
  // A dead handle leaves the focus as it is, while 0 takes it away.
  if (hWnd && !window_of(hWnd)) return old;
  if (old == hWnd) return old;
  s.focus = hWnd;
  if (window_of(old)) SendMessage(old, WM_KILLFOCUS, hWnd, 0);
  // The WM_KILLFOCUS handler may move the focus again or destroy hWnd; WM_SETFOCUS is then
  // skipped.
  if (window_of(hWnd) && s.focus == hWnd) SendMessage(hWnd, WM_SETFOCUS, old, 0);
  return old;
}

HWND GetFocus(void) { return focus_state().focus; }
HWND GetActiveWindow(void) { return focus_state().active; }

HWND SetCapture(HWND hWnd) {
  const HWND old = focus_state().capture;
  // A dead or zero handle ends the capture.
  focus_state().capture = window_of(hWnd) ? hWnd : 0;
  return old;
}
void ReleaseCapture(void) { focus_state().capture = 0; }
HWND GetCapture(void) { return focus_state().capture; }
