// Window classes and windows: creation, destruction, showing, geometry,
// visibility, invalidation and painting, and DefWindowProc.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "ui_internal.h"
#include "user_core.h"
#include "zorb/gdi.h"
#include "zorb/platform.h"
#include "zorb/trace.h"

namespace zorb {

namespace {

// Keeps window classes, the z-order, the focus and the capture in one shared state, and answers
// the calls that create, show, move, paint and destroy windows. Rectangles and update regions are
// held in screen coordinates, so child positions are converted on the way in and moving a window
// shifts its descendants too. A change does not paint a window at once: it adds to the update
// region or sets nc_pending, find_paint_window() picks windows by these two, and BeginPaint()
// consumes them. Messages run window procedures that may destroy the window, which is why callers
// such as ShowWindow() fetch it again by handle afterwards.
struct UserState {
  // Held by pointer because each Window keeps a raw WindowClass*, which must stay valid when the
  // vector grows.
  std::vector<std::unique_ptr<WindowClass>> classes;
  std::vector<HWND> top;  // top-level windows, topmost first
  HWND active = 0;
  HWND focus = 0;
  HWND capture = 0;
  // The window last found under the cursor; check_hover() compares against it to notice a change.
  HWND hover = 0;
};

// Built on first use, so it does not depend on the order in which static objects of other sources
// are initialised.
UserState& us() {
  static UserState s;
  return s;
}

WindowClass* find_class(LPCSTR name) {
  // An integer resource in place of a name is not a string and must not reach strcasecmp().
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  for (auto& c : us().classes)
    if (strcasecmp(c->name.c_str(), name) == 0) return c.get();
  return nullptr;
}

bool is_child(const Window* w) { return (w->style & WS_CHILD) != 0 && w->parent != 0; }

// Whether the window and all its ancestors are visible.
bool really_visible(Window* w) {
  while (w) {
    if (!w->visible) return false;
    // The walk ends at a top-level window. Its owner is not an ancestor, so a hidden owner does
    // not hide what it owns.
    w = is_child(w) ? window_of(w->parent) : nullptr;
  }
  return true;
}

void invalidate_window_region(Window* w, const Region& r, bool erase);

// Everything under a rectangle that just became uncovered gets repainted.
void expose(const Rect& r, HWND except) {
  if (r.empty()) return;
  // Starts as the whole uncovered area on the screen and loses the rectangle of each visible
  // window in turn; what remains is bare desktop.
  Region desk(r.intersect(screen().bounds()));
  for (HWND h : us().top) {
    Window* t = window_of(h);
    // The uncovering window is neither repainted nor subtracted, so the desktop colour fills the
    // place it left. MoveWindow() repaints it separately at its new place.
    if (!t || h == except || !t->visible) continue;
    Rect i = t->rect.intersect(r);
    if (i.empty()) continue;
    t->nc_pending = true;
    invalidate_window_region(t, Region(i), true);
    desk.subtract(t->rect);
  }
  // The desktop shows through what no window covers.
  screen().fill(desk, pixel_of(GetSysColor(COLOR_BACKGROUND)));
  // The fill goes straight to the screen's surface without a DC, so the changed area has to be
  // reported here.
  mark_dirty(desk);
}

// Adds `r` (screen coordinates) to the window's update region and, unless
// the window clips its children, to the children under it.
void invalidate_window_region(Window* w, const Region& r, bool erase) {
  if (!w) return;
  // Splits `r` into a client part, which is kept as a region, and a frame part, which is kept as a
  // flag. With a window at (6,6)-(114,134) and its client area at (10,30)-(110,130), r =
  // (6,6)-(60,40) adds (10,30)-(60,40) to the update region and, as the rest touches the frame,
  // sets nc_pending.
  Region c = r;
  c.intersect(w->client);
  if (!c.empty()) {
    w->update.add(c);
    if (erase) w->erase_pending = true;
  }
  Region nc = r;
  nc.intersect(w->rect);
  nc.subtract(w->client);
  if (!nc.empty()) w->nc_pending = true;
  if (w->style & WS_CLIPCHILDREN) return;
  for (HWND ch : w->children) {
    Window* cw = window_of(ch);
    if (!cw || !cw->visible) continue;
    Region cr = r;
    // Cut to the child's whole rectangle, not its client area, so that the recursion can find a
    // damaged child frame as well.
    cr.intersect(cw->rect);
    if (!cr.empty()) invalidate_window_region(cw, cr, erase);
  }
}

void move_children(Window* w, int dx, int dy) {
  for (HWND ch : w->children) {
    Window* c = window_of(ch);
    if (!c) continue;
    c->rect = c->rect.offset(dx, dy);
    c->client = c->client.offset(dx, dy);
    // A pending update region is in screen coordinates too; left behind, it would ask for painting
    // at the old place.
    c->update.offset(dx, dy);
    move_children(c, dx, dy);
  }
}

// Raises a top-level window and makes it active, but leaves the focus to the caller:
// activate_next(), bring_forward() and ShowWindow() each call SetFocus() afterwards.
void activate(HWND h) {
  UserState& s = us();
  Window* w = window_of(h);
  if (!w || is_child(w)) return;
  auto it = std::find(s.top.begin(), s.top.end(), h);
  if (it != s.top.end()) {
    // What the windows above it covered comes to the front and is painted.
    Region covered;
    // Collected before the list changes, since the windows ahead of `it` are the ones that lie
    // above. Just the parts they covered are repainted, so raising a window that nothing overlaps
    // costs no client painting.
    for (auto above = s.top.begin(); above != it; ++above)
      if (Window* t = window_of(*above); t && t->visible) covered.add(t->rect.intersect(w->rect));
    s.top.erase(it);
    s.top.insert(s.top.begin(), h);
    if (w->visible && !covered.empty()) invalidate_window_region(w, covered, true);
  }
  if (s.active != h) {
    // The old and the new active window both get their frames repainted, as the caption may show
    // which one is active.
    if (Window* old = window_of(s.active)) old->nc_pending = true;
    s.active = h;
    w->nc_pending = true;
    // Sent last, when the z-order and s.active are already settled, because the handler may
    // destroy the window or activate another; `w` is not used after it.
    SendMessage(h, WM_ACTIVATE, 1, 0);
  }
}

void activate_next(HWND gone) {
  UserState& s = us();
  // Nothing to do while some other live window is active: hiding a background window must not move
  // the activation.
  if (s.active != gone && window_of(s.active)) return;
  s.active = 0;
  Window* g = window_of(gone);
  HWND owner = g ? g->owner : 0;
  // The owner comes first, so that closing a dialog returns to the window that opened it. Without
  // a usable owner, the highest visible and enabled window in the z-order is taken.
  if (Window* o = window_of(owner); o && o->visible && o->enabled && owner != gone) {
    activate(owner);
    SetFocus(owner);
    return;
  }
  for (HWND h : s.top) {
    Window* t = window_of(h);
    if (h != gone && t && t->visible && t->enabled) {
      activate(h);
      SetFocus(h);
      return;
    }
  }
}

// Sends no messages, so the caller's Window pointer stays valid across it. Activation and focus
// are left to the caller.
void hide(Window* w) {
  if (!w->visible) return;
  // Cleared before the area is invalidated, because the walk over the parent's children skips
  // invisible ones and so leaves this window out.
  w->visible = false;
  Rect r = w->rect;
  if (is_child(w)) {
    if (Window* p = window_of(w->parent)) {
      p->erase_pending = true;
      invalidate_window_region(p, Region(r), true);
    }
  } else {
    expose(r, w->handle);
  }
  w->update.clear();
}

// Sends WM_DESTROY to a parent before its children and notes the handles in that order;
// DestroyWindow() walks the list backwards to remove children first.
void destroy_tree(HWND h, std::vector<HWND>& order) {
  Window* w = window_of(h);
  if (!w) return;
  // Set before the message, so that a DestroyWindow() call from inside the WM_DESTROY handler
  // returns FALSE instead of starting again.
  w->destroying = true;
  order.push_back(h);
  SendMessage(h, WM_DESTROY, 0, 0);
  w = window_of(h);
  if (!w) return;
  // A copy, since the handlers run below may change the window's own child list.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) destroy_tree(c, order);
}

}  // namespace

Window* window_of(HWND h) { return handles().get<Window>(h); }

void user_start() {
  us() = UserState{};
  queue_reset();
}

void user_stop() {
  // Windows still alive when the program ends are simply dropped.
  us() = UserState{};
  queue_reset();
}

// Takes the frame off each side and the caption off the top. One frame width applies, chosen in
// the order sizing frame, dialog frame, thin border, so a captioned window with WS_THICKFRAME gets
// kFrame.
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
  // WS_CAPTION is made of the WS_BORDER and WS_DLGFRAME bits, so both must be compared; a plain
  // test would give a merely bordered window a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) c.top += kCaption;
  // A window smaller than its frame gets an empty client area, not an inverted one: 3 pixels wide
  // with a frame of 2 gives left 2 and right 1, and right becomes 2.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

Rect window_screen_rect(HWND h) {
  Window* w = window_of(h);
  return w ? w->rect : Rect{};
}
Rect client_screen_rect(HWND h) {
  Window* w = window_of(h);
  return w ? w->client : Rect{};
}
DWORD window_style(HWND h) {
  Window* w = window_of(h);
  return w ? w->style : 0;
}
std::string window_text(HWND h) {
  Window* w = window_of(h);
  return w ? w->title : std::string();
}
std::string window_class_name(HWND h) {
  Window* w = window_of(h);
  return (w && w->cls) ? w->cls->name : std::string();
}
bool window_is_active_top(HWND h) { return h != 0 && us().active == h; }
HWND active_window() { return us().active; }

void bring_forward(HWND h) {
  Window* w = window_of(h);
  if (!w || !w->visible || is_child(w)) return;
  activate(h);
  // The WM_ACTIVATE handler may have destroyed the window. A disabled window still comes to the
  // front but does not get the focus.
  if (window_of(h) && window_input_enabled(h)) SetFocus(h);
}

std::vector<HWND> top_level_windows() { return us().top; }

HWND top_level_of(HWND h) {
  Window* w = window_of(h);
  while (w && is_child(w)) {
    Window* p = window_of(w->parent);
    // With a dead parent the walk stops at the last live window and returns that one.
    if (!p) break;
    w = p;
  }
  return w ? w->handle : 0;
}

// Works out what may be drawn of a window right now: its rectangle cut by the client area of each
// ancestor and by the screen, less whatever lies above it. The result is in screen coordinates and
// is empty when the window or an ancestor is hidden.
Region visible_region(Window* w, bool client_only) {
  if (!w || !really_visible(w)) return {};
  Rect r = client_only ? w->client : w->rect;
  for (Window* p = is_child(w) ? window_of(w->parent) : nullptr; p;
       p = is_child(p) ? window_of(p->parent) : nullptr)
    r = r.intersect(p->client);
  r = r.intersect(screen().bounds());
  Region rg(r);
  if (rg.empty()) return rg;
  HWND top = top_level_of(w->handle);
  for (HWND h : us().top) {
    // The list runs from the top down, so the windows before our own top-level window are exactly
    // those that can cover it.
    if (h == top) break;
    Window* t = window_of(h);
    if (t && t->visible) rg.subtract(t->rect);
  }
  if (w->style & WS_CLIPCHILDREN)
    for (HWND c : w->children)
      if (Window* cw = window_of(c); cw && cw->visible) rg.subtract(cw->rect);
  if ((w->style & WS_CLIPSIBLINGS) && is_child(w)) {
    if (Window* p = window_of(w->parent))
      for (HWND s : p->children) {
        // Siblings earlier in the list lie above this one, and those after it take nothing away.
        if (s == w->handle) break;
        if (Window* sw = window_of(s); sw && sw->visible) rg.subtract(sw->rect);
      }
  }
  return rg;
}

bool window_input_enabled(HWND h) {
  for (Window* w = window_of(h); w; w = is_child(w) ? window_of(w->parent) : nullptr)
    if (!w->enabled) return false;
  // A dead handle skips the loop altogether and must count as not enabled.
  return window_of(h) != nullptr;
}

HWND window_from_point(int x, int y) {
  for (HWND h : us().top) {
    Window* t = window_of(h);
    if (!t || !t->visible || !t->rect.contains(x, y)) continue;
    // Descend into the topmost visible child under the point.
    Window* w = t;
    for (;;) {
      Window* next = nullptr;
      // Children are looked for only under the client area; a point on the frame belongs to the
      // window itself.
      if (w->client.contains(x, y))
        for (HWND c : w->children) {
          Window* cw = window_of(c);
          if (!cw || !cw->visible || !cw->rect.contains(x, y)) continue;
          // A child that calls itself transparent (a group box) lets the
          // mouse through to what lies beneath it.
          if (SendMessage(c, WM_NCHITTEST, 0, MAKELPARAM(WORD(short(x)), WORD(short(y)))) ==
              HTTRANSPARENT)
            continue;
          next = cw;
          break;
        }
      if (!next) break;
      w = next;
    }
    return w->handle;
  }
  return 0;
}

HWND find_paint_window() {
  // Parents before their children, so that children paint over them.
  std::vector<HWND> stack;
  const auto& top = us().top;
  // Walks the z-order from the bottom up, so lower windows are painted before those above them.
  for (auto it = top.rbegin(); it != top.rend(); ++it) {
    stack.clear();
    stack.push_back(*it);
    while (!stack.empty()) {
      HWND h = stack.back();
      stack.pop_back();
      Window* w = window_of(h);
      if (!w || !w->visible) continue;
      if (!w->update.empty() || w->nc_pending) return h;
      // Siblings paint from the top of the z-order down: the first-made child
      // paints first and the ones made after it paint over where they overlap.
      for (auto c = w->children.rbegin(); c != w->children.rend(); ++c) stack.push_back(*c);
    }
  }
  return 0;
}

void check_hover(HWND shown) {
  UserState& s = us();
  // The cursor position comes from the host, which may be asked only while the platform runs.
  if (!platform_running()) return;
  int x = host().cursor_x(), y = host().cursor_y();
  HWND h = window_from_point(x, y);
  if (h == s.hover) return;
  // Recorded even when no message follows, so that the same window is not reported as new by a
  // later call.
  s.hover = h;
  // A window that is shown under the cursor hears of it by a mouse move;
  // a window uncovered by another's going does not.
  if (!shown || top_level_of(h) != top_level_of(shown)) return;
  Window* w = window_of(h);
  // While a window holds the capture, mouse input belongs to it, so no move is made up for the
  // window under the cursor.
  if (!w || !window_input_enabled(h) || s.capture) return;
  MSG m{};
  m.hwnd = h;
  m.message = WM_MOUSEMOVE;
  m.wParam = 0;
  // Client coordinates in lParam, screen coordinates in pt: a cursor at x = 130 over a client area
  // starting at 100 gives 30 and 130.
  m.lParam = MAKELPARAM(x - w->client.left, y - w->client.top);
  m.time = DWORD(now_ms());
  m.pt = POINT{short(x), short(y)};
  post_input(m);
}

void follow_screen_size(const Rect& old_screen) {
  for (HWND h : us().top) {
    Window* w = window_of(h);
    if (!w) continue;
    // A window that exactly filled the old screen is taken as a full-screen one and follows the
    // new size. Others keep their rectangle and are just repainted.
    if (w->rect == old_screen)
      MoveWindow(h, 0, 0, screen().width, screen().height, TRUE);
    // MoveWindow() sends WM_SIZE, whose handler may have destroyed the window.
    if ((w = window_of(h)) != nullptr && w->visible) {
      w->nc_pending = true;
      invalidate_window_region(w, Region(w->rect), true);
    }
  }
}

// Clears the state without WM_KILLFOCUS or other messages, as the window has already had its
// WM_NCDESTROY.
void forget_window_input(HWND h) {
  UserState& s = us();
  if (s.focus == h) s.focus = 0;
  if (s.capture == h) s.capture = 0;
  if (s.hover == h) s.hover = 0;
}

}  // namespace zorb

