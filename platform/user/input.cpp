// Input delivery: the host's key, mouse and close events become messages
// for the window they belong to. Keys go to the focus (or the active
// window), the mouse to the capture or the window under the pointer, as
// client or non-client messages by the window's own hit test.
#include <cstdlib>

#include "user_core.h"
#include "zorb/run_state.h"

namespace zorb {

namespace {

constexpr uint64_t kDoubleClickMs = 500;
constexpr int kDoubleClickDist = 4;

struct InputState {
  bool have_pos = false;
  int mouse_x = 0, mouse_y = 0;
  bool shift = false, ctrl = false, alt = false;
  bool lbutton = false, rbutton = false, mbutton = false;
  HWND hover = 0;  // the window under the pointer, as last noted
  unsigned in_window = 0;  // the native window of the mouse event being delivered
  // Double-click detection.
  HWND last_click_hwnd = 0;
  UINT last_click_msg = 0;
  uint64_t last_click_time = 0;
  int last_click_x = 0, last_click_y = 0;
};

InputState& input_state() {
  static InputState s;
  return s;
}

WPARAM mouse_key_state() {
  const InputState& q = input_state();
  WPARAM k = 0;
  if (q.lbutton) k |= MK_LBUTTON;
  if (q.rbutton) k |= MK_RBUTTON;
  if (q.mbutton) k |= MK_MBUTTON;
  if (q.shift) k |= MK_SHIFT;
  if (q.ctrl) k |= MK_CONTROL;
  return k;
}

HWND keyboard_target() {
  const HWND f = GetFocus();
  if (f && window_input_enabled(f)) return f;
  const HWND a = active_window();
  if (a && window_input_enabled(a)) return a;
  return 0;
}

HWND mouse_target(int x, int y) {
  const HWND cap = GetCapture();
  if (cap && window_of(cap)) return cap;
  // A native window's mouse is its own, whatever lies over it on the screen.
  const unsigned in = input_state().in_window;
  const HWND h = in && native_mode() ? window_from_point_in(HWND(in), x, y) : window_from_point(x, y);
  if (!h || !window_input_enabled(h)) return 0;
  return h;
}

// Where on its window a point falls, as the window itself says; everything
// is client area to the window that holds the capture.
LRESULT hit_test(HWND h, int x, int y) {
  if (GetCapture()) return HTCLIENT;
  return SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(WORD(short(x)), WORD(short(y))));
}

LPARAM screen_point(int x, int y) { return MAKELPARAM(WORD(short(x)), WORD(short(y))); }

LPARAM client_point(HWND h, int x, int y) {
  Window* w = window_of(h);
  if (!w) return 0;
  return MAKELPARAM(WORD(short(x - w->client.left)), WORD(short(y - w->client.top)));
}

// A mouse message at a screen point, as client or non-client message by the
// hit-test code.
void post_mouse(HWND t, UINT client_msg, LRESULT hit, int x, int y) {
  if (hit == HTCLIENT)
    post_input(make_msg(t, client_msg, mouse_key_state(), client_point(t, x, y)));
  else
    post_input(make_msg(t, client_msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE, WPARAM(hit),
                        screen_point(x, y)));
}

int char_for_key(int vk, bool shift) {
  if (vk >= 'A' && vk <= 'Z') return shift ? vk : vk - 'A' + 'a';
  if (vk >= '0' && vk <= '9') {
    static const char shifted[] = ")!@#$%^&*(";
    return shift ? shifted[vk - '0'] : vk;
  }
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_ESCAPE: return 27;
    case VK_BACK: return 8;
    case VK_TAB: return '\t';
    default: return 0;
  }
}

void deliver_key(const InputEvent& ev) {
  InputState& q = input_state();
  const bool down = ev.kind == InputEvent::Kind::KeyDown;
  if (ev.vk == VK_SHIFT) q.shift = down;
  if (ev.vk == VK_CONTROL) q.ctrl = down;
  const bool alt_before = q.alt;
  if (ev.vk == VK_MENU) q.alt = down;
  const HWND t = keyboard_target();
  if (!t) return;
  const bool alt = ev.vk == VK_MENU ? (down || alt_before) : q.alt;
  const bool sys = (alt && !q.ctrl) || ev.vk == VK_F10;
  // The character the key makes is fixed now, with the shift state of this
  // moment, and carried where a keyboard would put its scan code.
  int ch = char_for_key(ev.vk, q.shift);
  if (q.ctrl && ch >= 'a' && ch <= 'z') ch = ch - 'a' + 1;
  LPARAM lp = 1 | (LPARAM(ch & 0xFF) << 16);
  if (alt) lp |= 1L << 29;
  if (!down) lp |= (1L << 30) | LPARAM(1u << 31);
  const UINT m = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  post_input(make_msg(t, m, WPARAM(ev.vk), lp));
}

void deliver_move(int x, int y) {
  InputState& q = input_state();
  if (q.have_pos && x == q.mouse_x && y == q.mouse_y) return;
  q.have_pos = true;
  q.mouse_x = x;
  q.mouse_y = y;
  const HWND t = mouse_target(x, y);
  if (!t) return;
  post_mouse(t, WM_MOUSEMOVE, hit_test(t, x, y), x, y);
}

