// The "SCROLLBAR" class: horizontal and vertical scroll-bar controls with
// arrows, a thumb, paging and thumb dragging, and the SB_CTL functions.
#include <algorithm>

#include "ui_draw.h"
#include "ui_internal.h"
#include "user_core.h"
#include "zorb/run_state.h"

namespace zorb {

namespace {

using ui::sys_color;

constexpr UINT kRepeatTimer = 1;
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 80;

enum class Part { None, LineUp, LineDown, PageUp, PageDown, Thumb };

struct ScrollState {
  int min = 0, max = 0, pos = 0;  // a control starts with an empty range
  Press press;                    // the part the held mouse button works on
  Part mode() const { return Part(press.part); }
  int grab = 0;                   // pointer offset into the thumb while dragging
  int drag_start = 0;             // where the dragged thumb's box starts
  int drag_pos = 0;               // the position the dragged thumb stands for
  bool timer = false;
  bool fast = false;  // the repeat has gone over to its faster rate
};

ScrollState* state_of(HWND h) { return window_extra<ScrollState>(h); }

bool vertical(HWND h) { return (window_style(h) & SBS_VERT) != 0; }

// The bar measured along its length: arrow boxes at both ends, the thumb's
// box moving between them. Boxes share their outlines with their neighbours.
struct Geometry {
  int length = 0, thickness = 0;
  int arrow = 0;                     // arrow box size along the bar
  int thumb = 0;                     // thumb box size; 0 when there is none
  int thumb_min = 0, thumb_max = 0;  // range of the thumb box's start

