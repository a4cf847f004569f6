// The window tree: creating and destroying windows, their parents, owners
// and children, the z-order of the top-level windows, and what a window
// carries (its words, style and text).
#include <algorithm>
#include <cstring>

#include "ui_internal.h"
#include "user_core.h"
#include "zorb/run_state.h"
#include "zorb/trace.h"

namespace zorb {

namespace {

// A null title is recorded as null, which keeps it apart from an empty one. The class is read
// without a test, so w->cls must be set before the call.
void trace_create(const Window* w, HWND h, LPCSTR title) {
  if (!trace_enabled()) return;
  TraceRecord t("CreateWindow");
  t.str("class", w->cls->name.c_str());
  if (title)
    t.str("title", title);
  else
    t.null("title");
  t.num("hwnd", h)
      .array4("rect", w->rect.left, w->rect.top, w->rect.width(), w->rect.height())
      .array4("client", w->client.left, w->client.top, w->client.width(), w->client.height())
      .emit();
}

// The record goes out once the window exists and before WM_CREATE, so that
// what the window does while it is created follows it in the trace.
HWND make_window(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                 int height, HWND parent_h, HMENU menu, HINSTANCE instance, bool traced) {
  WindowClass* cls = find_window_class(class_name);
  Window* parent = window_of(parent_h);
  const bool child = (style & WS_CHILD) != 0;
  // Refused before anything is allocated. A parent handle that finds no window is fatal only with
  // WS_CHILD; another window is then made without an owner.
  if (!cls || (child && !parent)) return 0;

  // The casts keep the low 16 bits, so 32768 and -32768 compare alike. A default x discards y as
  // well, and a default width discards height: on a 640 x 480 screen the size becomes 480 x 360.
  if (short(x) == CW_USEDEFAULT) x = 0, y = 0;
  if (short(width) == CW_USEDEFAULT) {
    width = screen().width * 3 / 4;
    height = screen().height * 3 / 4;
  }
  auto wp = std::make_unique<Window>();
  Window* w = wp.get();
  w->cls = cls;
  w->title = title ? title : "";
  // WS_VISIBLE is held back until WM_CREATE has been answered; show_window at the end then brings
  // the window up. The client rectangle is still worked out from the style as passed.
  w->style = style & ~WS_VISIBLE;
  int ox = 0, oy = 0;
  if (child) ox = parent->client.left, oy = parent->client.top;
  // Rectangles are kept in screen coordinates. A child's position counts from its parent's client
  // corner: x 10, y 20 under a client area at 100, 120 gives 110, 140. Negative sizes become 0.
  w->rect = Rect::xywh(ox + x, oy + y, std::max(width, 0), std::max(height, 0));
  w->client = client_rect_for(style, w->rect);
  w->instance = instance;
  if (child) {
    w->parent = parent_h;
    w->id = menu;
  } else {
    // An owner is a top-level window: when a child is passed as the parent, the window at the head
    // of its chain is taken.
    w->owner = parent ? top_level_of(parent_h) : 0;
  }
  // The handle table owns the window from here on. The plain pointer w holds only while the window
  // lives, so after WM_CREATE the code goes by the handle.
  const HWND h = handles().add(std::move(wp));
  if (!h) return 0;

  if (child)
    parent->children.push_back(h);  // later children lie below earlier ones
  else
    z_order().insert(z_order().begin(), h);

  if (traced) trace_create(w, h, title);

  // A 32-bit LPARAM cannot carry a CREATESTRUCT pointer here; WM_CREATE gets 0.
  if (SendMessage(h, WM_CREATE, 0, 0) == -1) {
    destroy_window(h);
    return 0;
  }
  // The handler may have destroyed its own window and still returned something other than -1.
  if (!window_of(h)) return 0;
  if (style & WS_VISIBLE) show_window(h, child ? SW_SHOWNA : SW_SHOWNORMAL);
  return h;
}

// Sends WM_DESTROY from the top down and notes the order for destroy_window, which walks it
// backwards: a parent P with children A and B gives P, A, B, and removal runs B, A, P. The
// destroying mark is set before the message, so a handler that calls destroy_window on the same
// window gets FALSE.
void destroy_tree(HWND h, std::vector<HWND>& order) {
  Window* w = window_of(h);
  if (!w) return;
  w->destroying = true;
  order.push_back(h);
  SendMessage(h, WM_DESTROY, 0, 0);
  w = window_of(h);
  if (!w) return;
  // A copy, because handlers run inside the loop may change the parent's list of children.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) destroy_tree(c, order);
}

}  // namespace

Window* window_of(HWND h) { return handles().get<Window>(h); }

// A child counts as visible only if each window up to its top-level one is visible too. A null
// pointer yields true, so callers check the handle first.
bool really_visible(const Window* w) {
  while (w) {
    if (!w->visible) return false;
    w = is_child(w) ? window_of(w->parent) : nullptr;
  }
  return true;
}

// Climbs parents, not owners, so an owned top-level window is its own answer. An unknown handle
// gives 0.
HWND top_level_of(HWND h) {
  Window* w = window_of(h);
  while (w && is_child(w)) {
    Window* p = window_of(w->parent);
    if (!p) break;
    w = p;
  }
  return w ? w->handle : 0;
}

// The one shared list, handed out by reference: make_window puts new windows at the front and
// destroy_window erases them.
std::vector<HWND>& z_order() {
  static std::vector<HWND> top;  // topmost first
  return top;
}

// Returns a copy, which stays valid to walk while windows come and go.
std::vector<HWND> top_level_windows() { return z_order(); }

void window_tree_reset() { z_order().clear(); }

// One disabled ancestor is enough to block input to a child. The last line matters for an unknown
// handle, where the loop never runs.
bool window_input_enabled(HWND h) {
  for (Window* w = window_of(h); w; w = is_child(w) ? window_of(w->parent) : nullptr)
    if (!w->enabled) return false;
  return window_of(h) != nullptr;
}

HWND window_from_point_in(HWND top, int x, int y) {
  Window* t = window_of(top);
  if (!t || !t->visible || !t->rect.contains(x, y)) return 0;
  // Descend into the topmost visible child under the point.
  Window* w = t;
  for (;;) {
    Window* next = nullptr;
    // Children are looked at only when the point is in the client area; a point on the frame
    // belongs to the window itself.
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

HWND window_from_point(int x, int y) {
  for (HWND h : z_order())
    if (HWND w = window_from_point_in(h, x, y)) return w;
  return 0;
}

HWND create_window(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                   int height, HWND parent, HMENU menu, HINSTANCE instance) {
  return make_window(class_name, title, style, x, y, width, height, parent, menu, instance,
                     false);
}

// Destroys in stages: owned windows, hiding, WM_DESTROY down the tree, then WM_NCDESTROY and
// removal from the leaves up. Handles are looked up again after messages, since a handler can
// change the tree.
BOOL destroy_window(HWND hWnd) {
  Window* w = window_of(hWnd);
  if (!w || w->destroying) return FALSE;

  // Owned windows go first.
  if (!is_child(w)) {
    // Gathered first, because each destroy_window call erases from the z-order being walked.
    std::vector<HWND> owned;
    for (HWND h : z_order())
      if (Window* t = window_of(h); t && t->owner == hWnd) owned.push_back(h);
    for (HWND h : owned) destroy_window(h);
    w = window_of(hWnd);
    if (!w || w->destroying) return FALSE;
  }

  if (w->visible) {
    unmap_window(w);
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
    forget_focus(h);
    forget_hover(h);
    Window* d = window_of(h);
    if (!d) continue;
    if (!is_child(d)) native_destroyed(h);
    if (is_child(d)) {
      if (Window* p = window_of(d->parent)) std::erase(p->children, h);
    } else {
      std::erase(z_order(), h);
    }
    handles().remove(h);
  }
  // The active window may have been among those just removed; its handle then finds nothing and
  // another window must take over.
  if (!window_of(active_window())) activate_next(hWnd);
  check_hover(0);
  return TRUE;
}

// What a window is, for the platform's own tests and tools.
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

}  // namespace zorb

using namespace zorb;

HWND CreateWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int x, int y,
                  int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                  void* lpParam) {
  (void)lpParam;  // see make_window: WM_CREATE carries no creation data
  return make_window(lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent, hMenu,
                     hInstance, true);
}

BOOL DestroyWindow(HWND hWnd) {
  Window* w = window_of(hWnd);
  // Tested here as well as in destroy_window, so that a refused call leaves no trace record.
  if (!w || w->destroying) return FALSE;
  if (trace_enabled()) TraceRecord("DestroyWindow").num("hwnd", hWnd).emit();
  return destroy_window(hWnd);
}

BOOL IsWindow(HWND hWnd) { return window_of(hWnd) ? TRUE : FALSE; }

// Returns whether the window was disabled before the call. WM_ENABLE goes out only on a real
// change, after the style bit, focus and capture have been brought into line.
BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  Window* w = window_of(hWnd);
  if (!w) return FALSE;
  const BOOL was_disabled = w->enabled ? FALSE : TRUE;
  const bool en = bEnable != FALSE;
  if (w->enabled != en) {
    w->enabled = en;
    if (en)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    if (!en) {
      const HWND f = GetFocus();
      if (f && (f == hWnd || top_level_of(f) == hWnd)) SetFocus(0);
      if (GetCapture() == hWnd) ReleaseCapture();
    }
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

// WM_SETTEXT carries no text here; the new title is already in the window when the message
// arrives. The handler may destroy the window, hence the second lookup before repainting.
void SetWindowText(HWND hWnd, LPCSTR lpString) {
  Window* w = window_of(hWnd);
  if (!w) return;
  w->title = lpString ? lpString : "";
  w->nc_pending = true;
  if (!is_child(w)) native_retitled(hWnd);
  SendMessage(hWnd, WM_SETTEXT, 0, 0);
  if ((w = window_of(hWnd)) != nullptr) invalidate_window_region(w, Region(w->client), true);
}

int GetDlgCtrlID(HWND hWnd) {
  Window* w = window_of(hWnd);
  return w ? w->id : 0;
}
