#include "xscreensaver_list.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "output_file.h"
#include "printable.h"

namespace zorb {

namespace {

constexpr size_t kMaxFile = 1 << 20;

// Where XScreenSaver's own defaults are (its app-defaults file).
const char* const kAppDefaults[] = {"/etc/X11/app-defaults/XScreenSaver",
                                    "/usr/share/X11/app-defaults/XScreenSaver"};

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    lines.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return lines;
}

bool continued(const std::string& line) { return !line.empty() && line.back() == '\\'; }

// The line that starts the list: `name` ("programs:" or "*programs:") at
// its start, after blanks.
bool starts_list(const std::string& line, const std::string& name) {
  const size_t at = line.find_first_not_of(" \t");
  return at != std::string::npos && line.compare(at, name.size(), name) == 0;
}

// The entries of the list that starts at lines[first]: its value joined
// over the continued lines and cut at each "\n".
std::vector<std::string> entries(const std::vector<std::string>& lines, size_t first,
                                 const std::string& name) {
  std::string value;
  for (size_t i = first; i < lines.size(); ++i) {
    std::string l = lines[i];
    if (i == first) l = l.substr(l.find(name) + name.size());
    const bool more = continued(l);
    if (more) l.pop_back();
    value += l;
    if (!more) break;
  }
  std::vector<std::string> out;
  size_t i = 0;
  for (;;) {
    const size_t j = value.find("\\n", i);
    out.push_back(value.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 2;
  }
  return out;
}

// Whether an entry runs zorb: its command's first word after the marks
// XScreenSaver allows before it ("-" for off, a visual such as "GL:", a
// quoted label), by its file name, so that /usr/libexec/xscreensaver/zorb
// counts too.
bool runs_zorb(const std::string& entry, bool& off) {
  size_t i = entry.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  const bool minus = entry[i] == '-';
  if (minus) i = entry.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos) return false;
  // A visual: one word ending in ':'.
  const size_t word_end = entry.find_first_of(" \t", i);
  const std::string word = entry.substr(i, word_end - i);
  if (!word.empty() && word.back() == ':' && word.find('"') == std::string::npos) {
    i = entry.find_first_not_of(" \t", word_end);
    if (i == std::string::npos) return false;
  }
  if (entry[i] == '"') {
    const size_t close = entry.find('"', i + 1);
    if (close == std::string::npos) return false;
    i = entry.find_first_not_of(" \t", close + 1);
    if (i == std::string::npos) return false;
  }
  std::string command = entry.substr(i, entry.find_first_of(" \t", i) - i);
  const size_t slash = command.rfind('/');
  if (slash != std::string::npos) command.erase(0, slash + 1);
  if (command != "zorb") return false;
  off = minus;
  return true;
}

std::string joined(const std::vector<std::string>& lines, bool final_newline) {
  std::string s;
  for (size_t i = 0; i < lines.size(); ++i) {
    s += lines[i];
    if (i + 1 < lines.size() || final_newline) s += '\n';
  }
  return s;
}

std::optional<std::string> home_dir() {
  const char* h = std::getenv("HOME");
  if (h && h[0] == '/') return std::string(h);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return std::string(pw->pw_dir);
  return std::nullopt;
}

// Reads a regular file of at most kMaxFile bytes; false with errno set.
bool read_file(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxFile) {
    const int e = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : EFBIG;
    ::close(fd);
    errno = e;
    return false;
  }
  out.assign(size_t(st.st_size), '\0');
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : EIO;
      ::close(fd);
      errno = e;
      return false;
    }
    got += size_t(n);
  }
  ::close(fd);
  return true;
}

}  // namespace

