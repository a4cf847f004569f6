#include "windows_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "printable.h"

namespace zorb {

namespace {

// Whether the Windows directory is, or can be made, a directory, touching
// nothing; false with what is wrong.
bool check_windows_dir(const std::filesystem::path& p, std::string& why) {
  namespace fs = std::filesystem;
  // The nearest part of the path that exists.
  fs::path q = p;
  struct stat st;
  while (lstat(q.c_str(), &st) != 0) {
    if (errno != ENOENT || !q.has_relative_path()) {
      why = std::strerror(errno);
      return false;
    }
    q = q.parent_path();
  }
  const std::string shown = q == p ? std::string() : " " + printable(q.string(), kPathShown);
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    if (stat(q.c_str(), &target) != 0) {
      const int err = errno;
      std::error_code ec;
      const fs::path to = fs::read_symlink(q, ec);
      why = (shown.empty() ? "a symbolic link" : shown.substr(1) + " is a symbolic link") +
            (ec ? std::string() : " to " + printable(to.string(), kPathShown)) +
            (err == ENOENT ? ", which does not exist"
                           : ", which cannot be followed (" + std::string(std::strerror(err)) + ")");
      return false;
    }
    st = target;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = shown.empty() ? "not a directory" : shown.substr(1) + " is not a directory";
    return false;
  }
  if (q != p && faccessat(AT_FDCWD, q.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    why = "cannot be made in" + shown + " (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

}  // namespace

// The Windows directory, as an absolute path, checked before anything is
// made and made (when it does not exist yet) once the run goes ahead.
bool windows_dir(const std::string& dir, bool given, bool make, std::string& resolved,
                 std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(dir), ec);
  std::string why;
  if (ec) {
    why = ec.message();
  } else if (!make) {
    check_windows_dir(p, why);
  } else {
    if (!fs::exists(p, ec) && !ec) fs::create_directories(p, ec);
    if (ec || !fs::is_directory(p, ec)) why = ec ? ec.message() : "not a directory";
  }
  if (!why.empty()) {
    error = given ? "bad value '" + printable(dir, kPathShown) + "' for --windir: " + why
                  : "cannot make the Windows directory " + printable(dir, kPathShown) + ": " + why;
    return false;
  }
  resolved = p.string();
  return true;
}

std::string default_windows_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/zorb";
  std::string home;
  const char* h = std::getenv("HOME");
  if (h && h[0] == '/') {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    home = pw->pw_dir;
  } else {
    // Never a directory that others may write, such as one under /tmp.
    return {};
  }
  return home + "/.config/zorb";
}

}  // namespace zorb
