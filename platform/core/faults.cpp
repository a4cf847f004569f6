// The one home of injected faults; see zorb/faults.h.
#include "zorb/faults.h"

#include <algorithm>
#include <utility>

namespace zorb {

namespace {

struct Faults {
  std::function<bool(DWORD)> alloc_hook;
  TimerFaults timers;
  int timer_calls = 0;
  FileFaults files;
  OutputFaults outputs;
  long output_bytes = 0;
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

void set_output_faults(const OutputFaults& f) {
  state().outputs = f;
  state().output_bytes = 0;
}
void clear_output_faults() { set_output_faults({}); }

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
  return t.fail_count < 0 || s.timer_calls < t.fail_from + t.fail_count;
}

const FileFaults& files() { return state().files; }
const OutputFaults& outputs() { return state().outputs; }

long output_room(long bytes) {
  Faults& s = state();
  if (s.outputs.capacity < 0) return bytes;
  const long room = std::max(0L, std::min(bytes, s.outputs.capacity - s.output_bytes));
  s.output_bytes += room;
  return room;
}

void clear_run_faults() {
  state().alloc_hook = nullptr;
  set_timer_faults({});
}

}  // namespace faults

}  // namespace zorb
