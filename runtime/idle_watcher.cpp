#include "idle_watcher.h"

#include <sys/prctl.h>

#include <cstdlib>
#include <cstring>

#include "idle_duration.h"
#include "idle/idle_module.h"
#include "instance_lock.h"
#include "module_loader.h"

namespace zorb {

namespace {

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
    if (std::string(row->names.back()) == "--idle" || !(row->hosts & kDisplayHost)) continue;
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
  const char* base = std::strrchr(argv0, '/');
  base = base ? base + 1 : argv0;
  if (*base) prctl(PR_SET_NAME, base);
}

std::string idle_lock_target() { return display_lock_name() + "-idle"; }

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
  watch.idle_ms = *options.idle_seconds * 1000;
  watch.idle_text = idle_duration_text(*options.idle_seconds);
  watch.saver_args = saver_arguments(options);
  watch.err = &err;
  watch.end_signal = &end_signal;
  return watch_for_idle(&watch) ? kExitRan : kExitCannotRun;
}

}  // namespace zorb