  // The one mapping between positions and the thumb's place: position p of
  // min..max puts the thumb's box at
  //   thumb_min + floor((thumb_max - thumb_min) * (p - min) / (max - min)),
  // and a thumb dragged to a place stands for the position drawn nearest to
  // it. So a thumb let go where a position is drawn stands for that position
  // (where several positions share a place, for the last of them) and stays
  // where it was let go.
  int thumb_start(int pos, int min, int max) const {
    if (max <= min) return thumb_min;
    const long long span = thumb_max - thumb_min;
    return thumb_min + int(span * (std::clamp(pos, min, max) - min) / (max - min));
  }
  int pos_for(int start, int min, int max) const {
    if (max <= min || thumb_max <= thumb_min) return min;
    const long long span = thumb_max - thumb_min, range = (long long)max - min;
    const long long off = std::clamp<long long>(start - thumb_min, 0, span);
    // The last position whose thumb starts at or before `off` ...
    long long k = std::min(((off + 1) * range - 1) / span, range);
    // ... or the next one, when its thumb starts nearer.
    if (k < range && span * (k + 1) / range - off < off - span * k / range) ++k;
    return int(min + k);
  }
};

Geometry geometry_of(HWND h, const ScrollState& s) {
  const Rect c = client_screen_rect(h);
  Geometry g;
  const bool v = vertical(h);
  g.length = v ? c.height() : c.width();
  g.thickness = v ? c.width() : c.height();
  g.arrow = std::max(0, std::min(g.thickness, g.length / 2));
  g.thumb_min = g.arrow - 1;
  const int room = g.length - 2 * g.arrow + 2;  // thumb travel plus its size
  if (s.max > s.min && g.arrow > 0 && room >= g.arrow) {
    g.thumb = g.arrow;
    g.thumb_max = g.thumb_min + room - g.thumb;
  }
  return g;
}

int thumb_start_now(const Geometry& g, const ScrollState& s) {
  return s.mode() == Part::Thumb ? s.drag_start : g.thumb_start(s.pos, s.min, s.max);
}

Part hit(const Geometry& g, const ScrollState& s, int u, int across) {
  if (u < 0 || u >= g.length || across < 0 || across >= g.thickness) return Part::None;
  if (u < g.arrow) return Part::LineUp;
  if (u >= g.length - g.arrow) return Part::LineDown;
  if (!g.thumb) return Part::None;
  const int ts = g.thumb_start(s.pos, s.min, s.max);
  if (u < ts) return Part::PageUp;
  if (u >= ts + g.thumb) return Part::PageDown;
  return Part::Thumb;
}

// A rectangle given along/across the bar, in client coordinates.
Rect box(bool v, int u0, int u1, int a0, int a1) {
  return v ? Rect{a0, u0, a1, u1} : Rect{u0, a0, u1, a1};
}

void raised_face(ui::Painter& p, const Rect& r, bool pressed) {
  p.frame(r, sys_color(COLOR_WINDOWFRAME));
  const Rect f{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  p.fill(f, sys_color(COLOR_BTNFACE));
  if (pressed) {
    p.hline(f.left, f.right, f.top, sys_color(COLOR_BTNSHADOW));
    p.vline(f.left, f.top, f.bottom, sys_color(COLOR_BTNSHADOW));
    return;
  }
  p.bevel(f, sys_color(COLOR_BTNHIGHLIGHT), sys_color(COLOR_BTNSHADOW), 1);
  if (f.width() > 4 && f.height() > 4) {
    p.hline(f.left + 2, f.right - 1, f.bottom - 2, sys_color(COLOR_BTNSHADOW));
    p.vline(f.right - 2, f.top + 2, f.bottom - 1, sys_color(COLOR_BTNSHADOW));
  }
}

// A solid arrowhead pointing toward the start (`back`) or the end of the bar.
void arrow_head(ui::Painter& p, const Rect& r, bool v, bool back, bool pressed) {
  const int size = std::max(2, std::min(r.width(), r.height()) / 4);
  const int cx = r.left + r.width() / 2 + (pressed ? 1 : 0);
  const int cy = r.top + r.height() / 2 + (pressed ? 1 : 0);
  const COLORREF ink = sys_color(COLOR_BTNTEXT);
  // Row i of the head (i = 0 at the tip) spans 2 i + 1 pixels across.
  for (int i = 0; i < size; ++i) {
    const int along = (back ? -1 : 1) * (size / 2 - i);
    if (v)
      p.hline(cx - i, cx + i + 1, cy + along, ink);
    else
      p.vline(cx + along, cy - i, cy + i + 1, ink);
  }
}

void paint(HWND h, const ControlLook& l) {
  ScrollState* s = state_of(h);
  if (!s) return;
  ui::Painter& p = l.p;
  const bool v = (l.style & SBS_VERT) != 0;
  const Geometry g = geometry_of(h, *s);
  const int L = g.length, T = g.thickness;
  if (L <= 0 || T <= 0) return;
  const Rect all = box(v, 0, L, 0, T);
  p.fill(all, sys_color(COLOR_SCROLLBAR));
  p.frame(all, sys_color(COLOR_WINDOWFRAME));

  const bool up_pressed = s->mode() == Part::LineUp && s->press.over;
  const bool down_pressed = s->mode() == Part::LineDown && s->press.over;
  if (g.arrow > 0) {
    const Rect a0 = box(v, 0, g.arrow, 0, T);
    const Rect a1 = box(v, L - g.arrow, L, 0, T);
    raised_face(p, a0, up_pressed);
    raised_face(p, a1, down_pressed);
    arrow_head(p, a0, v, true, up_pressed);
    arrow_head(p, a1, v, false, down_pressed);
  }
  if (!g.thumb) return;
  const int ts = thumb_start_now(g, *s);
  // A held page area shows dark, from the arrow to the thumb.
  const COLORREF dark = RGB(63, 63, 63);
  if (s->press.over && s->mode() == Part::PageUp)
    p.fill(box(v, g.arrow, ts, 1, T - 1), dark);
  if (s->press.over && s->mode() == Part::PageDown)
    p.fill(box(v, ts + g.thumb, L - g.arrow, 1, T - 1), dark);
  raised_face(p, box(v, ts, ts + g.thumb, 0, T), false);
}

void redraw(HWND h) { redraw_control(h, paint); }

UINT code_of(Part part) {
  switch (part) {
    case Part::LineUp: return SB_LINEUP;
    case Part::LineDown: return SB_LINEDOWN;
    case Part::PageUp: return SB_PAGEUP;
    case Part::PageDown: return SB_PAGEDOWN;
    default: return SB_ENDSCROLL;
  }
}

// Tells the parent; returns false when the scroll bar did not survive it.
bool notify(HWND h, UINT code, int pos) {
  const UINT msg = vertical(h) ? WM_VSCROLL : WM_HSCROLL;
  SendMessage(GetParent(h), msg, WPARAM(code), MAKELONG(WORD(short(pos)), h));
  return state_of(h) != nullptr;
}

void along_across(HWND h, LPARAM lp, int& u, int& a) {
  const int x = short(LOWORD(lp)), y = short(HIWORD(lp));
  if (vertical(h)) {
    u = y;
    a = x;
  } else {
    u = x;
    a = y;
  }
}

void stop_repeat(HWND h, ScrollState& s) {
  if (s.timer) kill_timer(h, kRepeatTimer);
  s.timer = false;
  s.fast = false;
}

void on_button_down(HWND h, ScrollState& s, LPARAM lp) {
  int u, a;
  along_across(h, lp, u, a);
  const Geometry g = geometry_of(h, s);
  const Part part = hit(g, s, u, a);
  if (part == Part::None) return;
  press_start(h, s.press, int(part));
  if (part == Part::Thumb) {
    s.drag_start = g.thumb_start(s.pos, s.min, s.max);
    s.grab = u - s.drag_start;
    s.drag_pos = s.pos;
    redraw(h);
    return;
  }
  redraw(h);
  if (!notify(h, code_of(part), s.pos)) return;
  if (ScrollState* t = state_of(h); t && t->mode() == part) {
    t->timer = set_timer(h, kRepeatTimer, kFirstRepeatMs, nullptr) != 0;
  }
}

void on_mouse_move(HWND h, ScrollState& s, LPARAM lp) {
  if (!s.press.active()) return;
  int u, a;
  along_across(h, lp, u, a);
  const Geometry g = geometry_of(h, s);
  if (s.mode() == Part::Thumb) {
    const int start = std::clamp(u - s.grab, g.thumb_min, std::max(g.thumb_min, g.thumb_max));
    const int pos = g.pos_for(start, s.min, s.max);
    const bool moved = start != s.drag_start;
    s.drag_start = start;
    if (moved) redraw(h);
    if (pos != s.drag_pos) {
      s.drag_pos = pos;
      notify(h, SB_THUMBTRACK, pos);
    }
    return;
  }
  if (press_follow(s.press, hit(g, s, u, a) == s.mode())) redraw(h);
}

void on_timer(HWND h, ScrollState& s) {
  if (s.mode() == Part::None || s.mode() == Part::Thumb) {
    stop_repeat(h, s);
    return;
  }
  // The repeat goes on at the faster rate once it has begun.
  if (!s.fast) {
    s.fast = true;
    set_timer(h, kRepeatTimer, kRepeatMs, nullptr);
  }
  if (!s.press.over) return;
  // Paging stops once the thumb has reached the pointer.
  const Window* w = window_of(h);
  const Rect c = w->client;
  const int px = host().cursor_x() - c.left, py = host().cursor_y() - c.top;
  const int u = vertical(h) ? py : px, a = vertical(h) ? px : py;
  if (hit(geometry_of(h, s), s, u, a) != s.mode()) return;
  notify(h, code_of(s.mode()), s.pos);
}

void on_button_up(HWND h, ScrollState& s) {
  if (!s.press.active()) return;
  const Part mode = s.mode();
  const int drag_pos = s.drag_pos;
  stop_repeat(h, s);
  press_finish(h, s.press);
  redraw(h);
  if (mode == Part::Thumb && !notify(h, SB_THUMBPOSITION, drag_pos)) return;
  ScrollState* t = state_of(h);
  if (t) notify(h, SB_ENDSCROLL, t->pos);
}

// The scroll bar control behind a handle and bar code, or null.
ScrollState* control(HWND h, int bar) {
  if (bar != SB_CTL) return nullptr;  // window scroll bars are not kept
  return state_of(h);
}

}  // namespace

LRESULT scrollbar_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = window_of(h);
  if (!w) return 0;
  if (msg == WM_CREATE) {
    w->extra = ScrollState{};
    return 0;
  }
  ScrollState* s = state_of(h);
  if (!s) return DefWindowProc(h, msg, wp, lp);
  if (LRESULT r = 0; control_paint_message(h, msg, paint, r)) return r;
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      on_button_down(h, *s, lp);
      return 0;
    case WM_MOUSEMOVE:
      on_mouse_move(h, *s, lp);
      return 0;
    case WM_LBUTTONUP:
      on_button_up(h, *s);
      return 0;
    case WM_TIMER:
      on_timer(h, *s);
      return 0;
    case WM_NCDESTROY:
      stop_repeat(h, *s);
      press_cancel(h, s->press);
      return 0;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace zorb

using namespace zorb;

int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw) {
  ScrollState* s = control(hWnd, nBar);
  if (!s) return 0;
  const int old = s->pos;
  s->pos = s->max >= s->min ? std::clamp(nPos, s->min, s->max) : nPos;
  if (bRedraw && s->pos != old) redraw(hWnd);
  return old;
}

int GetScrollPos(HWND hWnd, int nBar) {
  ScrollState* s = control(hWnd, nBar);
  return s ? s->pos : 0;
}

void SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
  ScrollState* s = control(hWnd, nBar);
  if (!s) return;
  s->min = nMinPos;
  s->max = nMaxPos;
  if (s->max >= s->min) s->pos = std::clamp(s->pos, s->min, s->max);
  if (bRedraw) redraw(hWnd);
}

void GetScrollRange(HWND hWnd, int nBar, int* lpMinPos, int* lpMaxPos) {
  ScrollState* s = control(hWnd, nBar);
  if (lpMinPos) *lpMinPos = s ? s->min : 0;
  if (lpMaxPos) *lpMaxPos = s ? s->max : 0;
}

void ShowScrollBar(HWND hWnd, int wBar, BOOL bShow) {
  if (!control(hWnd, wBar)) return;
  show_window(hWnd, bShow ? SW_SHOW : SW_HIDE);
}
