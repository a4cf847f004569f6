// The message queue, timers and input. Messages come out in this order:
// posted and input messages first, then WM_PAINT for a window whose update
// region is not empty, then WM_TIMER for a timer that is due. When none of
// these waits, the queue presents the screen and sleeps in the host until the
// next input or the next timer deadline.
#include <algorithm>
#include <deque>
#include <optional>

#include "user_core.h"
#include "zorb/faults.h"
#include "zorb/platform.h"
#include "zorb/trace.h"

namespace zorb {

namespace {

constexpr size_t kMaxTimers = 32;  // as many as the system could give out
constexpr uint64_t kDoubleClickMs = 500;
constexpr int kDoubleClickDist = 4;

struct Timer {
  HWND hwnd;
  UINT id;
  UINT period;
  uint64_t due;
  TIMERPROC proc;
};

struct QueueState {
  std::deque<MSG> queue;  // posted and input messages
  bool quit = false;
  int quit_code = 0;
  std::vector<Timer> timers;
  // Input state.
  bool have_pos = false;
  int mouse_x = 0, mouse_y = 0;
  bool shift = false, ctrl = false, alt = false;
  bool lbutton = false, rbutton = false, mbutton = false;
  // Double-click detection.
  HWND last_click_hwnd = 0;
  UINT last_click_msg = 0;
  uint64_t last_click_time = 0;
  int last_click_x = 0, last_click_y = 0;
};

QueueState& qs() {
  static QueueState s;
  return s;
}

MSG make_msg(HWND h, UINT m, WPARAM w, LPARAM l) {
  MSG msg{};
  msg.hwnd = h;
  msg.message = m;
  msg.wParam = w;
  msg.lParam = l;
  msg.time = DWORD(now_ms());
  msg.pt = POINT{short(qs().mouse_x), short(qs().mouse_y)};
  return msg;
}

WPARAM mouse_key_state() {
  QueueState& q = qs();
  WPARAM k = 0;
  if (q.lbutton) k |= MK_LBUTTON;
  if (q.rbutton) k |= MK_RBUTTON;
  if (q.mbutton) k |= MK_MBUTTON;
  if (q.shift) k |= MK_SHIFT;
  if (q.ctrl) k |= MK_CONTROL;
  return k;
}

HWND keyboard_target() {
  HWND f = GetFocus();
  if (f && window_input_enabled(f)) return f;
  HWND a = active_window();
  if (a && window_input_enabled(a)) return a;
  return 0;
}

HWND mouse_target(int x, int y) {
  HWND cap = GetCapture();
  if (cap && window_of(cap)) return cap;
  HWND h = window_from_point(x, y);
  if (!h || !window_input_enabled(h)) return 0;
  return h;
}

// Where on its window a point falls, as the window itself says.
LRESULT hit_test(HWND h, int x, int y) {
  return SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(WORD(short(x)), WORD(short(y))));
}

LPARAM screen_point(int x, int y) { return MAKELPARAM(WORD(short(x)), WORD(short(y))); }

LPARAM client_point(HWND h, int x, int y) {
  Window* w = window_of(h);
  if (!w) return 0;
  return MAKELPARAM(WORD(short(x - w->client.left)), WORD(short(y - w->client.top)));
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

void deliver(const InputEvent& ev) {
  QueueState& q = qs();
  switch (ev.kind) {
    case InputEvent::Kind::Close: {
      for (HWND h : top_level_windows()) PostMessage(h, WM_CLOSE, 0, 0);
      return;
    }
    case InputEvent::Kind::KeyDown:
    case InputEvent::Kind::KeyUp: {
      bool down = ev.kind == InputEvent::Kind::KeyDown;
      if (ev.vk == VK_SHIFT) q.shift = down;
      if (ev.vk == VK_CONTROL) q.ctrl = down;
      bool alt_before = q.alt;
      if (ev.vk == VK_MENU) q.alt = down;
      HWND t = keyboard_target();
      if (!t) return;
      bool alt = ev.vk == VK_MENU ? (down || alt_before) : q.alt;
      bool sys = (alt && !q.ctrl) || ev.vk == VK_F10;
      // The character the key makes is fixed now, with the shift state of this
      // moment, and carried where a keyboard would put its scan code.
      int ch = char_for_key(ev.vk, q.shift);
      if (q.ctrl && ch >= 'a' && ch <= 'z') ch = ch - 'a' + 1;
      LPARAM lp = 1 | (LPARAM(ch & 0xFF) << 16);
      if (alt) lp |= 1L << 29;
      if (!down) lp |= (1L << 30) | LPARAM(1u << 31);
      UINT m = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
      post_input(make_msg(t, m, WPARAM(ev.vk), lp));
      return;
    }
    case InputEvent::Kind::MouseMove: {
      if (q.have_pos && ev.x == q.mouse_x && ev.y == q.mouse_y) return;
      q.have_pos = true;
      q.mouse_x = ev.x;
      q.mouse_y = ev.y;
      HWND t = mouse_target(ev.x, ev.y);
      if (!t) return;
      LRESULT hit = GetCapture() ? HTCLIENT : hit_test(t, ev.x, ev.y);
      if (hit == HTCLIENT)
        post_input(make_msg(t, WM_MOUSEMOVE, mouse_key_state(), client_point(t, ev.x, ev.y)));
      else
        post_input(make_msg(t, WM_NCMOUSEMOVE, WPARAM(hit), screen_point(ev.x, ev.y)));
      return;
    }
    case InputEvent::Kind::ButtonDown:
    case InputEvent::Kind::ButtonUp: {
      bool down = ev.kind == InputEvent::Kind::ButtonDown;
      if (!q.have_pos || ev.x != q.mouse_x || ev.y != q.mouse_y) {
        InputEvent mv;
        mv.kind = InputEvent::Kind::MouseMove;
        mv.x = ev.x;
        mv.y = ev.y;
        deliver(mv);
      }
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
      HWND t = mouse_target(ev.x, ev.y);
      if (!t) return;
      LRESULT hit = GetCapture() ? HTCLIENT : hit_test(t, ev.x, ev.y);
      if (down) {
        // A click brings its top-level window forward.
        HWND top = top_level_of(t);
        if (top && top != active_window() && !GetCapture()) bring_forward(top);
        Window* w = window_of(t);
        uint64_t now = now_ms();
        // The frame always knows double clicks; the client area only when its
        // class asks for them.
        bool wants = hit != HTCLIENT || (w && w->cls && (w->cls->style & CS_DBLCLKS));
        bool dbl = w && wants && q.last_click_hwnd == t &&
                   q.last_click_msg == m && now - q.last_click_time <= kDoubleClickMs &&
                   std::abs(ev.x - q.last_click_x) <= kDoubleClickDist &&
                   std::abs(ev.y - q.last_click_y) <= kDoubleClickDist;
        if (dbl) {
          q.last_click_hwnd = 0;
          m += 2;  // WM_xBUTTONDOWN -> WM_xBUTTONDBLCLK
        } else {
          q.last_click_hwnd = t;
          q.last_click_msg = m;
          q.last_click_time = now;
          q.last_click_x = ev.x;
          q.last_click_y = ev.y;
        }
      }
      if (hit == HTCLIENT)
        post_input(make_msg(t, m, mouse_key_state(), client_point(t, ev.x, ev.y)));
      else
        post_input(make_msg(t, m - WM_MOUSEMOVE + WM_NCMOUSEMOVE, WPARAM(hit),
                            screen_point(ev.x, ev.y)));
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
    Rect old = screen().bounds();
    resize_screen(w, h);
    follow_screen_size(old);
  }
  InputEvent ev;
  while (qs().queue.empty() && host().poll_event(ev)) deliver(ev);
}

bool matches(const MSG& m, HWND h, UINT lo, UINT hi) {
  if (h && m.hwnd != h) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

std::optional<uint64_t> next_deadline() {
  std::optional<uint64_t> d;
  for (const Timer& t : qs().timers)
    if (!d || t.due < *d) d = t.due;
  return d;
}

// Finds the next message without waiting; fills `out` and returns true.
bool next_message(MSG& out, HWND h, UINT lo, UINT hi, bool remove) {
  QueueState& q = qs();
  pump_host_events();
  for (auto it = q.queue.begin(); it != q.queue.end(); ++it) {
    if (!matches(*it, h, lo, hi)) continue;
    out = *it;
    if (remove) q.queue.erase(it);
    return true;
  }
  if (q.quit && (lo == 0 && hi == 0)) {
    out = make_msg(0, WM_QUIT, WPARAM(q.quit_code), 0);
    if (remove) q.quit = false;
    return true;
  }
  if (lo == 0 || (lo <= WM_PAINT && WM_PAINT <= hi)) {
    while (HWND p = find_paint_window()) {
      Window* w = window_of(p);
      if (w && w->update.empty()) {
        // Only the frame wants painting: that needs no WM_PAINT.
        w->nc_pending = false;
        SendMessage(p, WM_NCPAINT, 0, 0);
        continue;
      }
      if (h && p != h) break;
      out = make_msg(p, WM_PAINT, 0, 0);
      return true;
    }
  }
  if (lo == 0 || (lo <= WM_TIMER && WM_TIMER <= hi)) {
    uint64_t now = now_ms();
    Timer* best = nullptr;
    for (Timer& t : q.timers)
      if (t.due <= now && (!h || t.hwnd == h) && (!best || t.due < best->due)) best = &t;
    if (best) {
      out = make_msg(best->hwnd, WM_TIMER, WPARAM(best->id), 0);
      // However late the timer is, it yields one message and starts over.
      if (remove) best->due = now + best->period;
      return true;
    }
  }
  return false;
}

}  // namespace

void post_input(const MSG& m) { qs().queue.push_back(m); }

void kill_window_timers(HWND h) {
  std::erase_if(qs().timers, [h](const Timer& t) { return t.hwnd == h; });
}

void queue_reset() {
  qs() = QueueState{};
  if (platform_running()) {
    // The pointer is where the host says it is; only a change is a move.
    qs().have_pos = true;
    qs().mouse_x = host().cursor_x();
    qs().mouse_y = host().cursor_y();
  }
}

void modal_loop(const bool& done) {
  MSG msg;
  while (!done) {
    if (!GetMessage(&msg, 0, 0, 0)) {
      PostQuitMessage(int(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

}  // namespace zorb

using namespace zorb;

BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  MSG m;
  for (;;) {
    if (next_message(m, hWnd, wMsgFilterMin, wMsgFilterMax, true)) break;
    present_now();
    InputEvent ev;
    if (host().wait_event(ev, next_deadline())) deliver(ev);
  }
  if (lpMsg) *lpMsg = m;
  return m.message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                 UINT wRemoveMsg) {
  MSG m;
  if (!next_message(m, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0))
    return FALSE;
  if (lpMsg) *lpMsg = m;
  return TRUE;
}

BOOL TranslateMessage(const MSG* lpMsg) {
  if (!lpMsg) return FALSE;
  if (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN) return FALSE;
  int c = (lpMsg->lParam >> 16) & 0xFF;
  if (!c) return FALSE;
  UINT m = lpMsg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  MSG ch = *lpMsg;
  ch.message = m;
  ch.wParam = WPARAM(c);
  qs().queue.push_front(ch);
  return TRUE;
}

LONG DispatchMessage(const MSG* lpMsg) {
  if (!lpMsg || !lpMsg->hwnd) return 0;
  Window* w = window_of(lpMsg->hwnd);
  if (!w || !w->cls) return 0;
  if (lpMsg->message == WM_TIMER) {
    for (const Timer& t : qs().timers)
      if (t.hwnd == lpMsg->hwnd && t.id == lpMsg->wParam && t.proc) {
        t.proc(lpMsg->hwnd, WM_TIMER, t.id, lpMsg->time);
        return 0;
      }
  }
  return w->cls->proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = window_of(hWnd);
  if (!w || !w->cls) return 0;
  return w->cls->proc(hWnd, msg, wParam, lParam);
}

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd && !window_of(hWnd)) return FALSE;
  qs().queue.push_back(make_msg(hWnd, msg, wParam, lParam));
  return TRUE;
}

void PostQuitMessage(int nExitCode) {
  qs().quit = true;
  qs().quit_code = nExitCode;
}

UINT SetTimer(HWND hWnd, UINT nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  QueueState& q = qs();
  UINT result = 0;
  bool ok = (hWnd == 0 || window_of(hWnd)) && !faults::timer_refused();
  if (ok) {
    auto it = std::find_if(q.timers.begin(), q.timers.end(),
                           [&](const Timer& t) { return t.hwnd == hWnd && t.id == nIDEvent; });
    UINT period = std::max<UINT>(uElapse, 1);
    if (it != q.timers.end()) {
      it->period = period;
      it->due = now_ms() + period;
      it->proc = lpTimerFunc;
      result = nIDEvent ? nIDEvent : 1;
    } else if (q.timers.size() < kMaxTimers) {
      q.timers.push_back(Timer{hWnd, nIDEvent, period, now_ms() + period, lpTimerFunc});
      result = nIDEvent ? nIDEvent : 1;
    }
  }
  if (trace_enabled())
    TraceRecord("SetTimer")
        .num("hwnd", hWnd)
        .num("id", nIDEvent)
        .num("ms", uElapse)
        .num("result", result)
        .emit();
  return result;
}

BOOL KillTimer(HWND hWnd, UINT nIDEvent) {
  if (trace_enabled()) TraceRecord("KillTimer").num("hwnd", hWnd).num("id", nIDEvent).emit();
  auto& t = qs().timers;
  size_t n = t.size();
  std::erase_if(t, [&](const Timer& x) { return x.hwnd == hWnd && x.id == nIDEvent; });
  return t.size() != n ? TRUE : FALSE;
}
