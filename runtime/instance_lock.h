// One running program per screen: a lock held for the life of the process
// on a file named after the screen. A second program on the same screen
// finds the lock taken and runs as a second instance.
#pragma once

#include <string>

namespace zorb {

class InstanceLock {
 public:
  enum class State {
    None,           // not tried yet, or released
    Acquired,       // this process is the first instance on its screen
    HeldElsewhere,  // another process holds it
    Failed,         // the lock file could not be used (see error())
  };

  InstanceLock() = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock() { release(); }

  // $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp (relative values are ignored).
  static std::string default_dir();
  // The lock file's name for a screen: the user id and the screen's name,
  // with every character outside [A-Za-z0-9.-] written as _XX.
  static std::string file_name(const std::string& target);

  // Tries to take the lock for `target` in `dir` without waiting.
  State acquire(const std::string& dir, const std::string& target);
  void release();

  State state() const { return state_; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  State state_ = State::None;
  std::string path_;
  std::string error_;
};

}  // namespace zorb
