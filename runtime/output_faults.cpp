// The injected faults of the run's outputs; see output_faults.h.
#include "output_faults.h"

#include <algorithm>

namespace zorb {

namespace {

struct State {
  OutputFaults faults;
  long bytes = 0;  // taken by the outputs since the faults were set
};

State& state() {
  static State s;
  return s;
}

}  // namespace

void set_output_faults(const OutputFaults& f) {
  state().faults = f;
  state().bytes = 0;
}
void clear_output_faults() { set_output_faults({}); }

namespace faults {

const OutputFaults& outputs() { return state().faults; }

long output_room(long bytes) {
  State& s = state();
  if (s.faults.capacity < 0) return bytes;
  const long room = std::max(0L, std::min(bytes, s.faults.capacity - s.bytes));
  s.bytes += room;
  return room;
}

}  // namespace faults

}  // namespace zorb
