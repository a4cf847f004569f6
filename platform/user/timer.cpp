// Timers: SetTimer and KillTimer, and the WM_TIMER messages the queue makes
// of the timers that are due.
#include <algorithm>
#include <vector>

#include "user_core.h"
#include "zorb/faults.h"
#include "zorb/run_state.h"
#include "zorb/trace.h"

namespace zorb {

namespace {

// Holds all timers in one table, keyed by window and id, and nothing in it fires by itself. The
// queue sleeps no longer than next_timer_deadline, then take_due_timer turns a due entry into a
// WM_TIMER message. When that message is dispatched, call_timer_proc looks the entry up again and
// runs its callback if it has one.
constexpr size_t kMaxTimers = 32;  // as many as the system could give out

struct Timer {
  HWND hwnd;
  UINT id;
  UINT period;
  // An absolute time on the now_ms clock, not a remaining delay.
  uint64_t due;
  TIMERPROC proc;
};

std::vector<Timer>& timer_table() {
  static std::vector<Timer> timers;
  return timers;
}

}  // namespace

UINT set_timer(HWND hWnd, UINT nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  if ((hWnd != 0 && !window_of(hWnd)) || faults::timer_refused()) return 0;
  std::vector<Timer>& timers = timer_table();
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const Timer& t) { return t.hwnd == hWnd && t.id == nIDEvent; });
  // A period of 0 would leave the timer due again at the very moment it was rescheduled.
  const UINT period = std::max<UINT>(uElapse, 1);
  // Setting an existing timer restarts it with the new period and callback. This comes before the
  // limit check, so it works even when the table is full.
  if (it != timers.end()) {
    it->period = period;
    it->due = now_ms() + period;
    it->proc = lpTimerFunc;
    return nIDEvent ? nIDEvent : 1;
  }
  if (timers.size() >= kMaxTimers) return 0;
  timers.push_back(Timer{hWnd, nIDEvent, period, now_ms() + period, lpTimerFunc});
  // 0 means failure to the caller, so a timer with id 0 reports 1.
  return nIDEvent ? nIDEvent : 1;
}

BOOL kill_timer(HWND hWnd, UINT nIDEvent) {
  const size_t n = std::erase_if(
      timer_table(), [&](const Timer& x) { return x.hwnd == hWnd && x.id == nIDEvent; });
  return n != 0 ? TRUE : FALSE;
}

void kill_window_timers(HWND h) {
  std::erase_if(timer_table(), [h](const Timer& t) { return t.hwnd == h; });
}

// Empty when there are no timers, so the wait then has no deadline.
std::optional<uint64_t> next_timer_deadline() {
  std::optional<uint64_t> d;
  for (const Timer& t : timer_table())
    if (!d || t.due < *d) d = t.due;
  return d;
}

bool take_due_timer(MSG& out, HWND h, uint64_t now, bool remove) {
  Timer* best = nullptr;
  // The earliest deadline wins, and on a tie the entry that comes first in the table.
  for (Timer& t : timer_table())
    if (t.due <= now && (!h || t.hwnd == h) && (!best || t.due < best->due)) best = &t;
  if (!best) return false;
  // A timer with period 100 that was due at 1000 and is taken at 1350 is next due at 1450. When
  // only peeked at, it stays due.
  out = make_msg(best->hwnd, WM_TIMER, WPARAM(best->id), 0);
  // However late the timer is, it yields one message and starts over.
  if (remove) best->due = now + best->period;
  return true;
}

bool call_timer_proc(const MSG& m) {
  for (const Timer& t : timer_table())
    if (t.hwnd == m.hwnd && t.id == m.wParam && t.proc) {
      // The callback may set or kill timers and so change the table. Its arguments are passed by
      // value and the loop is left at once, so `t` is not touched afterwards.
      t.proc(m.hwnd, WM_TIMER, t.id, m.time);
      return true;
    }
  // With no callback found, DispatchMessage passes WM_TIMER to the window procedure.
  return false;
}

void timers_reset() { timer_table().clear(); }

}  // namespace zorb

using namespace zorb;

UINT SetTimer(HWND hWnd, UINT nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  const UINT result = set_timer(hWnd, nIDEvent, uElapse, lpTimerFunc);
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
  return kill_timer(hWnd, nIDEvent);
}
