// The idle watcher's wait, in its module: the first idle source the
// desktop offers, the screen-saver service on X11, the saver as a child,
// and one poll() for all of them and the signals.
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "backend.h"
#include "idle_module.h"
#include "module_key.h"
#include "screensaver_service.h"

namespace zorb {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
// How often the screen-saver service is offered again after its bus went.
constexpr uint64_t kOfferAgainMs = 5000;

uint64_t monotonic_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1'000'000;
}

// After an upgrade the watcher still runs the old executable, whose saver
// (this very executable, /proc/self/exe) refuses the new install's modules.
// The executable installed where this one was, when this one has been
// replaced (renamed over, as a package manager installs it), else nothing.
std::string replacing_executable() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, size_t(n));
  const std::string deleted = " (deleted)";
  if (path.size() <= deleted.size() || path.compare(path.size() - deleted.size(), deleted.size(), deleted) != 0)
    return {};
  path.resize(path.size() - deleted.size());
  if (access(path.c_str(), X_OK) != 0) return {};
  return path;
}

// This process's own command line, as it was started.
std::vector<std::string> own_arguments() {
  std::vector<std::string> args;
  FILE* f = std::fopen("/proc/self/cmdline", "rb");
  if (!f) return args;
  std::string all;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) all.append(chunk, n);
  std::fclose(f);
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\0', at);
    args.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return args;
}

// The saver, a child process of the watcher.
class Saver {
 public:
  ~Saver() { stop(); }
  bool running() const { return pid_ > 0; }

  bool start(const std::vector<std::string>& args, std::string& error) {
    std::vector<std::string> argv_text = {"zorb"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child starts with the signals the watcher keeps for itself
    // unblocked and at their defaults.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : kEndSignals) sigaddset(&defaults, s);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // This very executable, whatever PATH holds or the file has become.
    const int r = posix_spawn(&pid_, "/proc/self/exe", nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (r != 0) {
      pid_ = 0;
      error = std::string("cannot start the saver: ") + std::strerror(r);
      return false;
    }
    return true;
  }

  // Collects the saver when it has ended; true when it has.
  bool reap(int& status) {
    if (pid_ <= 0) return false;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r != pid_) return false;
    pid_ = 0;
    return true;
  }

  // Ends it: SIGTERM, and SIGKILL when it is still there after 3 s.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return;
      }
      const timespec tick{0, 10'000'000};
      nanosleep(&tick, nullptr);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }

  void terminate() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }

 private:
  pid_t pid_ = 0;
};

