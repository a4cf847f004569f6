// The file layer behind OpenFile, _llseek, _lread, _lwrite and _lclose.
//
// The program sees DOS paths. Only the Windows directory is mapped: a DOS path
// names a file directly inside it (matched without regard to case), and the
// file lives in the host directory PlatformConfig::windows_dir_host. Anything
// else (another drive, "..", subdirectories, device names, symbolic links,
// non-regular files) cannot be opened.
//
// OF_CREATE never touches the existing file while it is being written: the
// data goes to a new file beside it, which _lclose flushes and renames into
// place. A failed write, flush or rename makes _lclose return HFILE_ERROR and
// leaves the old file as it was.
#pragma once

#include <optional>
#include <string>

#include "win16.h"

namespace zorb {

// Files the program has open now.
int open_file_count();

// Closes every open file; files being created are abandoned (their new data
// is thrown away, the old file stays). For the end of a run.
void close_all_files();

// The host path behind a DOS path, if the DOS path names a file that may live
// in the mapped Windows directory (whether it exists or not). For tests and
// tools; OpenFile uses the same mapping.
std::optional<std::string> host_path_of(const char* dos_path);

// Fault injection for tests: what the disk does wrong.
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

}  // namespace zorb