using namespace zorb;

// ---------------------------------------------------------------------------
// Classes

BOOL RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc)
    return FALSE;
  // Names are compared without regard to case, so "Edit" is refused once "EDIT" is registered.
  if (find_class(wc->lpszClassName)) return FALSE;
  auto c = std::make_unique<WindowClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->instance = wc->hInstance;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  // A class registered without an instance counts as one of the system's own.
  c->system = wc->hInstance == 0;
  us().classes.push_back(std::move(c));
  return TRUE;
}

// ---------------------------------------------------------------------------
// Windows

HWND CreateWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int x, int y,
                  int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                  void* lpParam) {
  WindowClass* cls = find_class(lpClassName);
  Window* parent = window_of(hWndParent);
  bool child = (dwStyle & WS_CHILD) != 0;
  if (!cls || (child && !parent)) return 0;

  // Just the low 16 bits are compared, as these are 16-bit values held in wider ints. A default x
  // sets y to 0 as well, whatever was passed.
  if (short(x) == CW_USEDEFAULT) x = 0, y = 0;
  // A default width replaces the height too: a 640 by 480 screen gives 480 by 360.
  if (short(nWidth) == CW_USEDEFAULT) {
    nWidth = screen().width * 3 / 4;
    nHeight = screen().height * 3 / 4;
  }
  auto wp = std::make_unique<Window>();
  Window* w = wp.get();
  w->cls = cls;
  w->title = lpWindowName ? lpWindowName : "";
  // The window starts hidden even when WS_VISIBLE is asked for. ShowWindow() sets the bit at the
  // end, so WM_CREATE is handled before anything appears.
  w->style = dwStyle & ~WS_VISIBLE;
  int ox = 0, oy = 0;
  if (child) ox = parent->client.left, oy = parent->client.top;
  w->rect = Rect::xywh(ox + x, oy + y, std::max(nWidth, 0), std::max(nHeight, 0));
  w->client = client_rect_for(dwStyle, w->rect);
  w->instance = hInstance;
  if (child) {
    w->parent = hWndParent;
    // For a child, the menu argument carries its control ID.
    w->id = hMenu;
  } else {
    // An owner must be a top-level window, so a child passed as parent stands for the top-level
    // window that contains it.
    w->owner = parent ? top_level_of(hWndParent) : 0;
  }
  // The handle table now owns the window; `w` still points at the same object until the handle is
  // removed.
  HWND h = handles().add(std::move(wp));
  if (!h) return 0;

  if (child)
    parent->children.push_back(h);  // later children lie below earlier ones
  else
    us().top.insert(us().top.begin(), h);

  if (trace_enabled()) {
    TraceRecord t("CreateWindow");
    t.str("class", cls->name.c_str());
    if (lpWindowName)
      t.str("title", lpWindowName);
    else
      t.null("title");
    t.num("hwnd", h)
        .array4("rect", w->rect.left, w->rect.top, w->rect.width(), w->rect.height())
        .array4("client", w->client.left, w->client.top, w->client.width(),
                w->client.height())
        .emit();
  }

  CREATESTRUCT cs{};
  cs.lpCreateParams = lpParam;
  cs.hInstance = hInstance;
  cs.hMenu = hMenu;
  cs.hwndParent = hWndParent;
  cs.cx = short(nWidth);
  cs.cy = short(nHeight);
  cs.x = short(x);
  cs.y = short(y);
  cs.style = LONG(dwStyle);
  cs.lpszName = lpWindowName;
  cs.lpszClass = lpClassName;
  (void)cs;  // a 32-bit LPARAM cannot carry a pointer here; WM_CREATE gets 0
  // A result of -1 refuses the creation. By now the window is in the z-order or its parent's list,
  // so it takes the full DestroyWindow() to undo it.
  if (SendMessage(h, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(h);
    return 0;
  }
  // The handler may have destroyed the window without returning -1.
  w = window_of(h);
  if (!w) return 0;
  // A child is shown without activation, and a top-level window is shown and activated.
  if (dwStyle & WS_VISIBLE) ShowWindow(h, child ? SW_SHOWNA : SW_SHOWNORMAL);
  return h;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  Window* w = window_of(hWnd);
  if (!w) return FALSE;
  // The result tells whether the window was visible before the call, not whether the call
  // succeeded.
  BOOL was = w->visible ? TRUE : FALSE;
  if (trace_enabled()) TraceRecord("ShowWindow").num("hwnd", hWnd).num("cmd", nCmdShow).emit();
  if (nCmdShow == SW_HIDE) {
    if (w->visible) {
      SendMessage(hWnd, WM_SHOWWINDOW, FALSE, 0);
      if ((w = window_of(hWnd)) == nullptr) return was;
      hide(w);
      if (!is_child(w)) activate_next(hWnd);
      // Reached when activate_next() has not moved the focus, as for a child or when no other
      // window could take it. The focus is dropped without WM_KILLFOCUS.
      if (us().focus == hWnd) us().focus = 0;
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
  }
  bool no_activate = nCmdShow == SW_SHOWNOACTIVATE || nCmdShow == SW_SHOWNA ||
                     nCmdShow == SW_SHOWMINNOACTIVE;
  if (!is_child(w) && !no_activate) {
    activate(hWnd);
    if (window_of(hWnd) && window_input_enabled(hWnd)) SetFocus(hWnd);
  }
  // Passing the handle lets a window that appears under a resting cursor get a mouse move, without
  // waiting for the user to move the mouse.
  check_hover(hWnd);
  return was;
}

BOOL DestroyWindow(HWND hWnd) {
  Window* w = window_of(hWnd);
  if (!w || w->destroying) return FALSE;
  if (trace_enabled()) TraceRecord("DestroyWindow").num("hwnd", hWnd).emit();

  // Owned windows go first.
  if (!is_child(w)) {
    std::vector<HWND> owned;
    // Gathered first and destroyed afterwards, because destroying a window removes it from the
    // list being walked.
    for (HWND h : us().top)
      if (Window* t = window_of(h); t && t->owner == hWnd) owned.push_back(h);
    for (HWND h : owned) DestroyWindow(h);
    w = window_of(hWnd);
    if (!w || w->destroying) return FALSE;
  }

  if (w->visible) {
    // Hidden before WM_DESTROY goes out, so the area is uncovered and another window activated
    // while this one can still be looked up for its owner.
    hide(w);
    if (!is_child(w)) activate_next(hWnd);
  }
  std::vector<HWND> order;
  destroy_tree(hWnd, order);
  // Children die before their parents.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    HWND h = *it;
    if (!window_of(h)) continue;
    SendMessage(h, WM_NCDESTROY, 0, 0);
    kill_window_timers(h);
    forget_window_input(h);
    if (us().active == h) us().active = 0;
    // Fetched again after WM_NCDESTROY; a handle that died in the meantime needs no unlinking.
    Window* d = window_of(h);
    if (!d) continue;
    if (is_child(d)) {
      if (Window* p = window_of(d->parent)) std::erase(p->children, h);
    } else {
      std::erase(us().top, h);
    }
    // Removed last, after the timers, the input state and the parent's list or z-order have let go
    // of the handle.
    handles().remove(h);
  }
  if (!window_of(us().active)) activate_next(hWnd);
  check_hover(0);
  return TRUE;
}

BOOL IsWindow(HWND hWnd) { return window_of(hWnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hWnd) {
  Window* w = window_of(hWnd);
  return (w && really_visible(w)) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  Window* w = window_of(hWnd);
  if (!w) return FALSE;
  BOOL was_disabled = w->enabled ? FALSE : TRUE;
  bool en = bEnable != FALSE;
  // WM_ENABLE is sent just for a real change, so enabling a window twice sends one message.
  if (w->enabled != en) {
    w->enabled = en;
    if (en)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    // The focus also goes when it sits in a child of the disabled top-level window, so that keys
    // stop reaching its controls.
    if (!en && us().focus && (us().focus == hWnd || top_level_of(us().focus) == hWnd))
      SetFocus(0);
    if (!en && us().capture == hWnd) us().capture = 0;
    SendMessage(hWnd, WM_ENABLE, en ? 1 : 0, 0);
  }
  return was_disabled;
}

BOOL IsWindowEnabled(HWND hWnd) {
  Window* w = window_of(hWnd);
  return (w && w->enabled) ? TRUE : FALSE;
}

HWND GetParent(HWND hWnd) {
  Window* w = window_of(hWnd);
  if (!w) return 0;
  return is_child(w) ? w->parent : w->owner;
}

HWND SetFocus(HWND hWnd) {
  UserState& s = us();
  HWND old = s.focus;
  if (hWnd && !window_of(hWnd)) return old;
  if (old == hWnd) return old;
  // Stored before the messages, so that GetFocus() inside either handler already gives the new
  // window.
  s.focus = hWnd;
  if (window_of(old)) SendMessage(old, WM_KILLFOCUS, hWnd, 0);
  // A WM_KILLFOCUS handler may itself call SetFocus(). The focus is then elsewhere, and this
  // window must not be told that it has it.
  if (window_of(hWnd) && s.focus == hWnd) SendMessage(hWnd, WM_SETFOCUS, old, 0);
  return old;
}

HWND GetFocus(void) { return us().focus; }
HWND GetActiveWindow(void) { return us().active; }

HWND SetCapture(HWND hWnd) {
  HWND old = us().capture;
  // A dead handle releases the capture instead of leaving it with the old window.
  us().capture = window_of(hWnd) ? hWnd : 0;
  return old;
}
void ReleaseCapture(void) { us().capture = 0; }
HWND GetCapture(void) { return us().capture; }

WORD GetWindowWord(HWND hWnd, int nIndex) {
  Window* w = window_of(hWnd);
  if (!w) return 0;
  switch (nIndex) {
    case GWW_HINSTANCE: return w->instance;
    case GWW_HWNDPARENT: return is_child(w) ? w->parent : w->owner;
    case GWW_ID: return w->id;
    default: return 0;
  }
}

LONG GetWindowLong(HWND hWnd, int nIndex) {
  Window* w = window_of(hWnd);
  if (!w) return 0;
  if (nIndex == GWL_STYLE) return LONG(w->style);
  return 0;
}

// RECT fields are 16 bits wide, so coordinates beyond -32768 to 32767 wrap.
static void to_RECT(const Rect& r, LPRECT out) {
  out->left = short(r.left);
  out->top = short(r.top);
  out->right = short(r.right);
  out->bottom = short(r.bottom);
}

void GetClientRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return;
  Window* w = window_of(hWnd);
  to_RECT(w ? Rect{0, 0, w->client.width(), w->client.height()} : Rect{}, lpRect);
}

void GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return;
  Window* w = window_of(hWnd);
  to_RECT(w ? w->rect : Rect{}, lpRect);
}

