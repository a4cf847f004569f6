// The message queue. Messages come out in this order: posted and input
// messages first, then WM_PAINT for a window whose update region is not
// empty, then WM_TIMER for a timer that is due. When none of these waits,
// the queue presents the screen and sleeps in the host until the next input
// or the next timer deadline.
#include <deque>
#include <utility>
#include <vector>

#include "user_core.h"
#include "zorb/run_state.h"

namespace zorb {

namespace {

struct MessageQueue {
  std::deque<MSG> messages;  // posted and input messages
  bool quit = false;
  int quit_code = 0;
};

MessageQueue& message_queue() {
  static MessageQueue q;
  return q;
}

bool matches(const MSG& m, HWND h, UINT lo, UINT hi) {
  if (h && m.hwnd != h) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

// Finds the next message without waiting; fills `out` and returns true.
bool next_message(MSG& out, HWND h, UINT lo, UINT hi, bool remove) {
  MessageQueue& q = message_queue();
  pump_host_events();
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
    if (!matches(*it, h, lo, hi)) continue;
    out = *it;
    if (remove) q.messages.erase(it);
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
  if (lo == 0 || (lo <= WM_TIMER && WM_TIMER <= hi))
    if (take_due_timer(out, h, now_ms(), remove)) return true;
  return false;
}

// Structures lent to a message that is being sent, by token. The tokens are
// positive and never 0, and die when the send returns.
struct LentPointers {
  std::vector<std::pair<LPARAM, void*>> lent;
  uint32_t next = 0;
};

LentPointers& lent_pointers() {
  static LentPointers l;
  return l;
}

}  // namespace

LRESULT send_with_pointer(HWND h, UINT msg, WPARAM wp, void* data) {
  LentPointers& l = lent_pointers();
  l.next = (l.next + 1) & 0x00FFFFFF;
  const LPARAM token = LPARAM(0x5A000000u | l.next);
  l.lent.emplace_back(token, data);
  const LRESULT r = SendMessage(h, msg, wp, token);
  std::erase_if(lent_pointers().lent, [&](const auto& e) { return e.first == token; });
  return r;
}

MSG make_msg(HWND h, UINT m, WPARAM w, LPARAM l) {
  MSG msg{};
  msg.hwnd = h;
  msg.message = m;
  msg.wParam = w;
  msg.lParam = l;
  msg.time = DWORD(now_ms());
  msg.pt = cursor_point();
  return msg;
}

void post_input(const MSG& m) { message_queue().messages.push_back(m); }

bool queue_empty() { return message_queue().messages.empty(); }

void queue_reset() {
  message_queue() = MessageQueue{};
  lent_pointers().lent.clear();
}

void modal_loop(const bool& done, const MessageFilter& filter) {
  MSG msg;
  while (!done) {
    if (!GetMessage(&msg, 0, 0, 0)) {
      PostQuitMessage(int(msg.wParam));
      return;
    }
    if (filter && filter(msg)) continue;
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
    native_present();
    InputEvent ev;
    if (host().wait_event(ev, next_timer_deadline())) deliver(ev);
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
  const int c = (lpMsg->lParam >> 16) & 0xFF;
  if (!c) return FALSE;
  MSG ch = *lpMsg;
  ch.message = lpMsg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  ch.wParam = WPARAM(c);
  message_queue().messages.push_front(ch);
  return TRUE;
}

LONG DispatchMessage(const MSG* lpMsg) {
  if (!lpMsg || !lpMsg->hwnd) return 0;
  Window* w = window_of(lpMsg->hwnd);
  if (!w || !w->cls) return 0;
  if (lpMsg->message == WM_TIMER && call_timer_proc(*lpMsg)) return 0;
  return w->cls->proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = window_of(hWnd);
  if (!w || !w->cls) return 0;
  return w->cls->proc(hWnd, msg, wParam, lParam);
}

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd && !window_of(hWnd)) return FALSE;
  message_queue().messages.push_back(make_msg(hWnd, msg, wParam, lParam));
  return TRUE;
}

LPVOID MessagePointer(LPARAM lParam) {
  for (const auto& [token, p] : lent_pointers().lent)
    if (token == lParam) return p;
  return nullptr;
}

void PostQuitMessage(int nExitCode) {
  message_queue().quit = true;
  message_queue().quit_code = nExitCode;
}