// The watcher, until a signal ends it or its source is lost.
bool watch_for_idle(const IdleWatch& w) {
  std::ostream& err = *w.err;
  int& end_signal = *w.end_signal;
  const uint64_t idle_ms = w.idle_ms;

  // The signals that end the watcher, and the saver's end, come through
  // one descriptor.
  sigset_t mask, old_mask;
  sigemptyset(&mask);
  for (int s : kEndSignals) sigaddset(&mask, s);
  sigaddset(&mask, SIGCHLD);
  sigprocmask(SIG_BLOCK, &mask, &old_mask);
  struct Restore {
    sigset_t* old;
    ~Restore() { sigprocmask(SIG_SETMASK, old, nullptr); }
  } restore{&old_mask};
  const int sig_fd = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
  if (sig_fd < 0) {
    err << "zorb: cannot wait for signals: " << std::strerror(errno) << "\n";
    return false;
  }
  struct CloseFd {
    int fd;
    ~CloseFd() { close(fd); }
  } close_sig{sig_fd};

  // The first source the desktop offers, GNOME's before the display's own.
  std::unique_ptr<IdleSource> source;
  std::string why_gnome, why_wayland, why_x11;
  source = make_gnome_idle_source(idle_ms, why_gnome);
  if (!source) source = make_wayland_idle_source(idle_ms, why_wayland);
  if (!source) source = make_x11_idle_source(idle_ms, why_x11);
  if (!source) {
    err << "zorb: cannot watch for idle: looked for GNOME's "
           "org.gnome.Mutter.IdleMonitor ("
        << why_gnome << "), Wayland's ext-idle-notify-v1 or org_kde_kwin_idle (" << why_wayland
        << ") and X11's XSync IDLETIME counter (" << why_x11 << ")\n";
    return false;
  }
  err << "zorb: watching for idle through " << source->description() << " (idle time "
      << w.idle_text << ")\n";

  Saver saver;
  // On X11 nothing else may keep the inhibit requests of browsers and
  // video players: the watcher takes them when no one else does.
  // The bus carries that service alone: when it goes, watching goes on
  // without it, and the service is offered again once a bus is back.
  std::unique_ptr<ScreenSaverService> service;
  bool held = false;  // idle came while inhibited
  const bool offers_service = source->description().rfind("X11", 0) == 0;
  bool service_lost = false;   // it was offered, and its bus went
  uint64_t next_offer_ms = 0;  // when to offer it again
  std::function<void()> on_released;
  auto offer_service = [&](bool quiet) {
    auto s = std::make_unique<ScreenSaverService>();
    std::string why;
    if (s->open(why)) {
      service = std::move(s);
      service->on_released = on_released;
      if (saver.running()) service->set_active(true);
      service_lost = false;
      err << "zorb: taking inhibit requests as org.freedesktop.ScreenSaver on the session bus\n";
    } else if (!quiet) {
      err << "zorb: not offering org.freedesktop.ScreenSaver: " << why << "\n";
    }
  };

  const std::vector<std::string>& args = w.saver_args;
  std::string error;
  bool failed = false;
  auto start_saver = [&] {
    if (saver.running()) return;
    if (!saver.start(args, error)) {
      err << "zorb: " << error << "\n";
      return;
    }
    source->saver_started();
    if (service) service->set_active(true);
  };
  source->set_sink([&](IdleEvent e) {
    if (e == IdleEvent::Idle) {
      if (saver.running()) return;
      if ((service && service->inhibited()) || source->desktop_inhibited()) {
        held = true;
        return;
      }
      start_saver();
    } else {
      held = false;
      // The saver ends on input itself; one that cannot see it (under a
      // lock screen) is ended here.
      saver.terminate();
    }
  });
  on_released = [&] {
    if (held && !saver.running()) {
      held = false;
      source->restart_idle_time();
    }
  };
  if (offers_service) offer_service(false);

  while (!end_signal && !failed) {
    pollfd fds[3] = {{sig_fd, POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
    int timeout = -1;
    source->before_poll(fds[1], timeout);
    if (service) service->before_poll(fds[2], timeout);
    if (service_lost) {
      const uint64_t now = monotonic_ms();
      if (now >= next_offer_ms) {
        offer_service(true);
        next_offer_ms = now + kOfferAgainMs;
      }
      if (service) service->before_poll(fds[2], timeout);
      else if (timeout < 0 || timeout > int(kOfferAgainMs)) timeout = int(kOfferAgainMs);
    }
    const int n = poll(fds, service ? 3 : 2, timeout);
    if (n < 0 && errno != EINTR) {
      err << "zorb: poll: " << std::strerror(errno) << "\n";
      failed = true;
    }
    if (n < 0) fds[1].revents = fds[2].revents = 0;
    if (!source->after_poll(fds[1].revents, error)) {
      err << "zorb: " << error << "\n";
      failed = true;
    } else if (service && !service->after_poll(error)) {
      err << "zorb: no longer taking inhibit requests: " << error
          << "; watching goes on, and the service is offered again when a session bus is back\n";
      service.reset();
      service_lost = true;
      next_offer_ms = monotonic_ms() + kOfferAgainMs;
      // Inhibitors were the bus's clients: gone with it.
      if (held && !saver.running()) {
        held = false;
        source->restart_idle_time();
      }
    }
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo si;
      while (read(sig_fd, &si, sizeof si) == ssize_t(sizeof si)) {
        if (si.ssi_signo != SIGCHLD) end_signal = int(si.ssi_signo);
      }
      int status = 0;
      if (saver.reap(status)) {
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
          err << "zorb: the saver ended with exit code " << WEXITSTATUS(status) << "\n";
        source->saver_ended();
        if (service) service->set_active(false);
        // A saver that failed under an executable since replaced: the
        // watcher starts again as the installed one, whose saver matches
        // the installed modules.
        const std::string installed =
            WIFEXITED(status) && WEXITSTATUS(status) != 0 ? replacing_executable() : std::string();
        std::vector<std::string> again = installed.empty() ? std::vector<std::string>() : own_arguments();
        if (!again.empty()) {
          err << "zorb: this watcher's executable was replaced by a new install; starting the watcher again as "
              << installed << "\n"
              << std::flush;
          std::vector<char*> argv;
          for (std::string& a : again) argv.push_back(a.data());
          argv.push_back(nullptr);
          service.reset();
          source.reset();
          sigprocmask(SIG_SETMASK, &old_mask, nullptr);
          execv(installed.c_str(), argv.data());
          sigprocmask(SIG_BLOCK, &mask, nullptr);
          err << "zorb: cannot start " << installed << " (" << std::strerror(errno)
              << "); this watcher ends\n";
          failed = true;
          break;
        }
      }
    }
  }
  saver.stop();
  return !failed;
}

}  // namespace

}  // namespace zorb

extern "C" __attribute__((visibility("default"))) const char* zorb_module_key() { return ZORB_MODULE_KEY; }

extern "C" __attribute__((visibility("default"))) bool zorb_idle_watch(const zorb::IdleWatch* watch) {
  return zorb::watch_for_idle(*watch);
}