void SetWindowText(HWND hWnd, LPCSTR lpString) {
  Window* w = window_of(hWnd);
  if (!w) return;
  w->title = lpString ? lpString : "";
  w->nc_pending = true;
  // The title is already stored, and the message carries no pointer to it; a control that wants
  // the new text reads it from the window.
  SendMessage(hWnd, WM_SETTEXT, 0, 0);
  if ((w = window_of(hWnd)) != nullptr) invalidate_window_region(w, Region(w->client), true);
}

int GetWindowText(HWND hWnd, LPSTR lpString, int nMaxCount) {
  Window* w = window_of(hWnd);
  if (!w || !lpString || nMaxCount <= 0) return 0;
  // nMaxCount includes the final zero: "Hello" with a count of 4 copies "Hel" and returns 3.
  int n = int(std::min<size_t>(w->title.size(), size_t(nMaxCount - 1)));
  std::memcpy(lpString, w->title.data(), size_t(n));
  lpString[n] = 0;
  return n;
}

int GetDlgCtrlID(HWND hWnd) {
  Window* w = window_of(hWnd);
  return w ? w->id : 0;
}

// Takes parent client coordinates for a child and screen coordinates otherwise. Descendants are
// shifted by the movement of the top-left corner, so they keep their place inside the window when
// just its size changes.
BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
  Window* w = window_of(hWnd);
  if (!w) return FALSE;
  int ox = 0, oy = 0;
  if (is_child(w))
    if (Window* p = window_of(w->parent)) ox = p->client.left, oy = p->client.top;
  Rect old = w->rect;
  Rect nr = Rect::xywh(ox + x, oy + y, std::max(nWidth, 0), std::max(nHeight, 0));
  int dx = nr.left - old.left, dy = nr.top - old.top;
  w->rect = nr;
  w->client = client_rect_for(w->style, nr);
  // The pending region describes the old place. With bRepaint the whole window is invalidated
  // below; without it the pending painting is dropped.
  w->update.clear();
  move_children(w, dx, dy);
  if (w->visible) {
    if (is_child(w)) {
      if (Window* p = window_of(w->parent)) invalidate_window_region(p, Region(old), true);
    } else {
      expose(old, hWnd);
    }
    if (bRepaint) {
      w->nc_pending = true;
      invalidate_window_region(w, Region(w->rect), true);
    }
  }
  // Sent for a pure move as well, with the client width in the low word and the height in the high
  // word.
  SendMessage(hWnd, WM_SIZE, 0, MAKELPARAM(w->client.width(), w->client.height()));
  check_hover(0);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Painting

void InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  Window* w = window_of(hWnd);
  if (trace_enabled()) {
    TraceRecord t("InvalidateRect");
    t.num("hwnd", hWnd);
    if (lpRect)
      t.array4("rect", lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    else
      t.null("rect");
    t.boolean("erase", bErase != FALSE).emit();
  }
  if (!w) return;
  // Client to screen: with the client area at (50,70), the rectangle (0,0)-(10,10) becomes
  // (50,70)-(60,80). A null rectangle means the whole client area.
  Rect r = lpRect ? Rect{lpRect->left, lpRect->top, lpRect->right, lpRect->bottom}.offset(
                        w->client.left, w->client.top)
                  : w->client;
  invalidate_window_region(w, Region(r.intersect(w->client)), bErase != FALSE);
}

void ValidateRect(HWND hWnd, const RECT* lpRect) {
  Window* w = window_of(hWnd);
  if (!w) return;
  if (!lpRect) {
    w->update.clear();
    // Validating everything cancels the erase too, whereas a partial rectangle leaves it pending
    // for what remains. A pending frame repaint is untouched in both cases.
    w->erase_pending = false;
    return;
  }
  w->update.subtract(
      Rect{lpRect->left, lpRect->top, lpRect->right, lpRect->bottom}.offset(w->client.left,
                                                                           w->client.top));
}

