// Writing a file aside: a new file under a hidden name beside the one it
// replaces, locked while it is written, flushed to the disk and renamed into
// place only once whole, so that a writer that fails or dies leaves the old
// file exactly as it was. What a killed writer left aside is removed by the
// next writer of the same file.
//
// A file aside is named "." TARGET TAG PID "-" and 8 letters or digits
// (TARGET cut to 200 bytes, short enough for any file system's longest
// name); TAG tells one kind of writer from another (".new-", ".part-").
// Its writer holds an OFD write lock on it for as long as it writes it:
// one that nobody holds, of a writer whose process is gone, was abandoned.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace zorb::write_aside {

// A fresh hidden name for `target`: the process id, then random letters and
// digits (a forked child must not repeat its parent's names).
std::string temp_name(const std::string& target, const char* tag);

// Whether `name` is a file aside of `target` (of any file, when `target`
// is empty); true with its writer's process id.
bool is_temp_of(std::string_view name, const std::string& target, const char* tag, pid_t& pid);

// Takes an OFD lock (F_RDLCK or F_WRLCK) on the whole file, without waiting.
bool lock_whole(int fd, short type);

// Makes the file aside for `target` in the directory `dir_fd` (opened with
// `flags` | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions `mode`
// as the umask allows, or exactly `mode` with `exact_mode`) and locks it.
// Returns the descriptor with its name in `temp`, or -1 with errno set.
int create(int dir_fd, const std::string& target, const char* tag, int flags, mode_t mode,
           bool exact_mode, std::string& temp);

// Removes the files aside of `target` (of any file, when it is empty) that
// their writers abandoned: of the
// pattern above, ours, not locked by anyone and from a process that is gone
// (between making its file and locking it, a writer holds no lock yet).
// Never `own`, nor one a live writer writes.
void remove_abandoned(int dir_fd, const std::string& target, const char* tag,
                      const std::string& own);

// Flushes the file to the disk and closes it (the descriptor is gone either
// way); false with errno set.
bool flush_and_close(int fd);

// Renames the file aside to `target` and flushes the directory (whose
// failure cannot undo the rename); false with errno set, nothing renamed.
bool put_in_place(int dir_fd, const std::string& temp, const std::string& target);

}  // namespace zorb::write_aside