// Turns a press into a double click when it is the second of two quick
// presses of the same button close together on the same window. The frame
// always knows double clicks; the client area only when its class asks.
UINT count_click(HWND t, UINT m, LRESULT hit, int x, int y) {
  InputState& q = input_state();
  Window* w = window_of(t);
  const uint64_t now = now_ms();
  const bool wants = hit != HTCLIENT || (w && w->cls && (w->cls->style & CS_DBLCLKS));
  const bool dbl = w && wants && q.last_click_hwnd == t && q.last_click_msg == m &&
                   now - q.last_click_time <= kDoubleClickMs &&
                   std::abs(x - q.last_click_x) <= kDoubleClickDist &&
                   std::abs(y - q.last_click_y) <= kDoubleClickDist;
  if (dbl) {
    q.last_click_hwnd = 0;
    return m + 2;  // WM_xBUTTONDOWN -> WM_xBUTTONDBLCLK
  }
  q.last_click_hwnd = t;
  q.last_click_msg = m;
  q.last_click_time = now;
  q.last_click_x = x;
  q.last_click_y = y;
  return m;
}

void deliver_button(const InputEvent& ev) {
  InputState& q = input_state();
  const bool down = ev.kind == InputEvent::Kind::ButtonDown;
  // The pointer gets to the press first.
  if (!q.have_pos || ev.x != q.mouse_x || ev.y != q.mouse_y) deliver_move(ev.x, ev.y);
  UINT m = 0;
  switch (ev.button) {
    case MouseButton::Left:
      q.lbutton = down;
      m = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      break;
    case MouseButton::Right:
      q.rbutton = down;
      m = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      break;
    case MouseButton::Middle:
      q.mbutton = down;
      m = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      break;
  }
  const HWND t = mouse_target(ev.x, ev.y);
  if (!t) return;
  const LRESULT hit = hit_test(t, ev.x, ev.y);
  if (down) {
    // A click brings its top-level window forward.
    const HWND top = top_level_of(t);
    if (top && top != active_window() && !GetCapture()) bring_forward(top);
    m = count_click(t, m, hit, ev.x, ev.y);
  }
  post_mouse(t, m, hit, ev.x, ev.y);
}

}  // namespace

void deliver(const InputEvent& ev) {
  input_state().in_window = ev.window;
  switch (ev.kind) {
    case InputEvent::Kind::Close:
      for (HWND h : top_level_windows()) PostMessage(h, WM_CLOSE, 0, 0);
      return;
    case InputEvent::Kind::KeyDown:
    case InputEvent::Kind::KeyUp:
      deliver_key(ev);
      return;
    case InputEvent::Kind::MouseMove:
      deliver_move(ev.x, ev.y);
      return;
    case InputEvent::Kind::ButtonDown:
    case InputEvent::Kind::ButtonUp:
      deliver_button(ev);
      return;
    case InputEvent::Kind::WindowMoved:
    case InputEvent::Kind::WindowFocus:
    case InputEvent::Kind::WindowClose:
      deliver_native(ev);
      return;
    case InputEvent::Kind::Exposed: {
      // The display shows nothing there any more: what lies beneath is
      // painted again, as on Windows.
      const Rect r = Rect::xywh(ev.x, ev.y, ev.width, ev.height).intersect(screen().bounds());
      note_drawn_on_server(r);
      expose(r, 0);
      return;
    }
  }
}

// Input is taken from the host one event at a time, and only when nothing
// else waits, so that what a message did (a capture, a window shown or
// destroyed) decides where the next event goes.
void pump_host_events() {
  int w = 0, h = 0;
  if (host().screen_resized(w, h) && w > 0 && h > 0) {
    const Rect old = screen().bounds();
    resize_screen(w, h);
    follow_screen_size(old);
  }
  InputEvent ev;
  while (queue_empty() && host().poll_event(ev)) deliver(ev);
}

POINT cursor_point() {
  const InputState& q = input_state();
  return POINT{short(q.mouse_x), short(q.mouse_y)};
}

bool key_down(int vk) {
  const InputState& q = input_state();
  switch (vk) {
    case VK_SHIFT: return q.shift;
    case VK_CONTROL: return q.ctrl;
    case VK_MENU: return q.alt;
    default: return false;
  }
}

void check_hover(HWND shown) {
  InputState& s = input_state();
  if (!platform_running()) return;
  const int x = host().cursor_x(), y = host().cursor_y();
  const HWND h = window_from_point(x, y);
  if (h == s.hover) return;
  s.hover = h;
  // A window that is shown under the cursor hears of it by a mouse move;
  // a window uncovered by another's going does not.
  if (!shown || top_level_of(h) != top_level_of(shown)) return;
  Window* w = window_of(h);
  if (!w || !window_input_enabled(h) || GetCapture()) return;
  MSG m = make_msg(h, WM_MOUSEMOVE, 0, MAKELPARAM(x - w->client.left, y - w->client.top));
  m.pt = POINT{short(x), short(y)};
  post_input(m);
}

void forget_hover(HWND h) {
  if (input_state().hover == h) input_state().hover = 0;
}

void input_reset() {
  InputState& q = input_state();
  q = InputState{};
  if (platform_running()) {
    // The pointer is where the host says it is; only a change is a move.
    q.have_pos = true;
    q.mouse_x = host().cursor_x();
    q.mouse_y = host().cursor_y();
  }
}

}  // namespace zorb