void UpdateWindow(HWND hWnd) {
  Window* w = window_of(hWnd);
  if (!w || !w->visible) return;
  // Sent directly, so the window is painted before this returns instead of when the message loop
  // finds it.
  if (!w->update.empty() || w->nc_pending) SendMessage(hWnd, WM_PAINT, 0, 0);
}

HDC BeginPaint(HWND hWnd, PAINTSTRUCT* ps) {
  Window* w = window_of(hWnd);
  if (!w || !ps) return 0;
  std::memset(ps, 0, sizeof *ps);
  if (w->nc_pending) {
    // Cleared before the message, so that a frame change requested by the handler is kept for the
    // next paint.
    w->nc_pending = false;
    SendMessage(hWnd, WM_NCPAINT, 0, 0);
    if ((w = window_of(hWnd)) == nullptr) return 0;
  }
  // Worked out after WM_NCPAINT, whose handler may have moved or invalidated the window.
  Region clip = visible_region(w, true);
  clip.intersect(w->update);
  // Emptied before WM_ERASEBKGND and the program's drawing, so that what they invalidate stays for
  // the next WM_PAINT. If it were not emptied, find_paint_window() would keep returning this
  // window.
  w->update.clear();
  bool erase = w->erase_pending;
  w->erase_pending = false;
  HDC hdc = gdi_create_dc(hWnd, w->client.left, w->client.top, clip, true);
  ps->hdc = hdc;
  Rect b = clip.bounds();
  // rcPaint is in client coordinates: a clip starting at 60 in a client area starting at 50 gives
  // 10.
  if (!b.empty()) b = b.offset(-w->client.left, -w->client.top);
  to_RECT(b, &ps->rcPaint);
  ps->fErase = FALSE;
  // fErase is TRUE when the window procedure did not erase, which leaves the background to the
  // program.
  if (erase) ps->fErase = SendMessage(hWnd, WM_ERASEBKGND, hdc, 0) ? FALSE : TRUE;
  return hdc;
}

