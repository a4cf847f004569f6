// The one home of injected faults; see zorb/faults.h.
#include "zorb/faults.h"

#include <utility>

namespace zorb {

namespace {

// Holds one process-wide set of injected faults: the setters write it, and the query functions in
// the nested namespace read it. The memory and timer faults are cleared together by
// clear_run_faults, while file faults stay until they are replaced or cleared.
struct Faults {
  std::function<bool(DWORD)> alloc_hook;
  TimerFaults timers;
  int timer_calls = 0;
  FileFaults files;
};

Faults& state() {
  static Faults f;
  return f;
}

}  // namespace

void set_global_alloc_hook(std::function<bool(DWORD bytes)> hook) {
  state().alloc_hook = std::move(hook);
}

void set_timer_faults(const TimerFaults& t) {
  state().timers = t;
  state().timer_calls = 0;
}

void set_file_faults(const FileFaults& f) { state().files = f; }
void clear_file_faults() { state().files = FileFaults{}; }

namespace faults {

bool global_alloc_refused(DWORD bytes) {
  const auto& hook = state().alloc_hook;
  return hook && !hook(bytes);
}

bool timer_refused() {
  Faults& s = state();
  ++s.timer_calls;
  const TimerFaults& t = s.timers;
  if (t.fail_from <= 0 || s.timer_calls < t.fail_from) return false;
  // With fail_from 3 and fail_count 2, calls 3 and 4 are refused and call 5 passes, as 5 is not
  // below 3 + 2.
  return t.fail_count < 0 || s.timer_calls < t.fail_from + t.fail_count;
}

const FileFaults& files() { return state().files; }

void clear_run_faults() {
  state().alloc_hook = nullptr;
  set_timer_faults({});
}

}  // namespace faults

}  // namespace zorb
