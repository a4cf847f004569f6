#include "zorb/write_aside.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace zorb::write_aside {

namespace {

std::string prefix(const std::string& target, const char* tag) {
  return "." + target.substr(0, 200) + tag;
}

}  // namespace

std::string temp_name(const std::string& target, const char* tag) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::uniform_int_distribution<int> pick(0, int(sizeof kChars) - 2);
  std::string name = prefix(target, tag) + std::to_string(getpid()) + "-";
  for (int i = 0; i < 8; ++i) name += kChars[pick(rd)];
  return name;
}

bool is_temp_of(std::string_view name, const std::string& target, const char* tag, pid_t& pid) {
  std::string_view rest;
  if (target.empty()) {
    // Of any file: "." NAME TAG, the name not empty.
    const size_t at = name.rfind(tag);
    if (name.size() < 2 || name[0] != '.' || at == std::string_view::npos || at < 2) return false;
    rest = name.substr(at + std::strlen(tag));
  } else {
    const std::string pre = prefix(target, tag);
    if (name.size() <= pre.size() || name.compare(0, pre.size(), pre) != 0) return false;
    rest = name.substr(pre.size());
  }
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || rest.size() != dash + 9)
    return false;
  long long p = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return false;
    p = p * 10 + (c - '0');
  }
  for (char c : rest.substr(dash + 1))
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  if (p <= 0 || p > INT_MAX) return false;
  pid = pid_t(p);
  return true;
}

bool lock_whole(int fd, short type) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

int create(int dir_fd, const std::string& target, const char* tag, int flags, mode_t mode,
           bool exact_mode, std::string& temp) {
  int fd = -1;
  for (int attempt = 0; attempt < 32 && fd < 0; ++attempt) {
    temp = temp_name(target, tag);
    fd = openat(dir_fd, temp.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int e = errno;
    temp.clear();
    errno = e;
    return -1;
  }
  // Held until the file is put in place or removed (closing it lets go).
  // Where the file system has no such locks, the process id in the name
  // still keeps the file from other writers' clean-up.
  lock_whole(fd, F_WRLCK);
  if (exact_mode) fchmod(fd, mode);  // the old file's permissions, not the umask's
  return fd;
}

void remove_abandoned(int dir_fd, const std::string& target, const char* tag,
                      const std::string& own) {
  const int scan_fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scan_fd < 0) return;
  DIR* d = fdopendir(scan_fd);
  if (!d) {
    ::close(scan_fd);
    return;
  }
  std::vector<std::pair<std::string, pid_t>> found;
  while (dirent* e = readdir(d)) {
    pid_t pid = 0;
    if (e->d_name != own && is_temp_of(e->d_name, target, tag, pid))
      found.emplace_back(e->d_name, pid);
  }
  closedir(d);
  for (const auto& [name, pid] : found) {
    const int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st, now;
    // A read lock is refused while the writer holds its write lock.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        lock_whole(fd, F_RDLCK) && kill(pid, 0) != 0 && errno == ESRCH &&
        fstatat(dir_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == st.st_dev && now.st_ino == st.st_ino)
      unlinkat(dir_fd, name.c_str(), 0);
    ::close(fd);
  }
}

bool flush_and_close(int fd) {
  if (fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return false;
  }
  return ::close(fd) == 0 || errno == EINTR;
}

bool put_in_place(int dir_fd, const std::string& temp, const std::string& target) {
  if (renameat(dir_fd, temp.c_str(), dir_fd, target.c_str()) != 0) return false;
  // The rename has happened; a failure to flush the directory cannot undo it.
  fsync(dir_fd);
  return true;
}

}  // namespace zorb::write_aside
