// Fault injection, for tests: what the disk does wrong under the run's own
// outputs (the trace, the screenshot and the recording), which are written
// aside and put in place at the end of the run. The faults stay until
// cleared.
#pragma once

#include <string>

namespace zorb {

struct OutputFaults {
  long capacity = -1;        // bytes all outputs together take before the disk is full (ENOSPC)
  bool fail_create = false;  // no file can be made beside the output (ENOSPC: no free inode)
  bool fail_fsync = false;   // flushing an output fails (EIO)
  bool fail_rename = false;  // putting an output in place fails (EIO)
  std::string only;          // empty: every output; else only those whose path ends so
};
void set_output_faults(const OutputFaults& faults);
void clear_output_faults();

// What the output files ask (not for tests).
namespace faults {
const OutputFaults& outputs();
// Counts `bytes` more taken by the outputs; returns how many of them fit.
long output_room(long bytes);
}  // namespace faults

}  // namespace zorb
