// The idle watcher's wait, in its module: the first idle source the
// desktop offers, the screen-saver service where nobody else offers it,
// what the desktop says of its lock, sleep and inhibitions, the saver as a
// child, the socket --idle-status asks, and one poll() for all of them and
// the signals.
#include <signal.h>
#include <spawn.h>
#include <stddef.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "backend.h"
#include "desktop_session.h"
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

// "12 s", "5 min", "5 min 3 s", "1 h 2 min": for the log.
std::string duration_text(uint64_t ms) {
  const uint64_t s = (ms + 500) / 1000;
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600)
    return std::to_string(s / 60) + " min" + (s % 60 ? " " + std::to_string(s % 60) + " s" : "");
  return std::to_string(s / 3600) + " h" +
         (s % 3600 / 60 ? " " + std::to_string(s % 3600 / 60) + " min" : "");
}

std::string clock_text(int64_t when) {
  const time_t t = time_t(when);
  tm local{};
  localtime_r(&t, &local);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Where --idle-status asks: a listening socket in the abstract namespace,
// answered in one go and only to the same user.
class StatusSocket {
 public:
  ~StatusSocket() {
    if (fd_ >= 0) close(fd_);
  }
  bool open(const std::string& name) {
    if (name.empty() || name.size() + 1 > sizeof(sockaddr_un::sun_path)) return false;
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 4) != 0) {
      close(fd_);
      fd_ = -1;
      return false;
    }
    return true;
  }
  int fd() const { return fd_; }
  void answer(const std::string& text) {
    for (;;) {
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      ucred cred{};
      socklen_t len = sizeof cred;
      if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid()) {
        // A reader that does not read is given up on.
        const timeval limit{1, 0};
        setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        size_t done = 0;
        while (done < text.size()) {
          const ssize_t n = send(c, text.data() + done, text.size() - done, MSG_NOSIGNAL);
          if (n <= 0) break;
          done += size_t(n);
        }
      }
      close(c);
    }
  }

 private:
  int fd_ = -1;
};

