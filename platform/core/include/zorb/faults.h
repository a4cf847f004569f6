// Fault injection, for tests: what the machine does wrong under the
// platform. Every fault the platform can be told to show lives here (those
// of the loader's own outputs live with the loader).
// platform_stop() clears the memory and timer faults; the file faults stay
// until cleared.
#pragma once

#include <functional>

#include "win16.h"

namespace zorb {

// GlobalAlloc asks the hook first and fails (returns 0) when it answers
// false. An empty function removes it.
void set_global_alloc_hook(std::function<bool(DWORD bytes)> hook);

// SetTimer calls number fail_from (counting from 1 after the faults were
// set) and after it find no timer; fail_count limits how many fail.
struct TimerFaults {
  int fail_from = 0;    // 0: never
  int fail_count = -1;  // -1: every one from fail_from on
};
void set_timer_faults(const TimerFaults& faults);

// What the disk does wrong under the file layer.
struct FileFaults {
  bool fail_create = false;  // OF_CREATE cannot make its new file (EROFS)
  long write_capacity = -1;  // bytes the disk takes in all before it is full (ENOSPC); -1: no limit
  bool fail_fsync = false;   // flushing the new file fails (EIO)
  bool fail_rename = false;  // putting the new file in place fails (EIO)
  // The process dies (_exit with crash_status) when the disk has taken this
  // many bytes of a new file: the rest of the write, the flush and the rename
  // never happen. -1: no crash.
  long crash_after_bytes = -1;
  bool crash_before_rename = false;  // dies after the flush, before the rename
  bool crash_after_rename = false;   // dies right after the rename
  int crash_status = 86;
};
void set_file_faults(const FileFaults& faults);
void clear_file_faults();

// What the layers ask (not for tests).
namespace faults {
bool global_alloc_refused(DWORD bytes);
// Counts one SetTimer call; true when it is to find no timer.
bool timer_refused();
const FileFaults& files();
void clear_run_faults();  // the memory and timer faults, at platform_stop
}  // namespace faults

}  // namespace zorb
