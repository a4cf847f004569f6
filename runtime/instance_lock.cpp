#include "instance_lock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zorb {

namespace {

// FNV-1a: a stable 64-bit digest for names too long to write out.
uint64_t digest(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Every character outside [A-Za-z0-9.:-] written as _XX.
std::string escaped(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
        c == ':' || c == '-') {
      out += char(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "_%02X", c);
      out += buf;
    }
  }
  return out;
}

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The number without leading zeros ("082" -> "82").
std::string plain_number(const std::string& s) {
  const size_t i = s.find_first_not_of('0');
  return i == std::string::npos ? "0" : s.substr(i);
}

// An X display name, [PROTOCOL/][HOST]:DISPLAY[.SCREEN], as ":D.S" when
// the host is this machine (the local socket, "unix", "localhost", the
// loopback address or this host's own name), else "HOST:D.S". Empty when
// it is not a display name.
std::string canonical_display(std::string name) {
  const size_t slash = name.find('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t colon = name.rfind(':');
  if (colon == std::string::npos) return {};
  std::string host = name.substr(0, colon);
  std::string rest = name.substr(colon + 1);
  if (!host.empty() && host.back() == ':') host.pop_back();  // DECnet "host::0"
  const size_t dot = rest.find('.');
  std::string display = rest.substr(0, dot);
  std::string screen = dot == std::string::npos ? "0" : rest.substr(dot + 1);
  if (!all_digits(display) || !all_digits(screen)) return {};
  char self[256] = {};
  const bool own_name = gethostname(self, sizeof self - 1) == 0 && host == self;
  if (host == "unix" || host == "localhost" || host == "127.0.0.1" || host == "::1" ||
      host == "[::1]" || own_name)
    host.clear();
  return host + ":" + plain_number(display) + "." + plain_number(screen);
}

// A Wayland display name as libwayland finds its socket: an absolute path
// as it is, any other name in XDG_RUNTIME_DIR. The socket's path, with
// symbolic links and "." and ".." resolved, is written back as a name in
// XDG_RUNTIME_DIR when it is there ("wayland-1" for both "wayland-1" and
// "$XDG_RUNTIME_DIR/wayland-1"), else as the path.
std::string canonical_wayland(const std::string& name) {
  namespace fs = std::filesystem;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const bool have_runtime = runtime && runtime[0] == '/';
  fs::path socket;
  if (!name.empty() && name[0] == '/')
    socket = name;
  else if (have_runtime && !name.empty())
    socket = fs::path(runtime) / name;
  else
    return name;
  auto resolved = [](const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : r.lexically_normal();
  };
  socket = resolved(socket);
  if (have_runtime) {
    const fs::path inside = socket.lexically_relative(resolved(runtime));
    if (!inside.empty() && inside.is_relative() && *inside.begin() != ".." && inside != ".")
      return inside.string();
  }
  return socket.string();
}

}  // namespace

std::string InstanceLock::default_dir() {
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = std::getenv(var);
    if (v && v[0] == '/') return v;
  }
  return "/tmp";
}

std::string InstanceLock::canonical_target(const std::string& target) {
  // "wayland-NAME": NAME as WAYLAND_DISPLAY gave it.
  if (target.rfind("wayland-", 0) == 0) return "wayland-" + canonical_wayland(target.substr(8));
  // "x11-DISPLAY-WHAT", WHAT being "screen" or a window id (no '-' in it).
  if (target.rfind("x11-", 0) != 0) return target;
  const size_t last = target.rfind('-');
  if (last <= 3) return target;
  const std::string display = canonical_display(target.substr(4, last - 4));
  if (display.empty()) return target;
  return "x11-" + display + target.substr(last);
}

std::string InstanceLock::socket_name(const std::string& dir, const std::string& target) {
  std::string name = "zorb-" + std::to_string(unsigned(geteuid())) + "-" + hex(digest(dir)) + "-";
  const std::string t = escaped(canonical_target(target));
  // sun_path holds 108 bytes, the leading NUL among them.
  constexpr size_t kMax = sizeof(sockaddr_un::sun_path) - 1;
  if (name.size() + t.size() <= kMax) return name + t;
  const std::string tail = "-" + hex(digest(t));
  return name + t.substr(0, kMax - name.size() - tail.size()) + tail;
}

InstanceLock::State InstanceLock::acquire(const std::string& dir, const std::string& target) {
  release();
  error_.clear();
  const std::string name = socket_name(dir, target);
  path_ = "@" + name;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error_ = path_ + ": " + std::strerror(errno);
    return state_ = State::Failed;
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) {
    // Listening, so that a second instance can ask who holds it.
    if (::listen(fd, SOMAXCONN) != 0) {
      error_ = path_ + ": " + std::strerror(errno);
      ::close(fd);
      return state_ = State::Failed;
    }
    fd_ = fd;
    return state_ = State::Acquired;
  }
  const int bind_error = errno;
  ::close(fd);
  if (bind_error != EADDRINUSE) {
    error_ = path_ + ": " + std::strerror(bind_error);
    return state_ = State::Failed;
  }

  // Taken: by one of our own programs, or planted by someone else?
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) {
    error_ = path_ + ": " + std::strerror(errno);
    return state_ = State::Failed;
  }
  int r;
  do r = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), len);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    error_ = path_ + ": taken, and its holder cannot be asked (" + std::strerror(errno) + ")";
    ::close(probe);
    return state_ = State::Failed;
  }
  ucred cred{};
  socklen_t cred_len = sizeof cred;
  const bool known = ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &cred, &cred_len) == 0;
  ::close(probe);
  if (!known) {
    error_ = path_ + ": taken, and its holder cannot be asked (" + std::strerror(errno) + ")";
    return state_ = State::Failed;
  }
  if (cred.uid != geteuid()) {
    error_ = path_ + ": held by another user (uid " + std::to_string(cred.uid) + ")";
    return state_ = State::Failed;
  }
  return state_ = State::HeldElsewhere;
}

void InstanceLock::release() {
  // Closing the socket frees its name; nothing is left behind.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (state_ != State::Failed) state_ = State::None;
}

}  // namespace zorb
