/*
 * Finds out whether the desktop asks for less motion and, if so, turns the chosen settings into
 * still ones. desktop_motion asks its sources in turn: the portal through a hand-written D-Bus
 * exchange, two gsettings children started before it, then the kdeglobals files. Any answer from
 * the portal ends the search; silence passes on to the next source. Outgoing calls are laid out by
 * Writer; what comes back gathers in one buffer, is cut up by message_length and is read through
 * Reader. Children that were started must pass through collect or stop, which close their pipes
 * and wait for them.
 */
#include "desktop_motion.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

// POSIX leaves this declaration to the program. spawn_gsettings hands it on, so that the child
// sees the same session variables.
extern char** environ;

namespace zorb {

namespace {

using Clock = std::chrono::steady_clock;
// The portal's share of the budget: with the default 250 ms, a silent portal still leaves about
// 150 ms for the gsettings children.
constexpr int kPortalMs = 100;

// Never negative, because poll takes a negative timeout as "wait for ever". Once the deadline has
// passed the 0 makes poll look without waiting.
int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// --- D-Bus messages, as little as one method call and its reply need ---

constexpr uint8_t kMethodCall = 1, kMethodReturn = 2, kError = 3;
constexpr uint8_t kNoAutoStart = 2;  // a portal that does not run is not started for us
constexpr uint8_t kFieldPath = 1, kFieldInterface = 2, kFieldMember = 3, kFieldErrorName = 4,
                  kFieldReplySerial = 5, kFieldDestination = 6, kFieldSignature = 8;

// Alignment is counted from the start of `bytes`, so a Writer's output must be placed on an 8-byte
// boundary of the message. method_call sees to that for the body.
class Writer {
 public:
  std::string bytes;
  void align(size_t n) {
    while (bytes.size() % n) bytes.push_back('\0');
  }
  void u8(uint8_t v) { bytes.push_back(char(v)); }
  void u32(uint32_t v) {
    align(4);
    for (int i = 0; i < 4; ++i) bytes.push_back(char((v >> (8 * i)) & 0xFF));  // little-endian
  }
  // Overwrites four bytes that are already there, without aligning: `at` must be the offset of an
  // earlier u32.
  void put_u32_at(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
  }
  // The length leaves out the closing NUL: "Hello" is written as 5 and then six bytes.
  void str(const std::string& s) {
    u32(uint32_t(s.size()));
    bytes += s;
    bytes.push_back('\0');
  }
  // A signature has a single length byte, so it needs no alignment and holds at most 255
  // characters.
  void sig(const std::string& s) {
    u8(uint8_t(s.size()));
    bytes += s;
    bytes.push_back('\0');
  }
  // A header field is a struct, hence the 8-byte boundary, of a code and a variant: the value's
  // type as a signature, then the value. Paths ('o') and strings ('s') are laid out alike; only
  // 'g' differs.
  void field(uint8_t code, char type, const std::string& value) {
    align(8);
    u8(code);
    sig(std::string(1, type));
    if (type == 'g')
      sig(value);
    else
      str(value);
  }
};

std::string method_call(uint32_t serial, uint8_t flags, const char* dest, const char* path,
                        const char* iface, const char* member,
                        const std::vector<std::string>& string_args) {
  // The body is built first because its length stands in the header, ahead of everything else.
  Writer body;
  for (const std::string& a : string_args) body.str(a);
  Writer m;
  m.u8('l');
  m.u8(kMethodCall);
  m.u8(flags);
  m.u8(1);
  m.u32(uint32_t(body.bytes.size()));
  m.u32(serial);
  // Offset 12, after four single bytes, the body's length and the serial. The length of the fields
  // is known only once they are written, so a 0 holds its place; the fields start at 16.
  const size_t len_at = m.bytes.size();
  m.u32(0);
  m.align(8);
  const size_t fields_at = m.bytes.size();
  m.field(kFieldPath, 'o', path);
  m.field(kFieldInterface, 's', iface);
  m.field(kFieldMember, 's', member);
  m.field(kFieldDestination, 's', dest);
  // One 's' for each argument, so two strings give "ss". A call without a body, such as Hello,
  // leaves the field out.
  if (!string_args.empty()) m.field(kFieldSignature, 'g', std::string(string_args.size(), 's'));
  // D-Bus counts the fields without the padding that follows the last one, so this must come
  // before the align below.
  m.put_u32_at(len_at, uint32_t(m.bytes.size() - fields_at));
  // The body starts on an 8-byte boundary, and the padding is required even when the body is
  // empty.
  m.align(8);
  return m.bytes + body.bytes;
}

// Reads one message's values, in its own byte order; any overrun sets `bad`.
class Reader {
 public:
  Reader(const std::string& b, bool big) : b_(b), big_(big) {}
  // Once set it stays set, so a caller can read several values and test it once at the end. The
  // failed read itself gives 0 or an empty string.
  bool bad = false;
  size_t pos = 0;
  // This may step past the end of the data; the next read notices it.
  void align(size_t n) { pos = (pos + n - 1) / n * n; }
  uint8_t u8() {
    if (pos >= b_.size()) return bad = true, 0;
    return uint8_t(b_[pos++]);
  }
  uint32_t u32() {
    align(4);
    if (pos + 4 > b_.size()) return bad = true, 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint32_t byte = uint8_t(b_[pos + size_t(i)]);
      v |= big_ ? byte << (8 * (3 - i)) : byte << (8 * i);
    }
    pos += 4;
    return v;
  }
  std::string str() {
    const uint32_t n = u32();
    // The 1 is the closing NUL, which has to be there but is not part of the result.
    if (bad || pos + n + 1 > b_.size()) return bad = true, std::string();
    std::string s = b_.substr(pos, n);
    pos += n + 1;
    return s;
  }
  std::string sig() {
    const uint8_t n = u8();
    if (bad || pos + n + 1 > b_.size()) return bad = true, std::string();
    std::string s = b_.substr(pos, n);
    pos += size_t(n) + 1;
    return s;
  }

