/*
 * Derives one name from the display and uses it both to detect a second idle watcher and to reach
 * the running one. The watcher's run loads the idle module, takes the instance lock, then hands
 * the module an IdleWatch holding the time, the saver's arguments and the status socket's name. A
 * status query rebuilds that socket name and copies out the answer, so both sides need the same
 * lock directory and display variables.
 */
#include "idle_watcher.h"

#include <stddef.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>

#include "idle_duration.h"
#include "idle/idle_module.h"
#include "instance_lock.h"
#include "module_loader.h"

namespace zorb {

namespace {

// Wayland wins when both displays are set, and an empty variable counts as unset. With
// WAYLAND_DISPLAY "wayland-1" and XDG_RUNTIME_DIR "/run/user/1000" this gives
// "wayland-/run/user/1000/wayland-1".
std::string display_lock_name() {
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if (wl && *wl) {
    // One name however WAYLAND_DISPLAY spells the socket.
    std::string path = wl;
    if (path[0] != '/') {
      const char* run = std::getenv("XDG_RUNTIME_DIR");
      path = std::string(run ? run : "") + "/" + path;
    }
    return "wayland-" + path;
  }
  const char* x = std::getenv("DISPLAY");
  if (x && *x) return std::string("x11-") + x;
  return "session";
}

}  // namespace

std::vector<std::string> saver_arguments(const RunOptions& options) {
  std::vector<std::string> args;
  for (const auto& [row, text] : options.given) {
    // --idle and the watcher's own options (--idle-inhibit) are not the saver's.
    if (std::string(row->names.back()).rfind("--idle", 0) == 0 || !(row->hosts & kDisplayHost))
      continue;
    args.push_back(row->names.back());
    if (row->kind != OptionKind::Flag) args.push_back(text);
  }
  args.push_back("--");
  args.push_back(options.command_line);
  return args;
}

void restore_process_name(const char* argv0) {
  char comm[32] = {};
  if (prctl(PR_GET_NAME, comm) != 0 || std::strcmp(comm, "exe") != 0 || !argv0) return;
  // "/usr/bin/zorb" becomes "zorb"; a path ending in a slash leaves nothing, and the name stays
  // "exe". The kernel cuts the name to 15 bytes.
  const char* base = std::strrchr(argv0, '/');
  base = base ? base + 1 : argv0;
  if (*base) prctl(PR_SET_NAME, base);
}

std::string idle_lock_target() { return display_lock_name() + "-idle"; }

std::string idle_status_socket(const std::string& lock_dir) {
  return InstanceLock::socket_name(lock_dir, idle_lock_target() + "-status");
}

int show_idle_status(const std::string& lock_dir, std::ostream& out, std::ostream& err) {
  const std::string name = idle_status_socket(lock_dir);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const size_t n = std::min(name.size(), sizeof a.sun_path - 1);
  // An abstract name starts after a NUL byte, left by the zeroed address. The length must count
  // that byte and the name exactly, since trailing zeros would make it a different name.
  std::memcpy(a.sun_path + 1, name.data(), n);
  const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    if (fd >= 0) close(fd);
    err << "zorb: no idle watcher runs for this display (zorb --idle starts one)\n";
    return kExitCannotRun;
  }
  // Believed only when the watcher is ours.
  ucred cred{};
  socklen_t cred_len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cred_len) != 0 || cred.uid != getuid()) {
    close(fd);
    err << "zorb: the idle watcher's socket for this display is held by another user\n";
    return kExitCannotRun;
  }
  // The limit applies to each read, not to the whole answer. A read that times out returns -1 and
  // ends the loop, and text received before that is still printed.
  const timeval limit{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string text;
  char buf[4096];
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) > 0 && text.size() < (1u << 20)) text.append(buf, size_t(got));
  close(fd);
  if (text.empty()) {
    err << "zorb: the idle watcher for this display did not answer\n";
    return kExitCannotRun;
  }
  out << text;
  return kExitRan;
}

int run_idle_watcher(const RunOptions& options, const std::string& lock_dir, std::ostream& err,
                     int& end_signal) {
  // Nothing is watched without the module that knows the desktop's
  // sources: one line, and the run ends.
  std::string error;
  auto watch_for_idle = reinterpret_cast<ZorbIdleWatchFn>(
      open_module_entry({"libzorb-idle.so", "idle watcher module"}, "zorb_idle_watch", error));
  if (!watch_for_idle) {
    err << "zorb: " << error << "\n";
    return kExitCannotRun;
  }

  // Held until this function returns, so the name stays taken for as long as the module watches.
  InstanceLock lock;
  switch (lock.acquire(lock_dir, idle_lock_target())) {
    case InstanceLock::State::HeldElsewhere:
      err << "zorb: an idle watcher already runs for this display; this one ends\n";
      return kExitRan;
    case InstanceLock::State::Failed:
      err << "zorb: cannot take the idle watcher's lock (" << lock.error() << "); watching anyway\n";
      break;
    default:
      break;
  }

  IdleWatch watch;
  // The caller must have set idle_seconds, as it is dereferenced unchecked; 300 seconds become
  // 300000 ms.
  watch.idle_ms = *options.idle_seconds * 1000;
  watch.idle_text = idle_duration_text(*options.idle_seconds);
  watch.saver_args = saver_arguments(options);
  watch.err = &err;
  watch.end_signal = &end_signal;
  watch.inhibit_all = options.idle_inhibit_all;
  watch.status_socket = idle_status_socket(lock_dir);
  return watch_for_idle(&watch) ? kExitRan : kExitCannotRun;
}

}  // namespace zorb