// The watcher, until a signal ends it or its source is lost.
bool watch_for_idle(const IdleWatch& w) {
  std::ostream& err = *w.err;
  int& end_signal = *w.end_signal;
  const uint64_t idle_ms = w.idle_ms;
  auto log = [&](const std::string& line) { err << "zorb: " << line << "\n" << std::flush; };

  // XScreenSaver on the display is the saver there: two would come, one
  // over the other.
  std::string xss_version;
  if (xscreensaver_runs(xss_version)) {
    log("XScreenSaver " + xss_version +
        " runs on this display and is its saver; to have it show Zorb, add Zorb to its list of "
        "savers (see docs/xscreensaver.md); no idle watcher is started");
    return true;
  }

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
  // Where nothing else takes the inhibit requests of browsers, video
  // players and games (X11 desktops, sway, a GNOME without its settings
  // daemon), the watcher takes them. The bus carries that service: when it
  // goes, watching goes on without it, and the service is offered again
  // once a bus is back.
  std::unique_ptr<ScreenSaverService> service;
  bool service_lost = false;   // it was offered, and its bus went
  uint64_t next_offer_ms = 0;  // when to offer it again
  std::function<void(ScreenSaverService&)> wire_service;  // its callbacks, set below
  auto offer_service = [&](bool quiet) {
    auto s = std::make_unique<ScreenSaverService>(w.inhibit_all);
    std::string why;
    if (s->open(why)) {
      service = std::move(s);
      if (wire_service) wire_service(*service);
      if (saver.running()) service->set_active(true);
      service_lost = false;
      log("taking inhibit requests as org.freedesktop.ScreenSaver on the session bus");
    } else if (!quiet) {
      log("not offering org.freedesktop.ScreenSaver: " + why);
    }
  };
  offer_service(false);
  DesktopSession desktop;
  desktop.open(service != nullptr, w.inhibit_all, log);
  StatusSocket status;
  if (!status.open(w.status_socket)) log("--idle-status cannot reach this watcher: its socket is taken");

  const std::vector<std::string>& args = w.saver_args;
  std::string error;
  bool failed = false;
  bool idle = false;        // the source said idle, no input since
  bool held = false;        // idle came while inhibited
  bool wait_input = false;  // the saver was ended by a lock or sleep: not again before input
  uint64_t started_at = 0;
  std::string ended_by;     // why the watcher ended the saver, for the log
  std::set<std::string> told;
  auto tell_once = [&](const std::string& line) {
    if (!line.empty() && told.insert(line).second) log(line);
  };
  // What holds the saver off now, or "".
  auto holder = [&]() -> std::string {
    if (service && service->inhibited()) {
      for (const auto& i : service->inhibitors())
        if (i.counts) return i.app + " (\"" + i.reason + "\")";
    }
    std::string absent;
    if (source->desktop_inhibited(absent)) return "GNOME's session manager (IsInhibited)";
    tell_once(absent);
    if (desktop.kde_inhibited()) return "KDE's power management (HasInhibition)";
    return "";
  };
  auto end_saver = [&](const std::string& why) {
    if (!saver.running()) return;
    if (ended_by.empty()) ended_by = why;
    saver.terminate();
  };
  auto start_saver = [&] {
    if (saver.running()) return;
    if (!saver.start(args, error)) {
      log(error);
      return;
    }
    started_at = steady_ms();
    ended_by.clear();
    const std::optional<uint64_t> now = source->idle_now_ms();
    log("starting the saver after " + duration_text(now && *now >= idle_ms ? *now : idle_ms) +
        " idle");
    source->saver_started();
    desktop.hold_sleep(true);
    if (service) service->set_active(true);
  };
  auto on_idle = [&] {
    idle = true;
    if (saver.running() || wait_input || desktop.locked()) return;
    const std::string by = holder();
    if (!by.empty()) {
      if (!held) log("idle for " + duration_text(idle_ms) + ", but the saver is held off by " + by);
      held = true;
      return;
    }
    start_saver();
  };
  auto released = [&](uint64_t since_ms) {
    if (held && !saver.running()) {
      held = false;
      source->restart_idle_time(since_ms);
    }
  };
  source->set_sink([&](IdleEvent e) {
    if (e == IdleEvent::Idle) {
      on_idle();
    } else {
      idle = held = wait_input = false;
      // The saver ends on input itself; one that cannot see it (under a
      // lock screen) is ended here.
      end_saver("input");
    }
  });
  wire_service = [&](ScreenSaverService& sv) {
    sv.on_released = released;
    sv.on_activity = [&] {
      // A program says the user is there (a game played with a joystick).
      idle = held = false;
      end_saver("SimulateUserActivity");
      source->restart_idle_time(0);
    };
    sv.idle_now = [&] { return source->idle_now_ms(); };
  };
  if (service) wire_service(*service);
  desktop.on_kde_released = [&] { released(0); };
  desktop.on_event = [&](DesktopSession::Event e, const std::string& by) {
    using E = DesktopSession::Event;
    if (e == E::Locked || e == E::Sleeping) {
      log(std::string(e == E::Locked ? "the session was locked" : "the machine goes to sleep") +
          " (" + by + ")");
      if (saver.running()) end_saver(e == E::Locked ? "the session was locked" : "the machine sleeps");
      // The next saver comes one idle time after the next input.
      if (idle || saver.running()) {
        wait_input = true;
        source->watch_for_input();
      }
      held = false;
    } else if (e == E::Unlocked) {
      log("the session was unlocked (" + by + ")");
    }
  };
  auto status_text = [&] {
    std::string t = "watching through " + source->description() + "\n";
    const std::optional<uint64_t> now = source->idle_now_ms();
    t += "idle now: " + (now ? duration_text(*now) : std::string("not told by this source")) + "\n";
    const std::string ds = source->desktop_state();
    if (!ds.empty()) t += ds + "\n";
    t += "idle time: " + w.idle_text + "\n";
    t += "saver: " + (saver.running() ? "running for " + duration_text(steady_ms() - started_at)
                                      : std::string(held ? "held off" : wait_input ? "waiting for input" : "not running")) +
         "\n";
    t += desktop.state() + "\n";
    if (!service) {
      t += "inhibitors: org.freedesktop.ScreenSaver is another program's\n";
    } else if (service->inhibitors().empty()) {
      t += "inhibitors: none\n";
    } else {
      t += "inhibitors:\n";
      for (const auto& i : service->inhibitors())
        t += "  " + i.app + " \"" + i.reason + "\" since " + clock_text(i.since) + ", " +
             (!i.counts ? "does not count (audio only)"
              : i.gone_at ? "counts (given back, held a few seconds more)"
                          : "counts") +
             "\n";
    }
    return t;
  };

  while (!end_signal && !failed) {
    pollfd fds[6] = {{sig_fd, POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0},
                     {status.fd(), POLLIN, 0}};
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
    desktop.before_poll(&fds[3], timeout);
    const int n = poll(fds, 6, timeout);
    if (n < 0 && errno != EINTR) {
      err << "zorb: poll: " << std::strerror(errno) << "\n";
      failed = true;
    }
    if (n < 0)
      for (pollfd& p : fds) p.revents = 0;
    desktop.after_poll();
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
      released(0);
    }
    if (fds[5].revents & POLLIN) status.answer(status_text());
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo si;
      while (read(sig_fd, &si, sizeof si) == ssize_t(sizeof si)) {
        if (si.ssi_signo != SIGCHLD) end_signal = int(si.ssi_signo);
      }
      int status_code = 0;
      if (saver.reap(status_code)) {
        log("the saver ended after " + duration_text(steady_ms() - started_at) +
            (ended_by.empty() ? std::string() : " (" + ended_by + ")"));
        if (WIFEXITED(status_code) && WEXITSTATUS(status_code) != 0)
          err << "zorb: the saver ended with exit code " << WEXITSTATUS(status_code) << "\n";
        ended_by.clear();
        desktop.hold_sleep(false);
        source->saver_ended();
        if (service) service->set_active(false);
        // A saver that failed under an executable since replaced: the
        // watcher starts again as the installed one, whose saver matches
        // the installed modules.
        const std::string installed =
            WIFEXITED(status_code) && WEXITSTATUS(status_code) != 0 ? replacing_executable() : std::string();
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