 private:
  // A reference, not a copy: the string must outlive the Reader and stay unchanged meanwhile.
  const std::string& b_;
  bool big_;
};

// The header parts that matching and reading a reply need. The whole message is kept, not just its
// body, because alignment counts from the message's first byte.
struct Message {
  uint8_t type = 0;
  uint32_t reply_serial = 0;
  std::string error_name;
  std::string signature;
  std::string bytes;  // the whole message
  size_t body_at = 0;
  bool big = false;
};

// The length of the message at the start of `buf`, once its fixed header
// is there (0 when more is needed); SIZE_MAX for one that is no message.
size_t message_length(const std::string& buf) {
  // The fixed header: four single bytes, the body's length, the serial and the length of the
  // fields.
  if (buf.size() < 16) return 0;
  const bool big = buf[0] == 'B';
  if (!big && buf[0] != 'l') return SIZE_MAX;
  Reader r(buf, big);
  r.pos = 4;
  const uint64_t body = r.u32();
  r.u32();
  const uint64_t fields = r.u32();
  // Caps of 1 MiB for the body and 64 KiB for the fields keep the caller from gathering an endless
  // message on the word of a wrong length.
  if (body > (1u << 20) || fields > (1u << 16)) return SIZE_MAX;
  // The header is rounded up to 8, the body is not: 61 bytes of fields and a body of 8 give (16 +
  // 61 + 7) / 8 * 8 = 80, and 88 in all.
  return size_t((16 + fields + 7) / 8 * 8 + body);
}

bool parse_message(std::string bytes, Message& m) {
  // `bytes` must be one whole message as message_length measured it; an empty string must not come
  // here.
  m.big = bytes[0] == 'B';
  m.bytes = std::move(bytes);
  Reader r(m.bytes, m.big);
  // Byte 1 is the type and offset 12 the length of the fields. The flags, version, body length and
  // serial in between are not needed.
  r.pos = 1;
  m.type = r.u8();
  r.pos = 12;
  const uint32_t fields = r.u32();
  const size_t end = 16 + fields;
  while (!r.bad && r.pos < end) {
    r.align(8);
    if (r.pos >= end) break;
    const uint8_t code = r.u8();
    const std::string type = r.sig();
    if (type == "u") {
      // A value is read even when its code is of no interest, as that is what moves `pos` on to
      // the next field.
      const uint32_t v = r.u32();
      if (code == kFieldReplySerial) m.reply_serial = v;
    } else if (type == "s" || type == "o") {
      const std::string v = r.str();
      if (code == kFieldErrorName) m.error_name = v;
    } else if (type == "g") {
      const std::string v = r.sig();
      if (code == kFieldSignature) m.signature = v;
    } else {
      return false;  // no header field of another type is defined
    }
  }
  m.body_at = (end + 7) / 8 * 8;
  return !r.bad;
}

// A number or a truth in a variant (nested variants as the portal's older
// Read gives them); nothing for any other type.
std::optional<uint32_t> variant_number(const Message& m) {
  if (m.signature != "v") return std::nullopt;
  Reader r(m.bytes, m.big);
  r.pos = m.body_at;
  // Each pass opens one variant. ReadOne's number is found on the first pass ("u"), Read's on the
  // second ("v", then "u"); the limit of four bounds how deep a reply may nest.
  for (int depth = 0; depth < 4; ++depth) {
    const std::string t = r.sig();
    if (r.bad) return std::nullopt;
    // All three types take four bytes, so one read serves them. A negative "i" comes out as a
    // large number, which the caller does not take for 1.
    if (t == "u" || t == "i" || t == "b") {
      const uint32_t v = r.u32();
      return r.bad ? std::nullopt : std::optional<uint32_t>(v);
    }
    if (t != "v") return std::nullopt;
  }
  return std::nullopt;
}

// Owns a descriptor, so that every early return in portal_reduced_motion closes the socket.
// Copying is barred because two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// True means that something happened, which includes an error or a hang-up; the caller's next call
// on the socket tells which. A signal restarts the wait with only the time that is left.
bool wait_fd(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, ms_left(deadline));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

bool send_all(int fd, const std::string& s, Clock::time_point deadline) {
  size_t done = 0;
  while (done < s.size()) {
    // Without MSG_NOSIGNAL, writing to a bus that has closed the connection would raise SIGPIPE,
    // which by default ends the process.
    const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!wait_fd(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Appends what arrives to `buf`; false at the end, on an error or the deadline.
bool receive(int fd, std::string& buf, Clock::time_point deadline) {
  // Returns after the first chunk; callers loop and look at `buf` again each time.
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      buf.append(chunk, size_t(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    // The deadline counts only when nothing is waiting, so bytes that have already arrived are
    // still taken after it.
    if (errno != EAGAIN || !wait_fd(fd, POLLIN, deadline)) return false;
  }
}

// D-Bus addresses write special bytes as %XX: "/tmp/a%20b" becomes "/tmp/a b". A '%' with fewer
// than two characters after it is kept as it stands.
std::string unescape(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '%' && i + 2 < v.size()) {
      const std::string hex = v.substr(i + 1, 2);
      char* end = nullptr;
      const long c = std::strtol(hex.c_str(), &end, 16);
      if (hex.size() == 2 && end == hex.c_str() + 2) {
        out.push_back(char(c));
        i += 2;
        continue;
      }
    }
    out.push_back(v[i]);
  }
  return out;
}

// A connected socket to the first unix: entry of `address` that answers.
int connect_bus(const std::string& address, Clock::time_point deadline) {
  // The caller owns the descriptor returned. In "unix:path=/run/user/1000/bus,guid=ab" the prefix
  // is cut off, the keys are split at the commas and guid is passed over.
  std::stringstream entries(address);
  std::string entry;
  while (std::getline(entries, entry, ';')) {
    if (entry.rfind("unix:", 0) != 0) continue;
    std::stringstream keys(entry.substr(5));
    std::string kv, path;
    bool abstract = false;
    while (std::getline(keys, kv, ',')) {
      const size_t eq = kv.find('=');
      if (eq == std::string::npos) continue;
      const std::string k = kv.substr(0, eq);
      if (k == "path" || k == "abstract") {
        path = unescape(kv.substr(eq + 1));
        abstract = k == "abstract";
      }
    }
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // An abstract name begins after a NUL in sun_path's first byte, so it has one byte less. The
    // zeroed struct supplies that NUL and, for a path, the closing one.
    const size_t room = sizeof sa.sun_path - (abstract ? 1 : 0);
    if (path.empty() || path.size() >= room) continue;
    std::memcpy(sa.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    // An abstract name is as long as it is, with no NUL after it.
    const socklen_t len = abstract ? socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size())
                                   : socklen_t(sizeof sa);
    // Non-blocking, so that connecting, sending and receiving can all be held to the deadline
    // through wait_fd.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), len) == 0)
      return fd;
    if (errno == EINPROGRESS || errno == EAGAIN) {
      int err = 0;
      socklen_t n = sizeof err;
      // Becoming writable only says that the attempt is over; SO_ERROR says whether it succeeded.
      if (wait_fd(fd, POLLOUT, deadline) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &n) == 0 &&
          err == 0)
        return fd;
    }
    ::close(fd);
  }
  return -1;
}

// --- gsettings as a child process ---

struct Child {
  // -1 here and in `out` stands for a child that was never started; collect then passes over it
  // and its text stays empty.
  pid_t pid = -1;
  int out = -1;
  std::string text;
  // The output has ended or cannot be read. The process itself may still be running.
  bool done = false;
};

// A failure gives a Child with nothing in it, which needs no check by the caller. The parent gives
// up its write end of the pipe in any case: while it held one, read would never report the end of
// the output.
Child spawn_gsettings(const std::vector<std::string>& args) {
  Child c;
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return c;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // The copy on descriptor 1 lacks the close-on-exec flag, so it survives into gsettings while the
  // pipe's own two ends do not.
  posix_spawn_file_actions_adddup2(&fa, p[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // Nothing else of the saver's (the display's connection, the instance
  // lock) reaches the child, close-on-exec or not.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  std::vector<char*> argv;
  std::vector<std::string> all = {"gsettings"};
  all.insert(all.end(), args.begin(), args.end());
  // argv points into the strings of `all`, so the list must be complete before this loop and must
  // live until posix_spawnp returns.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with every signal at its default, whatever the saver set.
  sigset_t all_signals, none;
  sigfillset(&all_signals);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all_signals);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "gsettings", &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(p[1]);
  if (rc != 0) {
    ::close(p[0]);
    return c;
  }
  ::fcntl(p[0], F_SETFL, O_NONBLOCK);
  c.pid = pid;
  c.out = p[0];
  return c;
}

// Reads the children's output to its end or to the deadline; a child that
// has not finished by then is killed. Every child is waited for.
void collect(std::vector<Child>& children, Clock::time_point deadline) {
  for (;;) {
    std::vector<pollfd> fds;
    for (Child& c : children)
      if (c.out >= 0 && !c.done) fds.push_back({c.out, POLLIN, 0});
    if (fds.empty()) break;
    const int r = ::poll(fds.data(), fds.size(), ms_left(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    // Every open child is read, not just the ones poll reported: the pipes are non-blocking, so a
    // quiet one gives EAGAIN and is left for the next round.
    for (Child& c : children) {
      if (c.out < 0 || c.done) continue;
      char buf[1024];
      const ssize_t n = ::read(c.out, buf, sizeof buf);
      // Once 64 KiB are held, further output is read and dropped, so that the child is not stuck
      // on a full pipe and can still exit.
      if (n > 0 && c.text.size() < 65536)
        c.text.append(buf, size_t(n));
      else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        c.done = true;
    }
  }
  for (Child& c : children) {
    if (c.out >= 0) ::close(c.out);
    c.out = -1;
    if (c.pid <= 0) continue;
    // One whose output ended is given 50 ms more to exit; one still there
    // then, or whose output did not end, is killed.
    int status = 0;
    pid_t r = 0;
    for (int tries = c.done ? 50 : 0;; --tries) {
      while ((r = ::waitpid(c.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
      }
      if (r != 0 || tries <= 0) break;
      ::usleep(1000);
    }
    if (r == 0) {
      ::kill(c.pid, SIGKILL);
      // Output cut short by the kill is no answer.
      c.text.clear();
      while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    // gsettings exits with an error when the schema or key does not exist, and that must read as
    // silence too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) c.text.clear();
    // A second collect over the same list then finds nothing to wait for.
    c.pid = -1;
  }
}

// For children whose answer no longer matters: with the deadline already reached, poll does not
// wait, and a child whose output is still open is killed at once.
void stop(std::vector<Child>& children) { collect(children, Clock::now()); }

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// "false" from enable-animations; from the accessibility schema a motion
// key saying reduce, whatever its type ("true", "'reduce'", "uint32 1").
bool gnome_says_reduce(const std::string& animations, const std::string& a11y) {
  if (trim(animations) == "false") return true;
  std::istringstream lines(a11y);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string schema, key, value;
    // Only the first two words are split off; the rest of the line is the value, since "uint32 1"
    // has a space in it.
    words >> schema >> key;
    std::getline(words, value);
    value = trim(value);
    if (key.find("motion") == std::string::npos) continue;
    if (value == "true" || value == "'reduce'" || value == "'reduced'" || value == "uint32 1" ||
        value == "1")
      return true;
  }
  return false;
}

// A missing file gives the same empty text as an empty one, and anything past 64 KiB is cut off.
std::string read_small_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text(65536, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(in.gcount()));
  return text;
}

// A factor other than 0 is an answer as well: false from the user's file ends the search, even if
// a system-wide file says 0. Relative paths in the variables are ignored, as the XDG rules ask.
std::optional<bool> kde_reduced_motion() {
  std::vector<std::string> files;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (config && config[0] == '/')
    files.push_back(std::string(config) + "/kdeglobals");
  else if (home && home[0] == '/')
    files.push_back(std::string(home) + "/.config/kdeglobals");
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::stringstream list(dirs && dirs[0] ? dirs : "/etc/xdg");
  std::string dir;
  while (std::getline(list, dir, ':'))
    if (!dir.empty() && dir[0] == '/') files.push_back(dir + "/kdeglobals");
  // The user's file first: a value there is the one KDE uses.
  for (const std::string& f : files)
    if (const auto v = kde_reduced_motion_text(read_small_file(f))) return v;
  return std::nullopt;
}

}  // namespace

std::string session_bus_address() {
  const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (a && a[0]) return a;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (!run || run[0] != '/') return {};
  const std::string bus = std::string(run) + "/bus";
  struct stat st;
  // An address without a socket behind it would have desktop_motion start two children for
  // nothing.
  if (::stat(bus.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  return "unix:path=" + bus;
}

std::optional<bool> portal_reduced_motion(const std::string& address, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  Fd fd(connect_bus(address, deadline));
  if (fd.get() < 0) return std::nullopt;
  // EXTERNAL: the bus knows us by the socket's credentials.
  std::string auth = std::string(1, '\0') + "AUTH EXTERNAL ";
  static const char hex[] = "0123456789abcdef";
  // The user id goes out as the hex of its decimal digits: 1000 becomes "31303030".
  for (char c : std::to_string(::geteuid())) {
    auth.push_back(hex[(c >> 4) & 0xF]);
    auth.push_back(hex[c & 0xF]);
  }
  auth += "\r\n";
  if (!send_all(fd.get(), auth, deadline)) return std::nullopt;
  std::string buf;
  // The bus answers with one line of text; one that runs past 512 bytes without an end is given
  // up.
  while (buf.find("\r\n") == std::string::npos)
    if (buf.size() > 512 || !receive(fd.get(), buf, deadline)) return std::nullopt;
  if (buf.rfind("OK ", 0) != 0) return std::nullopt;
  // Whatever followed the line is kept, as it is already the start of the binary messages.
  buf.erase(0, buf.find("\r\n") + 2);

  const char* kPortal = "org.freedesktop.portal.Desktop";
  const char* kPath = "/org/freedesktop/portal/desktop";
  const char* kSettings = "org.freedesktop.portal.Settings";
  const std::vector<std::string> args = {"org.freedesktop.appearance", "reduced-motion"};
  // BEGIN has no reply and Hello's need not be awaited, so all three go out together and save
  // round trips. Hello must still be the first call, or the bus refuses the rest.
  std::string out = "BEGIN\r\n";
  out += method_call(1, 0, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "Hello", {});
  out += method_call(2, kNoAutoStart, kPortal, kPath, kSettings, "ReadOne", args);
  if (!send_all(fd.get(), out, deadline)) return std::nullopt;

  // The serial of the call whose reply counts: 2 for ReadOne, 3 for Read. Hello's reply (serial 1)
  // and signals are read and passed over.
  uint32_t waiting = 2;
  for (;;) {
    const size_t len = message_length(buf);
    if (len == SIZE_MAX) return std::nullopt;
    // A message may arrive in pieces, and one receive may bring several; `buf` carries the
    // remainder from round to round.
    if (len == 0 || buf.size() < len) {
      if (!receive(fd.get(), buf, deadline)) return std::nullopt;
      continue;
    }
    Message m;
    const bool parsed = parse_message(buf.substr(0, len), m);
    buf.erase(0, len);
    if (!parsed) return std::nullopt;
    if ((m.type != kMethodReturn && m.type != kError) || m.reply_serial != waiting) continue;
    if (m.type == kError) {
      // A portal older than ReadOne has Read, which wraps the value once more.
      if (waiting == 2 && m.error_name == "org.freedesktop.DBus.Error.UnknownMethod") {
        waiting = 3;
        if (!send_all(fd.get(), method_call(3, kNoAutoStart, kPortal, kPath, kSettings, "Read", args),
                      deadline))
          return std::nullopt;
        continue;
      }
      return std::nullopt;  // no portal, or it does not know the key
    }
    const auto v = variant_number(m);
    if (!v) return std::nullopt;
    // Any number but 1 is a plain "no" rather than nothing, so no further source is asked.
    return *v == 1;
  }
}

std::optional<bool> kde_reduced_motion_text(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  bool in_kde = false;
  std::optional<bool> found;
  while (std::getline(lines, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      in_kde = line == "[KDE]";
      continue;
    }
    if (!in_kde) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || trim(line.substr(0, eq)) != "AnimationDurationFactor") continue;
    const std::string value = trim(line.substr(eq + 1));
    char* end = nullptr;
    const double f = std::strtod(value.c_str(), &end);
    // A value that is not a number to its very end is skipped and leaves an earlier one standing.
    // "0" and "0.0" give true, "0.5" gives false.
    if (value.empty() || end != value.c_str() + value.size()) continue;
    found = f == 0;  // the last one in the group holds, as KConfig reads it
  }
  return found;
}

MotionWish desktop_motion(int budget_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(budget_ms);
  const std::string bus = session_bus_address();
  std::vector<Child> gnome;
  if (!bus.empty()) {
    // Started first, so that they run while the portal is asked.
    gnome.push_back(spawn_gsettings({"get", "org.gnome.desktop.interface", "enable-animations"}));
    // The order matters: gnome_says_reduce below takes [0] as enable-animations and [1] as the
    // accessibility list.
    gnome.push_back(spawn_gsettings({"list-recursively", "org.gnome.desktop.a11y.interface"}));
    // A portal on the session bus answers in a few milliseconds; one that
    // does not answer soon is taken to say nothing.
    if (const auto portal = portal_reduced_motion(bus, std::min(kPortalMs, ms_left(deadline)))) {
      // Needed before returning, as a Child does not clean up after itself.
      stop(gnome);
      return {*portal, *portal ? "the settings portal's reduced-motion" : ""};
    }
    collect(gnome, deadline);
    if (gnome_says_reduce(gnome[0].text, gnome[1].text))
      return {true, "GNOME's animation settings"};
  }
  // Reached without a session bus too, since this source is just files.
  if (kde_reduced_motion().value_or(false)) return {true, "KDE's AnimationDurationFactor"};
  return {};
}

std::optional<IniSettings> reduced_motion_settings(RunOptions::Motion motion, bool headless,
                                                   const IniSettings& chosen, std::string& why) {
  constexpr int kStill = 1, kLeastInterval = 20;
  // With the still option already chosen, or full motion asked for, there is nothing to replace;
  // the desktop is not asked and `why` stays as it was.
  if (chosen.option == kStill || motion == RunOptions::Motion::Full) return std::nullopt;
  if (motion == RunOptions::Motion::Reduced) {
    why = "--motion reduced";
  } else {
    // Tested after --motion reduced, which therefore holds in a headless run as well.
    if (headless) return std::nullopt;
    const MotionWish wish = desktop_motion();
    if (!wish.reduce) return std::nullopt;
    why = wish.source;
  }
  IniSettings shown = chosen;
  shown.option = kStill;
  // An interval of 5 becomes 20, one of 45 stays 45.
  shown.interval = std::max(chosen.interval, kLeastInterval);
  return shown;
}

}  // namespace zorb
