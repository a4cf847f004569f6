#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "printable.h"
#include "output_faults.h"
#include "zorb/write_aside.h"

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

// Whether `dir` is shared as /tmp is: sticky and writable by everyone.
bool is_shared_dir(const struct stat& dir) {
  return (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
}

// Resolves `path` as realpath() does, one component at a time, applying to
// every symbolic link it meets the rule the kernel applies when
// fs.protected_symlinks is set (which a link resolved here would escape): in
// a shared directory, a link is followed only when the follower or the
// directory's owner owns it. False with `why` for a link refused. Where the
// path cannot be read on (a part missing or not searchable), `out` is left
// empty: the caller's own checks say what is wrong.
bool resolve(const std::string& path, std::string& out, std::string& why) {
  out.clear();
  std::string done;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return true;
    done = std::strcmp(cwd, "/") == 0 ? "" : cwd;
  }
  std::vector<std::string> todo;  // the components left, the next one last
  auto push_parts = [&](const std::string& p) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= p.size()) {
      const size_t j = std::min(p.find('/', i), p.size());
      if (j > i) parts.push_back(p.substr(i, j - i));
      i = j + 1;
    }
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
  };
  push_parts(path);
  int links = 0;
  while (!todo.empty()) {
    const std::string c = todo.back();
    todo.pop_back();
    if (c == ".") continue;
    if (c == "..") {
      done = done.substr(0, done.rfind('/') == std::string::npos ? 0 : done.rfind('/'));
      continue;
    }
    const std::string next = done + "/" + c;
    struct stat lst;
    if (lstat(next.c_str(), &lst) != 0) {
      // A file yet to be made: the rest is the kernel's to resolve.
      if (errno == ENOENT && todo.empty()) out = next;
      return true;
    }
    if (!S_ISLNK(lst.st_mode)) {
      done = next;
      continue;
    }
    struct stat dir;
    if (++links > 40 || stat(done.empty() ? "/" : done.c_str(), &dir) != 0) return true;
    if (is_shared_dir(dir) && lst.st_uid != geteuid() && lst.st_uid != dir.st_uid) {
      // The path itself, or a link on the way.
      const bool itself = links == 1 && todo.empty();
      why = (itself ? "not followed: a symbolic link" : "not followed: " + printable(next, kPathShown) + " is a symbolic link") +
            " of another user (uid " + std::to_string(lst.st_uid) + ") in a directory shared with others";
      return false;
    }
    char to[PATH_MAX];
    const ssize_t n = readlink(next.c_str(), to, sizeof to - 1);
    if (n <= 0) return true;
    to[n] = '\0';
    if (to[0] == '/') done.clear();
    push_parts(to);
  }
  out = done.empty() ? "/" : done;
  return true;
}

// Whether the file `st` in the directory `dir` may be replaced by this
// process: in a sticky directory only the file's owner, the directory's
// owner or a process with CAP_FOWNER (taken as root) may rename over it.
bool may_replace(const struct stat& st, const std::string& dir) {
  struct stat d;
  if (stat(dir.c_str(), &d) != 0 || !(d.st_mode & S_ISVTX)) return true;
  const uid_t me = geteuid();
  return me == 0 || st.st_uid == me || d.st_uid == me;
}

// Finds where `path` is written, touching nothing. On failure sets `err`,
// or `why` for what errno cannot say; `unsafe` when the path was refused
// for the user's safety (another user's link).
bool locate(const std::string& path, Place& out, int& err, std::string& why, bool& unsafe) {
  unsafe = false;
  if (path.empty()) {
    err = ENOENT;
    return false;
  }
  std::string resolved;
  if (!resolve(path, resolved, why)) {
    unsafe = true;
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
    if (resolved.empty()) {
      err = EACCES;
      return false;
    }
    file = resolved;
  }
  out.replacing = true;
  out.mode = st.st_mode & 0777;
  if (!split(file, out, err)) return false;
  // A rename over it would fail only at the end, after the whole run.
  if (!may_replace(st, out.dir)) {
    why = "not replaced: another user's file in a sticky directory, which only they may replace";
    unsafe = true;
    return false;
  }
  return true;
}

// Whether the injected output faults are for this file.
bool faulty(const std::string& path) {
  const std::string& only = faults::outputs().only;
  return only.empty() ||
         (path.size() >= only.size() && path.compare(path.size() - only.size(), only.size(), only) == 0);
}

// Outputs are written aside as ".BASE.part-PID-XXXXXXXX" (zorb/write_aside.h).
constexpr const char* kTempTag = ".part-";

}  // namespace

std::string cannot_write(const std::string& path, int err) {
  return printable(path, kPathShown) + ": cannot be written (" + std::strerror(err) + ")";
}

namespace {

// locate() with its failure said in one line.
bool locate_or_say(const std::string& path, Place& place, std::string& error, bool* unsafe) {
  int err = 0;
  std::string why;
  bool refused = false;
  if (locate(path, place, err, why, refused)) return true;
  if (unsafe) *unsafe = refused;
  error = refused        ? printable(path, kPathShown) + ": " + why
          : why.empty() ? cannot_write(path, err)
                        : printable(path, kPathShown) + ": cannot be written (" + why + ")";
  return false;
}

}  // namespace

bool OutputFile::check(const std::string& path, std::string& error, bool* unsafe) {
  Place place;
  return locate_or_say(path, place, error, unsafe);
}

bool OutputFile::open(const std::string& path, std::string& error) {
  discard();
  Place place;
  if (!locate_or_say(path, place, error, nullptr)) return false;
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
  // A new file, as the umask allows; it replaces one with that one's
  // permissions.
  fd_ = write_aside::create(dir_fd_, place.base, kTempTag, O_WRONLY,
                            place.replacing ? place.mode : 0666, place.replacing, temp_);
  if (fd_ < 0) return fail(errno, error);
  // What killed runs left aside here, of whatever file.
  write_aside::remove_abandoned(dir_fd_, "", kTempTag, temp_);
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
  if (!direct_ && faults::outputs().fail_fsync && faulty(path_)) return fail(EIO, error);
  const int fd = fd_;
  fd_ = -1;
  if (direct_ ? (::close(fd) != 0 && errno != EINTR) : !write_aside::flush_and_close(fd))
    return fail(errno, error);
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
        backup_ = write_aside::temp_name(target_, kTempTag);
        if (linkat(dir_fd_, target_.c_str(), dir_fd_, backup_.c_str(), 0) != 0) backup_.clear();
      }
    }
    if (!write_aside::put_in_place(dir_fd_, temp_, target_)) {
      const int e = errno;
      if (!backup_.empty()) unlinkat(dir_fd_, backup_.c_str(), 0);
      backup_.clear();
      return fail(e, error);
    }
    temp_.clear();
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
