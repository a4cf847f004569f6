#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace zorb {

std::string InstanceLock::default_dir() {
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = std::getenv(var);
    if (v && v[0] == '/') return v;
  }
  return "/tmp";
}

std::string InstanceLock::file_name(const std::string& target) {
  std::string name;
  for (unsigned char c : target) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '-') {
      name += char(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "_%02X", c);
      name += buf;
    }
  }
  // Keep within the length a file name may have; a hash keeps long names apart.
  if (name.size() > 160) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "_%016zx", std::hash<std::string>{}(target));
    name = name.substr(0, 140) + buf;
  }
  return "zorb-" + std::to_string(unsigned(getuid())) + "-" + name + ".lock";
}

InstanceLock::State InstanceLock::acquire(const std::string& dir, const std::string& target) {
  release();
  error_.clear();
  path_ = dir + "/" + file_name(target);
  // Never follow a link or open anything but a plain file: the directory
  // may be shared with other users.
  int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) {
    error_ = path_ + ": " + std::strerror(errno);
    return state_ = State::Failed;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error_ = path_ + ": not a plain file";
    return state_ = State::Failed;
  }
  // A lock file someone else made (in a shared directory) proves nothing
  // about our own savers.
  if (st.st_uid != geteuid()) {
    ::close(fd);
    error_ = path_ + ": belongs to another user";
    return state_ = State::Failed;
  }
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return state_ = State::HeldElsewhere;
    error_ = path_ + ": " + std::strerror(e);
    return state_ = State::Failed;
  }
  fd_ = fd;
  return state_ = State::Acquired;
}

void InstanceLock::release() {
  // The file stays: removing it would let a third process lock a new file
  // while a second still holds the old one.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (state_ != State::Failed) state_ = State::None;
}

}  // namespace zorb
