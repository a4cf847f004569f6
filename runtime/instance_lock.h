// One running program per screen: a lock held for the life of the process,
// named after the screen. A second program on the same screen finds the
// lock taken and runs as a second instance.
//
// The lock is a listening Unix socket in the abstract namespace: it lives
// exactly as long as the process that holds it, leaves nothing behind in
// any directory and cannot go stale. Its name carries the user id, the
// directory that scopes it (the runtime directory; tests pass their own)
// and the screen, with the X display written one way however DISPLAY
// spells it. Anyone may bind any abstract name, so a name found taken is
// believed only when its holder is ours (SO_PEERCRED).
#pragma once

#include <string>

namespace zorb {

class InstanceLock {
 public:
  enum class State {
    None,           // not tried yet, or released
    Acquired,       // this process is the first instance on its screen
    HeldElsewhere,  // another process of ours holds it
    Failed,         // the lock could not be taken or its holder not trusted (see error())
  };

  InstanceLock() = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock() { release(); }

  // $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp (relative values are ignored).
  static std::string default_dir();

  // A screen's name with its X display in one spelling: ":82", "unix:82",
  // ":82.0", "localhost:82" and "unix/:082" all become ":82.0". Names of
  // other kinds are kept as they are.
  static std::string canonical_target(const std::string& target);

  // The socket's abstract name (without its leading NUL): printable, at most
  // 107 bytes, different for different users, scopes and screens.
  static std::string socket_name(const std::string& dir, const std::string& target);

  // Tries to take the lock for `target` in the scope `dir` without waiting.
  State acquire(const std::string& dir, const std::string& target);
  void release();

  State state() const { return state_; }
  // The lock's name as tools show it ("@zorb-...").
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  State state_ = State::None;
  std::string path_;
  std::string error_;
};

}  // namespace zorb
