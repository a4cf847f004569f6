#include "output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "printable.h"
#include "output_faults.h"

namespace zorb {

namespace {

// Where an output goes.
struct Place {
  bool direct = false;
  std::string dir;   // the directory that holds it (written aside)
  std::string base;  // its name there
  bool replacing = false;
  mode_t mode = 0666;
};

bool starts_with(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool writable(const std::string& p, int mode, int& err) {
  if (faccessat(AT_FDCWD, p.c_str(), mode, AT_EACCESS) == 0) return true;
  err = errno;
  return false;
}

// The directory and name of a file to write aside; the directory must take
// a new file.
bool split(const std::string& file, Place& out, int& err) {
  const size_t slash = file.rfind('/');
  out.dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  out.base = slash == std::string::npos ? file : file.substr(slash + 1);
  if (out.base.empty() || out.base == "." || out.base == "..") {
    err = EISDIR;
    return false;
  }
  struct stat st;
  if (stat(out.dir.c_str(), &st) != 0) {
    err = errno;
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    err = ENOTDIR;
    return false;
  }
  return writable(out.dir, W_OK | X_OK, err);
}

// Names of open files, which cannot be replaced: writing aside and renaming
// would put a new file where the old one was opened, not into it.
bool is_system_name(const std::string& path) {
  return starts_with(path, "/proc/") || starts_with(path, "/dev/fd/") ||
         path == "/dev/stdout" || path == "/dev/stderr";
}

// Finds where `path` is written, touching nothing. On failure sets `err`,
// or `why` for what errno cannot say.
bool locate(const std::string& path, Place& out, int& err, std::string& why) {
  if (path.empty()) {
    err = ENOENT;
    return false;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    err = errno;
    if (err != ENOENT) return false;
    struct stat lst;
    if (lstat(path.c_str(), &lst) == 0) {
      why = "a symbolic link to a file that does not exist";
      return false;
    }
    if (is_system_name(path)) return false;
    return split(path, out, err);
  }
  if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
    return false;
  }
  if (!S_ISREG(st.st_mode) || is_system_name(path)) {
    out.direct = true;
    return writable(path, W_OK, err);
  }
  if (!writable(path, W_OK, err)) return false;
  std::string file = path;
  struct stat lst;
  if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // A link to a file: the file it names is replaced, the link stays.
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf)) {
      err = errno;
      return false;
    }
    file = buf;
  }
  out.replacing = true;
  out.mode = st.st_mode & 0777;
  return split(file, out, err);
}

// Whether the injected output faults are for this file.
bool faulty(const std::string& path) {
  const std::string& only = faults::outputs().only;
  return only.empty() ||
         (path.size() >= only.size() && path.compare(path.size() - only.size(), only.size(), only) == 0);
}

// The hidden name of a file written aside: "." BASE ".part-" PID "-" and 8
// letters or digits (BASE cut to 200 bytes, short enough for any file
// system's longest name).
std::string temp_prefix(const std::string& base) { return "." + base.substr(0, 200) + ".part-"; }

std::string temp_name_for(const std::string& base) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::uniform_int_distribution<int> pick(0, int(sizeof kChars) - 2);
  std::string name = temp_prefix(base) + std::to_string(getpid()) + "-";
  for (int i = 0; i < 8; ++i) name += kChars[pick(rd)];
  return name;
}

// The writer's process id when `name` is a file written aside for `base`.
bool is_temp_of(const std::string& name, const std::string& base, pid_t& pid) {
  const std::string prefix = temp_prefix(base);
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = name.substr(prefix.size());
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos || dash > 9 || rest.size() != dash + 9) return false;
  long long p = 0;
  for (size_t i = 0; i < dash; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
    p = p * 10 + (rest[i] - '0');
  }
  for (size_t i = dash + 1; i < rest.size(); ++i)
    if (!((rest[i] >= 'a' && rest[i] <= 'z') || (rest[i] >= '0' && rest[i] <= '9'))) return false;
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

// Removes what runs that were killed left of `base` written aside: files of
// the pattern above, ours, that nobody holds a lock on and whose writer is
// gone (between making its file and locking it, a writer holds no lock).
void remove_abandoned(int dir_fd, const std::string& base, const std::string& own) {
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
    if (e->d_name != own && is_temp_of(e->d_name, base, pid)) found.emplace_back(e->d_name, pid);
  }
  closedir(d);
  for (const auto& [name, pid] : found) {
    const int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st, now;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        lock_whole(fd, F_RDLCK) && kill(pid, 0) != 0 && errno == ESRCH &&
        fstatat(dir_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == st.st_dev && now.st_ino == st.st_ino)
      unlinkat(dir_fd, name.c_str(), 0);
    ::close(fd);
  }
}

}  // namespace

std::string cannot_write(const std::string& path, int err) {
  return printable(path, kPathShown) + ": cannot be written (" + std::strerror(err) + ")";
}

