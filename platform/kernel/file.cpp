// KERNEL's files: GetWindowsDirectory, OpenFile, _llseek, _lread, _lwrite
// and _lclose over the one mapped directory (see zorb/files.h).
#include "zorb/kernel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zorb/faults.h"
#include "zorb/run_state.h"
#include "zorb/trace.h"
#include "zorb/write_aside.h"

namespace zorb {
namespace {

// DOS error codes reported in OFSTRUCT::nErrCode.
constexpr UINT kErrFileNotFound = 2;
constexpr UINT kErrPathNotFound = 3;
constexpr UINT kErrTooManyOpenFiles = 4;
constexpr UINT kErrAccessDenied = 5;

constexpr HFILE kFirstHandle = 5;  // 0..4 are DOS's standard handles
constexpr int kMaxOpenFiles = 15;
constexpr size_t kMaxNameLength = 128;

struct OpenedFile {
  bool in_use = false;
  int fd = -1;
  bool creating = false;   // OF_CREATE: fd is the new file, renamed at close
  int dir_fd = -1;         // the directory, kept for the rename
  std::string temp_name;   // the new file's name while it is written
  std::string target_name; // the name it gets at close
  long bytes_written = 0;
  bool failed = false;     // a write fell short: the new file must not be used
};

std::array<OpenedFile, kMaxOpenFiles>& files() {
  static std::array<OpenedFile, kMaxOpenFiles> table;
  return table;
}

OpenedFile* lookup(HFILE h) {
  if (h < kFirstHandle || h >= kFirstHandle + kMaxOpenFiles) return nullptr;
  OpenedFile& f = files()[size_t(h - kFirstHandle)];
  return f.in_use ? &f : nullptr;
}

// ---------------------------------------------------------------------------
// DOS names.

bool is_separator(char c) { return c == '\\' || c == '/'; }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

struct DosPath {
  char drive = 0;
  std::vector<std::string> parts;
};

// "X:\A\B" (either slash): the drive and the components. A trailing
// separator is allowed (a directory's name); "." and ".." are not.
std::optional<DosPath> parse_dos_path(std::string_view p) {
  if (p.size() < 3 || p[1] != ':' || !is_separator(p[2])) return std::nullopt;
  char d = ascii_upper(p[0]);
  if (d < 'A' || d > 'Z') return std::nullopt;
  DosPath out;
  out.drive = d;
  size_t i = 3;
  while (i < p.size()) {
    size_t j = i;
    while (j < p.size() && !is_separator(p[j])) ++j;
    std::string_view part = p.substr(i, j - i);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    out.parts.emplace_back(part);
    i = j + 1;
  }
  return out;
}

bool is_device_name(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  static constexpr const char* kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1",
                                             "COM2", "COM3", "COM4", "LPT1", "LPT2",
                                             "LPT3", "CLOCK$"};
  for (const char* dev : kDevices)
    if (same_name(base, dev)) return true;
  return false;
}

// A file name the mapped directory can hold: printable, none of DOS's
// reserved characters, not hidden or dot-named, no trailing dot or blank that
// DOS would strip, and no device.
bool is_valid_file_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  if (name.front() == '.' || name.back() == '.' || name.back() == ' ') return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr) return false;
  }
  return !is_device_name(name);
}

// The file name inside the mapped directory that a DOS path names.
std::optional<std::string> dos_file_name(const char* dos_path) {
  if (!dos_path) return std::nullopt;
  const PlatformConfig& cfg = platform_config();
  if (cfg.windows_dir_host.empty() && cfg.memory_files.empty()) return std::nullopt;
  std::optional<DosPath> dir = parse_dos_path(cfg.windows_dir_name);
  std::optional<DosPath> path = parse_dos_path(dos_path);
  if (!dir || !path) return std::nullopt;
  if (path->drive != dir->drive) return std::nullopt;
  if (path->parts.size() != dir->parts.size() + 1) return std::nullopt;
  for (size_t i = 0; i < dir->parts.size(); ++i)
    if (!same_name(path->parts[i], dir->parts[i])) return std::nullopt;
  // A trailing separator leaves no file name: "C:\WINDOWS\VOZORB.INI\".
  std::string_view whole(dos_path);
  if (is_separator(whole.back())) return std::nullopt;
  const std::string& name = path->parts.back();
  if (!is_valid_file_name(name)) return std::nullopt;
  return name;
}

