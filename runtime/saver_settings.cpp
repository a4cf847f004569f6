#include "saver_settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

namespace zorb {

namespace {

constexpr const char* kFileName = "vozorb.ini";
constexpr size_t kMaxFileSize = 32767;  // a larger file is no settings file
constexpr int kMaxSpeed = 50;
constexpr int kMaxOption = 3;
constexpr int kMaxListed = 2;
constexpr int kCatalogueSlots = 99;

// The text up to its first NUL, read as the program's reader reads it:
// past the end every character is a NUL.
class Text {
 public:
  explicit Text(const std::string& bytes) : s_(bytes.substr(0, bytes.find('\0'))) {}
  char operator[](size_t i) const { return i < s_.size() ? s_[i] : '\0'; }

  // The position after `key`, looked for only at the first character from
  // `p` that could begin it (the scan stops at a "[" or the end).
  std::optional<size_t> find_check(const char* key, size_t p) const {
    while ((*this)[p] != '[' && (*this)[p] != '\0' && (*this)[p] != key[0]) ++p;
    if ((*this)[p] != key[0]) return std::nullopt;
    const size_t n = std::strlen(key);
    for (size_t i = 0; i < n; ++i)
      if ((*this)[p + i] != key[i]) return std::nullopt;
    return p + n;
  }

 private:
  std::string s_;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_terminator(char c) { return c == '\0' || c == '\n' || c == '\r' || c == ' ' || c == '['; }

// A run of digits of any length; once past the largest speed it stays there.
int digit_run(const Text& t, size_t p) {
  int v = 0;
  for (; is_digit(t[p]); ++p)
    if (v <= kMaxSpeed) v = v * 10 + (t[p] - '0');
  return v;
}

// One or two digits; the first must be one.
int two_digits(const Text& t, size_t p) {
  int v = t[p] - '0';
  if (is_digit(t[p + 1])) v = v * 10 + (t[p + 1] - '0');
  return v;
}

// The host name of vozorb.ini in `dir`: an exact match, else the first in
// byte order that matches without regard to case.
std::string find_settings_file(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == kFileName) {
      best = name;
      break;
    }
    if (name.size() != std::strlen(kFileName)) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(name[i])) == kFileName[i];
    if (same && (best.empty() || name < best)) best = name;
  }
  closedir(d);
  return best;
}

}  // namespace

std::optional<IniSettings> read_settings_text(const std::string& bytes) {
  const Text t(bytes);
  IniSettings s;
  const auto section = t.find_check("[Screen Saver.Zorb]", 0);
  if (!section || !t.find_check("A.04", *section)) return std::nullopt;
  const auto speed = t.find_check("Speed Flashing=", *section);
  if (!speed) return std::nullopt;
  const auto speedexp = t.find_check("Speed Expanding=", *speed);
  if (!speedexp) return std::nullopt;
  const auto option = t.find_check("Option=", *speedexp);
  if (!option) return std::nullopt;
  const auto number = t.find_check("Number of cats=", *option);
  if (!number) return std::nullopt;
  const auto list = t.find_check("Cats=", *number);
  if (!list) return std::nullopt;

  s.interval = digit_run(t, *speed);
  if (s.interval > kMaxSpeed || s.interval < 1) return std::nullopt;
  s.rate = digit_run(t, *speedexp);
  if (s.rate > kMaxSpeed || s.rate < 1) return std::nullopt;
  if (!is_digit(t[*option])) return std::nullopt;
  s.option = two_digits(t, *option);
  if (s.option > kMaxOption || s.option < 1) return std::nullopt;
  if (!is_digit(t[*number])) return std::nullopt;
  const int count = two_digits(t, *number);
  if (count > kMaxListed) return std::nullopt;

  // Each entry and the one character after it.
  s.cats.clear();
  size_t p = *list;
  for (;;) {
    if (is_terminator(t[p])) break;
    if (!is_digit(t[p])) return std::nullopt;
    int entry = t[p] - '0';
    if (!is_terminator(t[p + 1])) {
      if (!is_digit(t[p + 1])) return std::nullopt;
      entry = entry * 10 + (t[p + 1] - '0');
    }
    if (entry >= kCatalogueSlots) return std::nullopt;
    s.cats.push_back(entry);
    const size_t step = entry > 9 ? 3 : 2;
    const bool last = t[p + step - 1] == '\0';
    p += step;
    if (int(s.cats.size()) > count) return std::nullopt;
    if (last) break;
  }
  if (int(s.cats.size()) != count) return std::nullopt;
  return s;
}