bool OutputFile::check(const std::string& path, std::string& error) {
  Place place;
  int err = 0;
  std::string why;
  if (locate(path, place, err, why)) return true;
  error = why.empty() ? cannot_write(path, err)
                      : printable(path, kPathShown) + ": cannot be written (" + why + ")";
  return false;
}

bool OutputFile::open(const std::string& path, std::string& error) {
  discard();
  Place place;
  int err = 0;
  std::string why;
  if (!locate(path, place, err, why)) {
    error = why.empty() ? cannot_write(path, err)
                        : printable(path, kPathShown) + ": cannot be written (" + why + ")";
    return false;
  }
  path_ = path;
  errno_ = 0;
  if (place.direct) {
    // Never made, never cut: whatever is there takes the bytes as they come.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return fail(errno, error);
    direct_ = true;
    state_ = State::Writing;
    return true;
  }
  dir_fd_ = ::open(place.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) return fail(errno, error);
  if (faults::outputs().fail_create && faulty(path)) return fail(ENOSPC, error);
  for (int attempt = 0; attempt < 32 && fd_ < 0; ++attempt) {
    temp_ = temp_name_for(place.base);
    // A new file, as the umask allows; it replaces one with that one's
    // permissions.
    fd_ = openat(dir_fd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int e = errno;
    temp_.clear();
    return fail(e, error);
  }
  // Held while the file is written: a file aside that nobody holds was left
  // by a run that was killed, and the next run removes it.
  lock_whole(fd_, F_WRLCK);
  if (place.replacing) fchmod(fd_, place.mode);
  remove_abandoned(dir_fd_, place.base, temp_);
  target_ = place.base;
  direct_ = false;
  state_ = State::Writing;
  return true;
}

bool OutputFile::fail(int err, std::string& error) {
  error = cannot_write(path_, err);
  discard();
  return false;
}

bool OutputFile::write(const void* data, size_t n) {
  if (state_ != State::Writing || errno_ != 0) return false;
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    size_t chunk = n;
    if (!direct_ && faulty(path_)) chunk = size_t(faults::output_room(long(n)));
    if (chunk == 0) {
      errno_ = ENOSPC;
      return false;
    }
    const ssize_t w = ::write(fd_, p, chunk);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      errno_ = w < 0 ? errno : EIO;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

bool OutputFile::finish(std::string& error) {
  if (state_ == State::Finished || state_ == State::Committed) return true;
  if (state_ == State::Closed) {
    error = cannot_write(path_, EBADF);
    return false;
  }
  if (errno_ != 0) return fail(errno_, error);
  const bool fsync_fault = !direct_ && faults::outputs().fail_fsync && faulty(path_);
  if (!direct_ && (fsync_fault || fsync(fd_) != 0)) return fail(fsync_fault ? EIO : errno, error);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return fail(errno, error);
  state_ = State::Finished;
  return true;
}

bool OutputFile::commit(std::string& error, bool undoable) {
  if (!finish(error)) return false;
  if (!direct_) {
    if (faults::outputs().fail_rename && faulty(path_)) return fail(EIO, error);
    backup_.clear();
    created_ = false;
    if (undoable) {
      struct stat st;
      if (fstatat(dir_fd_, target_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        created_ = errno == ENOENT;
      } else {
        // A second name for the old file; where links cannot be made the
        // replacement cannot be undone.
        backup_ = temp_name_for(target_);
        if (linkat(dir_fd_, target_.c_str(), dir_fd_, backup_.c_str(), 0) != 0) backup_.clear();
      }
    }
    if (renameat(dir_fd_, temp_.c_str(), dir_fd_, target_.c_str()) != 0) {
      const int e = errno;
      if (!backup_.empty()) unlinkat(dir_fd_, backup_.c_str(), 0);
      backup_.clear();
      return fail(e, error);
    }
    temp_.clear();
    // The rename has happened; failing to flush the directory cannot undo it.
    fsync(dir_fd_);
    if (undoable) {
      state_ = State::Committed;
      return true;
    }
  }
  discard();
  return true;
}

void OutputFile::undo() {
  if (state_ != State::Committed) return;
  if (!backup_.empty() &&
      renameat(dir_fd_, backup_.c_str(), dir_fd_, target_.c_str()) == 0)
    backup_.clear();
  else if (created_)
    unlinkat(dir_fd_, target_.c_str(), 0);
  fsync(dir_fd_);
  settle();
}

void OutputFile::settle() {
  if (state_ == State::Committed && !backup_.empty()) unlinkat(dir_fd_, backup_.c_str(), 0);
  backup_.clear();
  created_ = false;
  if (state_ == State::Committed) state_ = State::Finished;
  discard();
}

void OutputFile::discard() {
  if (state_ == State::Committed) {
    settle();
    return;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (dir_fd_ >= 0) {
    if (!temp_.empty()) unlinkat(dir_fd_, temp_.c_str(), 0);
    ::close(dir_fd_);
  }
  dir_fd_ = -1;
  temp_.clear();
  state_ = State::Closed;
}

}  // namespace zorb