// The entry of the directory that matches `name` without regard to case: an
// exact match first, else the first in byte order. Empty when none does.
std::string find_entry(int dir_fd, const std::string& name) {
  int scan_fd = dup(dir_fd);
  if (scan_fd < 0) return {};
  DIR* d = fdopendir(scan_fd);
  if (!d) {
    close(scan_fd);
    return {};
  }
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == name) {
      best = name;
      break;
    }
    if (same_name(entry, name) && (best.empty() || entry < best)) best = std::string(entry);
  }
  closedir(d);
  return best;
}

int open_windows_dir() {
  return open(platform_config().windows_dir_host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// ---------------------------------------------------------------------------
// Opening.

struct OpenResult {
  HFILE handle = HFILE_ERROR;
  UINT error = 0;
};

int free_slot() {
  for (int i = 0; i < kMaxOpenFiles; ++i)
    if (!files()[size_t(i)].in_use) return i;
  return -1;
}

OpenResult open_for_reading(int dir_fd, const std::string& entry, int slot) {
  if (entry.empty()) return {HFILE_ERROR, kErrFileNotFound};
  // No symbolic links, and no waiting on a FIFO: only regular files are files.
  int fd = openat(dir_fd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {HFILE_ERROR, errno == ENOENT ? kErrFileNotFound : kErrAccessDenied};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return {HFILE_ERROR, kErrAccessDenied};
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  OpenedFile& f = files()[size_t(slot)];
  f = OpenedFile{};
  f.in_use = true;
  f.fd = fd;
  return {HFILE(kFirstHandle + slot), 0};
}

// New files are written aside as ".TARGET.new-PID-XXXXXXXX" (zorb/write_aside.h).
constexpr const char* kTempTag = ".new-";

OpenResult open_for_creating(int dir_fd, const std::string& requested, const std::string& entry,
                             int slot) {
  const std::string target = entry.empty() ? requested : entry;
  mode_t mode = 0666;  // a new file: as the umask allows
  bool replacing = false;
  struct stat st;
  if (fstatat(dir_fd, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // Only a regular file that may be written can be replaced.
    if (!S_ISREG(st.st_mode)) return {HFILE_ERROR, kErrAccessDenied};
    if (faccessat(dir_fd, target.c_str(), W_OK, AT_EACCESS) != 0)
      return {HFILE_ERROR, kErrAccessDenied};
    mode = st.st_mode & 0777;
    replacing = true;
  }
  if (faults::files().fail_create) return {HFILE_ERROR, kErrAccessDenied};

  std::string temp;
  const int fd = write_aside::create(dir_fd, target, kTempTag, O_RDWR, mode, replacing, temp);
  if (fd < 0) return {HFILE_ERROR, kErrAccessDenied};
  write_aside::remove_abandoned(dir_fd, target, kTempTag, temp);

  OpenedFile& f = files()[size_t(slot)];
  f = OpenedFile{};
  f.in_use = true;
  f.fd = fd;
  f.creating = true;
  f.dir_fd = dup(dir_fd);
  f.temp_name = temp;
  f.target_name = target;
  if (f.dir_fd < 0) {
    close(fd);
    unlinkat(dir_fd, temp.c_str(), 0);
    f = OpenedFile{};
    return {HFILE_ERROR, kErrTooManyOpenFiles};
  }
  return {HFILE(kFirstHandle + slot), 0};
}

// The file held in memory that `name` names, if any.
const std::string* memory_file(const std::string& name) {
  for (const auto& [n, bytes] : platform_config().memory_files)
    if (same_name(n, name)) return &bytes;
  return nullptr;
}

// A file held in memory, opened for reading: an anonymous file with its
// bytes, sealed so that nothing can change them.
OpenResult open_memory_file(const std::string& name, const std::string& bytes, int slot) {
  const int fd = memfd_create(("zorb-" + name).c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return {HFILE_ERROR, kErrTooManyOpenFiles};
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      close(fd);
      return {HFILE_ERROR, kErrAccessDenied};
    }
    done += size_t(w);
  }
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  lseek(fd, 0, SEEK_SET);
  OpenedFile& f = files()[size_t(slot)];
  f = OpenedFile{};
  f.in_use = true;
  f.fd = fd;
  return {HFILE(kFirstHandle + slot), 0};
}

OpenResult open_file(const char* path, UINT style) {
  std::optional<std::string> name = dos_file_name(path);
  if (!name) return {HFILE_ERROR, kErrPathNotFound};
  const bool create = (style & OF_CREATE) != 0;
  // Without OF_CREATE only reading is offered.
  if (!create && (style & (OF_WRITE | OF_READWRITE | OF_EXIST)) != 0)
    return {HFILE_ERROR, kErrAccessDenied};
  int slot = free_slot();
  if (slot < 0) return {HFILE_ERROR, kErrTooManyOpenFiles};
  if (const std::string* bytes = memory_file(*name))
    return create ? OpenResult{HFILE_ERROR, kErrAccessDenied} : open_memory_file(*name, *bytes, slot);
  int dir_fd = open_windows_dir();
  if (dir_fd < 0) return {HFILE_ERROR, kErrPathNotFound};
  std::string entry = find_entry(dir_fd, *name);
  OpenResult r = create ? open_for_creating(dir_fd, *name, entry, slot)
                        : open_for_reading(dir_fd, entry, slot);
  close(dir_fd);
  return r;
}

// ---------------------------------------------------------------------------
// Closing.

void abandon(OpenedFile& f) {
  if (f.fd >= 0) close(f.fd);
  if (f.creating && f.dir_fd >= 0) unlinkat(f.dir_fd, f.temp_name.c_str(), 0);
  if (f.dir_fd >= 0) close(f.dir_fd);
  f = OpenedFile{};
}

[[noreturn]] void crash() { _exit(faults::files().crash_status); }

// Flushes the new file and puts it in place; false leaves the old one.
bool commit(OpenedFile& f) {
  if (f.failed) return false;
  if (faults::files().fail_fsync) return false;
  const int fd = f.fd;
  f.fd = -1;
  if (!write_aside::flush_and_close(fd)) return false;
  if (faults::files().crash_before_rename) crash();
  if (faults::files().fail_rename || !write_aside::put_in_place(f.dir_fd, f.temp_name, f.target_name))
    return false;
  if (faults::files().crash_after_rename) crash();
  close(f.dir_fd);
  f = OpenedFile{};
  return true;
}

// Writes all of `n` bytes or marks the file failed; returns what was written.
long write_all(OpenedFile& f, const char* p, long n) {
  const FileFaults& ff = faults::files();
  long done = 0;
  while (done < n) {
    long chunk = n - done;
    if (ff.crash_after_bytes >= 0) {
      long room = ff.crash_after_bytes - f.bytes_written;
      if (room <= 0) crash();
      chunk = std::min(chunk, room);
    }
    if (ff.write_capacity >= 0) {
      long room = ff.write_capacity - f.bytes_written;
      if (room <= 0) {
        f.failed = true;
        errno = ENOSPC;
        break;
      }
      chunk = std::min(chunk, room);
    }
    ssize_t w = write(f.fd, p + done, size_t(chunk));
    if (w < 0) {
      if (errno == EINTR) continue;
      f.failed = true;
      break;
    }
    done += w;
    f.bytes_written += w;
  }
  return done;
}

}  // namespace

// ---------------------------------------------------------------------------
// Interfaces for tests and the platform.

int open_file_count() {
  int n = 0;
  for (const OpenedFile& f : files())
    if (f.in_use) ++n;
  return n;
}

void close_all_files() {
  for (OpenedFile& f : files())
    if (f.in_use) abandon(f);
}

std::optional<std::string> host_path_of(const char* dos_path) {
  std::optional<std::string> name = dos_file_name(dos_path);
  if (!name || platform_config().windows_dir_host.empty()) return std::nullopt;
  std::string entry;
  int dir_fd = open_windows_dir();
  if (dir_fd >= 0) {
    entry = find_entry(dir_fd, *name);
    close(dir_fd);
  }
  std::string dir = platform_config().windows_dir_host;
  if (dir.back() != '/') dir += '/';
  return dir + (entry.empty() ? *name : entry);
}


}  // namespace zorb

using namespace zorb;

// ---------------------------------------------------------------------------
// KERNEL.

UINT GetWindowsDirectory(LPSTR lpBuffer, UINT uSize) {
  const std::string& name = platform_config().windows_dir_name;
  // Too small a buffer gets nothing; the result is the size it would need.
  if (name.size() + 1 > uSize) return UINT(std::min<size_t>(name.size() + 1, 0xFFFF));
  std::memcpy(lpBuffer, name.c_str(), name.size() + 1);
  return UINT(name.size());
}

HFILE OpenFile(LPCSTR lpFileName, OFSTRUCT* lpReOpenBuff, UINT uStyle) {
  OpenResult r = open_file(lpFileName, uStyle);
  if (lpReOpenBuff) {
    std::memset(lpReOpenBuff, 0, sizeof *lpReOpenBuff);
    lpReOpenBuff->cBytes = BYTE(sizeof *lpReOpenBuff);
    lpReOpenBuff->fFixedDisk = 1;
    lpReOpenBuff->nErrCode = r.error;
    if (lpFileName) {
      std::strncpy(lpReOpenBuff->szPathName, lpFileName, sizeof lpReOpenBuff->szPathName - 1);
      for (char& c : lpReOpenBuff->szPathName) c = ascii_upper(c);
    }
  }
  TraceRecord("OpenFile")
      .str("path", lpFileName)
      .num("mode", uStyle)
      .num("result", r.handle)
      .emit();
  return r.handle;
}

LONG _llseek(HFILE hFile, LONG lOffset, int nOrigin) {
  OpenedFile* f = lookup(hFile);
  if (!f || nOrigin < 0 || nOrigin > 2) return HFILE_ERROR;
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t pos = lseek(f->fd, off_t(lOffset), kWhence[nOrigin]);
  if (pos < 0 || pos > off_t(INT32_MAX)) return HFILE_ERROR;
  return LONG(pos);
}

UINT _lread(HFILE hFile, void* lpBuffer, UINT uBytes) {
  OpenedFile* f = lookup(hFile);
  if (!f) return UINT(HFILE_ERROR);
  char* p = static_cast<char*>(lpBuffer);
  UINT done = 0;
  while (done < uBytes) {
    ssize_t r = read(f->fd, p + done, uBytes - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return done > 0 ? done : UINT(HFILE_ERROR);
    if (r == 0) break;
    done = UINT(done + r);
  }
  return done;
}

UINT _lwrite(HFILE hFile, const void* lpBuffer, UINT uBytes) {
  OpenedFile* f = lookup(hFile);
  if (!f || !f->creating) return UINT(HFILE_ERROR);
  if (uBytes == 0) {
    // A zero-length write cuts the file at the current position.
    off_t pos = lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(f->fd, pos) != 0) {
      f->failed = true;
      return UINT(HFILE_ERROR);
    }
    return 0;
  }
  long done = write_all(*f, static_cast<const char*>(lpBuffer), long(uBytes));
  if (done == 0) return UINT(HFILE_ERROR);
  return UINT(done);
}

HFILE _lclose(HFILE hFile) {
  OpenedFile* f = lookup(hFile);
  if (!f) return HFILE_ERROR;
  if (!f->creating) {
    close(f->fd);
    *f = OpenedFile{};
    return 0;
  }
  if (commit(*f)) return 0;
  abandon(*f);
  return HFILE_ERROR;
}
