// A file the run writes (the trace, the screenshot, the recording). It is
// written aside, under a hidden name in the same directory, and put in
// place by a rename only once it is whole and on the disk: a run that fails
// leaves the old file exactly as it was. A device, a pipe or a FIFO, and the
// names of open files (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/...), have
// no place to put a file aside and are written directly. A file written
// aside is locked while it is written; what a killed run left aside is
// removed by the next run that writes into the same directory.
#pragma once

#include <cstddef>
#include <string>

namespace zorb {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { discard(); }

  // Whether `path` looks writable, touching nothing: false with
  // "PATH: cannot be written (reason)" (or what else is wrong with it).
  // `unsafe`, when given, tells a path refused for the user's safety (a
  // symbolic link that another user planted in a shared directory such as
  // /tmp) from a mistake.
  static bool check(const std::string& path, std::string& error, bool* unsafe = nullptr);

  // Makes the file aside (or opens the device). On failure nothing is left.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return state_ != State::Closed; }
  bool direct() const { return direct_; }

  // Writes all of the bytes. After the first failure nothing more is
  // written and every call returns false; finish() reports it.
  bool write(const void* data, size_t n);
  bool failed() const { return errno_ != 0; }

  // Flushes everything to the disk; the file keeps its hidden name until
  // commit(). On failure the file is removed, with a one-line message.
  bool finish(std::string& error);
  // Puts the finished file (finishing it first when needed) in place.
  // With `undoable`, the old file is kept aside (a hard link) until
  // settle(), and undo() can put it back: so that several outputs replace
  // their files together or not at all.
  bool commit(std::string& error, bool undoable = false);
  // After an undoable commit: puts the old file back (or removes the new
  // one, when there was none).
  void undo();
  // After an undoable commit: lets the old file go.
  void settle();
  // Removes the file written aside; the old one stays. After an undoable
  // commit, the same as settle().
  void discard();

  const std::string& path() const { return path_; }

 private:
  enum class State { Closed, Writing, Finished, Committed };
  bool fail(int err, std::string& error);

  State state_ = State::Closed;
  bool direct_ = false;
  int fd_ = -1;
  int dir_fd_ = -1;
  std::string path_;    // as given
  std::string target_;  // the name in dir_fd_ it gets
  std::string temp_;    // the name in dir_fd_ it has while written
  std::string backup_;  // after an undoable commit: the old file's second name
  bool created_ = false;  // after an undoable commit: there was no old file
  int errno_ = 0;       // the first failure
};

// "PATH: cannot be written (reason)", the path shown printable.
std::string cannot_write(const std::string& path, int err);

}  // namespace zorb