void EndPaint(HWND hWnd, const PAINTSTRUCT* ps) {
  (void)hWnd;
  if (!ps) return;
  if (gdi_dc_is_paint(ps->hdc)) gdi_delete_dc(ps->hdc);
}

HDC GetDC(HWND hWnd) {
  if (hWnd == 0) return gdi_create_dc(0, 0, 0, Region(screen().bounds()));
  Window* w = window_of(hWnd);
  if (!w) return 0;
  return gdi_create_dc(hWnd, w->client.left, w->client.top, visible_region(w, true));
}

int ReleaseDC(HWND hWnd, HDC hDC) {
  // Refuses a DC from BeginPaint(), which EndPaint() must delete, and one that belongs to another
  // window.
  if (!gdi_dc_alive(hDC) || gdi_dc_is_paint(hDC) || gdi_dc_window(hDC) != hWnd) return 0;
  gdi_delete_dc(hDC);
  return 1;
}

namespace zorb {

HDC get_window_dc(HWND hWnd) {
  Window* w = window_of(hWnd);
  if (!w) return 0;
  return gdi_create_dc(hWnd, w->rect.left, w->rect.top, visible_region(w, false));
}

}  // namespace zorb

// ---------------------------------------------------------------------------
// Default handling

// Moves a top-level window with the mouse while the left button is held down
// on its caption; the window follows the pointer and stays where it is let go.
static void drag_by_caption(HWND hWnd, int start_x, int start_y) {
  Window* w = window_of(hWnd);
  if (!w || (w->style & WS_CHILD)) return;
  // Positions are worked out from the place at the press, not from the last step, so clamping or
  // skipped moves add up to no drift: left 100, pressed at 120, pointer now at 150 gives 130.
  const int left = w->rect.left, top = w->rect.top;
  const int width = w->rect.width(), height = w->rect.height();
  SetCapture(hWnd);
  MSG msg;
  while (GetCapture() == hWnd && IsWindow(hWnd)) {
    if (!GetMessage(&msg, 0, 0, 0)) {
      // The quit message was taken from the queue here, so it is posted again for the program's
      // own loop to see.
      PostQuitMessage(int(msg.wParam));
      break;
    }
    if (msg.hwnd == hWnd && (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP)) {
      // Keep the caption on the screen, so that the window can be caught again.
      int x = std::clamp(left + msg.pt.x - start_x, kCaption - width, screen().width - kCaption);
      int y = std::clamp(top + msg.pt.y - start_y, 0, screen().height - kCaption);
      if (x != window_screen_rect(hWnd).left || y != window_screen_rect(hWnd).top)
        MoveWindow(hWnd, x, y, width, height, TRUE);
      if (msg.message == WM_LBUTTONUP) break;
      continue;
    }
    TranslateMessage(&msg);
    // Other messages keep flowing, so painting and timers go on during the drag. A handler that
    // takes the capture or destroys the window ends the loop.
    DispatchMessage(&msg);
  }
  if (GetCapture() == hWnd) ReleaseCapture();
}