std::string settings_file_text(const IniSettings& s) {
  std::string t = "[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=" +
                  std::to_string(s.interval) + "\r\nSpeed Expanding=" + std::to_string(s.rate) +
                  "\r\nOption=" + std::to_string(s.option) +
                  "\r\nNumber of cats=" + std::to_string(s.cats.size()) + "\r\nCats=";
  for (int c : s.cats) t += std::to_string(c) + " ";
  t += "\r\n";
  t.push_back('\0');
  return t;
}

IniSettings stored_settings(const std::string& windir) {
  const std::string name = find_settings_file(windir);
  if (name.empty()) return {};
  const int fd = ::open((windir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st;
  std::string bytes;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxFileSize) {
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += size_t(r);
    }
    bytes.resize(got);
  } else {
    ::close(fd);
    return {};
  }
  ::close(fd);
  return read_settings_text(bytes).value_or(IniSettings{});
}

IniSettings with_choices(IniSettings s, const SettingsChoice& choice) {
  if (choice.option) s.option = *choice.option;
  if (choice.interval) s.interval = *choice.interval;
  if (choice.rate) s.rate = *choice.rate;
  if (choice.cats) s.cats = *choice.cats;
  return s;
}

namespace {

// "zorb-settings-" and 6 letters or digits, as mkdtemp() made them.
bool is_old_settings_dir_name(const char* name) {
  static constexpr char kPrefix[] = "zorb-settings-";
  const size_t n = sizeof kPrefix - 1;
  if (std::strncmp(name, kPrefix, n) != 0 || std::strlen(name) != n + 6) return false;
  for (const char* p = name + n; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p))) return false;
  return true;
}

// Whether `name` in `dir_fd` is a settings directory an older version
// left: a directory (not a link) of ours, private, holding nothing but its
// settings file (ours, a regular file), neither changed in the last
// minute (a run just started may not have read it yet). Removes it then.
void remove_if_left(int dir_fd, const char* name, time_t now) {
  const int d = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (d < 0) return;
  struct stat st;
  bool ok = fstat(d, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
            st.st_mtime < now - 60;
  std::vector<std::string> entries;
  if (ok) {
    const int scan = dup(d);
    DIR* dir = scan >= 0 ? fdopendir(scan) : nullptr;
    if (!dir) {
      if (scan >= 0) ::close(scan);
      ok = false;
    } else {
      while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
          entries.emplace_back(e->d_name);
      closedir(dir);
    }
  }
  struct stat fst;
  ok = ok && entries.size() <= 1 &&
       (entries.empty() ||
        (entries[0] == kFileName &&
         fstatat(d, kFileName, &fst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(fst.st_mode) &&
         fst.st_uid == geteuid() && fst.st_mtime < now - 60));
  if (ok && !entries.empty()) ok = unlinkat(d, kFileName, 0) == 0;
  ::close(d);
  if (ok) unlinkat(dir_fd, name, AT_REMOVEDIR);
}

}  // namespace

void remove_old_settings_dirs() {
  const char* tmp = std::getenv("TMPDIR");
  const int dir_fd =
      ::open(tmp && tmp[0] == '/' ? tmp : "/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  const int scan = dup(dir_fd);
  DIR* dir = scan >= 0 ? fdopendir(scan) : nullptr;
  if (!dir) {
    if (scan >= 0) ::close(scan);
    ::close(dir_fd);
    return;
  }
  std::vector<std::string> found;
  while (dirent* e = readdir(dir))
    if (is_old_settings_dir_name(e->d_name)) found.emplace_back(e->d_name);
  closedir(dir);
  const time_t now = std::time(nullptr);
  for (const std::string& name : found) remove_if_left(dir_fd, name.c_str(), now);
  ::close(dir_fd);
}

}  // namespace zorb