std::optional<std::string> with_zorb_listed(const std::string& text, const std::string& defaults,
                                            bool& off) {
  std::vector<std::string> lines = split_lines(text);
  const bool final_newline = text.empty() || text.back() == '\n';
  size_t first = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (starts_list(lines[i], "programs:")) {
      first = i;
      break;
    }
    // A continued line's next one belongs to it, whatever it begins with.
    while (continued(lines[i]) && i + 1 < lines.size()) ++i;
  }
  if (first < lines.size()) {
    for (const std::string& e : entries(lines, first, "programs:"))
      if (runs_zorb(e, off)) return std::nullopt;
    std::string& head = lines[first];
    const std::string value = head.substr(head.find("programs:") + 9);
    if (continued(head)) {
      lines.insert(lines.begin() + long(first) + 1, kXScreenSaverEntry);
    } else if (value.find_first_not_of(" \t") == std::string::npos) {
      // An empty list: Zorb is all of it.
      head += "\t\\";
      lines.insert(lines.begin() + long(first) + 1, "\t\t\t\tzorb --root");
    } else {
      // One entry on the line itself: Zorb goes after it.
      head += "\t\\n\\";
      lines.insert(lines.begin() + long(first) + 1, "\t\t\t\tzorb --root");
    }
    return joined(lines, final_newline);
  }

  // No list of the user's own: XScreenSaver's, with Zorb first.
  std::vector<std::string> list = {"programs:\t\\", kXScreenSaverEntry};
  const std::vector<std::string> d = split_lines(defaults);
  size_t at = d.size();
  for (size_t i = 0; i < d.size() && at == d.size(); ++i)
    if (starts_list(d[i], "*programs:")) at = i;
  if (at < d.size()) {
    for (const std::string& e : entries(d, at, "*programs:"))
      if (runs_zorb(e, off)) return std::nullopt;
    const std::string& head = d[at];
    const std::string value = head.substr(head.find("*programs:") + 10);
    if (value.find_first_not_of(" \t\\") != std::string::npos) list.push_back(value);
    for (size_t i = at + 1; i < d.size() && continued(d[i - 1]); ++i) list.push_back(d[i]);
  }
  if (list.size() == 2) list.back() = "\t\t\t\tzorb --root";  // Zorb alone
  std::string s = text;
  if (!s.empty() && s.back() != '\n') s += '\n';
  if (!s.empty()) s += '\n';
  return s + joined(list, true);
}

int add_to_xscreensaver_list(std::ostream& out, std::ostream& err) {
  const std::optional<std::string> home = home_dir();
  if (!home) {
    err << "zorb: --xscreensaver-add: no home directory for ~/.xscreensaver (set HOME)\n";
    return 1;
  }
  std::string path = *home + "/.xscreensaver";
  // A link (to a file kept with one's other settings) stays a link: the
  // file it names is the one replaced.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) {
      err << "zorb: " << printable(path, kPathShown) << ": cannot be read (" << std::strerror(errno)
          << ")\n";
      return 1;
    }
    path = real;
    std::free(real);
  }
  // Another user's file (sudo keeps HOME) would become root's: refused.
  const std::string dir = path.substr(0, path.rfind('/') == 0 ? 1 : path.rfind('/'));
  for (const std::string& p : {path, dir})
    if (stat(p.c_str(), &st) == 0 && st.st_uid != geteuid()) {
      err << "zorb: " << printable(p, kPathShown)
          << " belongs to another user: run zorb --xscreensaver-add as that user\n";
      return 1;
    }
  std::string text;
  const bool exists = read_file(path, text);
  if (!exists && errno != ENOENT) {
    err << "zorb: " << printable(path, kPathShown) << ": cannot be read ("
        << (errno == EINVAL ? "not a file" : std::strerror(errno)) << ")\n";
    return 1;
  }
  std::string defaults;
  if (!exists || text.find("programs:") == std::string::npos)
    for (const char* f : kAppDefaults)
      if (read_file(f, defaults)) break;
  bool off = false;
  const std::optional<std::string> changed = with_zorb_listed(text, defaults, off);
  if (!changed) {
    out << "Zorb is on XScreenSaver's list in " << printable(path, kPathShown) << " already"
        << (off ? ", turned off (tick it in xscreensaver-settings)" : "") << "; nothing changed\n";
    return 0;
  }
  std::string why;
  OutputFile f;
  if (!f.open(path, why) || !f.write(changed->data(), changed->size()) || !f.commit(why)) {
    if (why.empty()) why = cannot_write(path, EIO);
    err << "zorb: " << why << "\n";
    return 1;
  }
  out << "added Zorb to XScreenSaver's list in " << printable(path, kPathShown)
      << (exists ? "" : " (a new file: XScreenSaver's other settings stay its defaults)")
      << "; xscreensaver-settings shows it\n";
  return 0;
}

}  // namespace zorb