static HBRUSH class_brush(Window* w) {
  HBRUSH b = w->cls ? w->cls->background : 0;
  return b;
}

LRESULT DefWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = window_of(hWnd);
  if (!w) return 0;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_ERASEBKGND: {
      HBRUSH b = class_brush(w);
      // Returning 0 reports that nothing was erased, and BeginPaint() passes that on in fErase.
      if (!b) return 0;
      RECT r;
      GetClientRect(hWnd, &r);
      FillRect(HDC(wParam), &r, b);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Even with nothing to draw, this pair paints the frame, erases the background and empties
      // the update region.
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_NCPAINT:
      paint_nonclient(hWnd);
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam is set while Alt is held. The close command goes to the top-level window,
      // so it works with the focus in a control.
      if (wParam == VK_F4 && (lParam & (1L << 29))) {
        SendMessage(top_level_of(hWnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are not part of its code: 0xF063 is still SC_CLOSE,
      // 0xF060. WM_CLOSE leaves the window procedure free to refuse.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(hWnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_NCHITTEST:
      // The casts to short keep points left of or above the screen negative: 0xFFF6 is -10, not
      // 65526.
      switch (nonclient_hit(hWnd, short(LOWORD(lParam)), short(HIWORD(lParam)))) {
        case NcHit::Client: return HTCLIENT;
        case NcHit::Caption: return HTCAPTION;
        case NcHit::SysMenu: return HTSYSMENU;
        case NcHit::Frame: return HTBORDER;
        case NcHit::Nowhere: return HTNOWHERE;
      }
      return HTNOWHERE;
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
      (void)lParam;
      return 0;
  }
}
