/*
 * Runs one process for each further monitor and ends the whole group when one of them ends.
 * choose_monitors picks the monitors, monitor_run_args rewrites the command line for each, and
 * MonitorRuns::start forks and execs them with a SIGCHLD handler in place. The handler and the
 * MonitorRuns methods share the g_ variables. When a run ends, the handler notes it and calls
 * on_end; once the first's own run is over, finish stops the remaining processes, collects them
 * and works out the group's end.
 */
#include "monitor_runs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zorb {

namespace {

// Edges may touch, so a rectangle is also inside one equal to it; monitors_to_run has to tell that
// case apart itself.
bool inside(const Rect& inner, const Rect& outer) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// The group's state, for the SIGCHLD handler: one group per process.
constexpr int kMaxRuns = 64;
// In these arrays the entries below g_count are in use. start fills an entry before it raises
// g_count, since the handler may run in another thread meanwhile.
pid_t g_pids[kMaxRuns];
int g_status[kMaxRuns];
volatile sig_atomic_t g_reaped[kMaxRuns];
int g_monitors[kMaxRuns];  // each run's monitor, from its --monitor=N
volatile sig_atomic_t g_count = 0;
volatile sig_atomic_t g_first = -1;  // the run that ended first, by its place
volatile sig_atomic_t g_end_sent = 0;  // on_end was called
MonitorRuns::OnEnd g_on_end = nullptr;
struct sigaction g_old_chld{};
// True from start until finish has collected the runs; it keeps a second group from taking over
// the arrays.
bool g_installed = false;

// Several ends can merge into one SIGCHLD, so each call polls every run not yet collected. It
// waits by pid, which leaves the process's other children alone. Of two ends found in one call,
// the one with the lower place counts as first. errno is put back because the interrupted code may
// be about to read it.
void on_child(int) {
  const int saved_errno = errno;
  for (int i = 0; i < g_count; ++i) {
    if (g_reaped[i]) continue;
    int status = 0;
    if (::waitpid(g_pids[i], &status, WNOHANG) != g_pids[i]) continue;
    g_status[i] = status;
    g_reaped[i] = 1;
    if (g_first < 0) g_first = i;
  }
  if (g_first >= 0 && g_on_end && !g_end_sent) {
    // Marked before the call, so that the ends of further runs do not send on_end again.
    g_end_sent = 1;
    g_on_end();
  }
  errno = saved_errno;
}

// A run killed by SIGKILL (9) gives code 137 and signal 9; one that exits with 3 gives code 3 and
// signal 0.
ProcessEnd end_of(int status) {
  if (WIFSIGNALED(status)) return ProcessEnd{128 + WTERMSIG(status), WTERMSIG(status)};
  return ProcessEnd{WIFEXITED(status) ? WEXITSTATUS(status) : 1, 0};
}

// This changes the calling thread's mask alone, so another thread may still run the handler.
// Unblocking does not bring back an earlier mask: it lets SIGCHLD through whatever held before.
void block_children(bool block) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGCHLD);
  ::pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// nanosleep writes the time left into `t`, so an interrupted pause goes on with the rest instead
// of starting over.
void pause_ms(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1'000'000};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace

// The result holds places in `monitors`, not new numbers: an empty entry followed by two separate
// monitors gives {1, 2}. These places become the N of --monitor=N.
std::vector<int> monitors_to_run(const std::vector<Rect>& monitors, bool one_space) {
  std::vector<int> out;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const Rect& r = monitors[i];
    if (r.empty()) continue;
    bool mirrored = false;
    for (size_t j = 0; j < monitors.size() && !mirrored && one_space; ++j) {
      const Rect& o = monitors[j];
      // With 1920x1080 at 0,0 and 1024x768 also at 0,0, the smaller one is dropped; with the
      // smaller one at 1920,0 both stay.
      if (j == i || o.empty() || !inside(r, o)) continue;
      mirrored = r != o || j < i;  // of two alike, the first is kept
    }
    if (!mirrored) out.push_back(int(i));
  }
  return out;
}

MonitorChoice choose_monitors(const RunOptions& o, const DisplayConfig& display,
                              const std::vector<Rect>& monitors) {
  MonitorChoice c;
  if (display.mode != DisplayConfig::Mode::FullScreen) return c;
  // The number is passed on as given, without a look at `monitors`.
  if (o.monitor) {
    c.own = o.monitor;
    return c;
  }
  if (o.monitors_span) return c;
  const std::vector<int> runs =
      monitors_to_run(monitors, display.driver == DisplayConfig::Driver::X11);
  // One monitor (and its mirrors): the box is that monitor, as it always was.
  if (runs.size() < 2) return c;
  c.own = runs.front();
  c.others.assign(runs.begin() + 1, runs.end());
  return c;
}

std::string path_for_monitor(const std::string& path, int monitor) {
  const std::string tag = "-" + std::to_string(monitor);
  const size_t slash = path.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  // The dot is sought in the whole path, so it may belong to a directory: in "a.b/shot" it is at
  // 1, before the name at 4, and monitor 2 gets "a.b/shot-2".
  const size_t dot = path.rfind('.');
  // A name's leading dot starts no extension.
  if (dot == std::string::npos || dot <= name) return path + tag;
  return path.substr(0, dot) + tag + path.substr(dot);
}

// The walk has to stop where parse_run_options stops, or the child would split options and command
// line differently. For monitor 1, "--monitors each --trace run.json /s" becomes "zorb
// --trace=run-1.json --monitor=1 -- /s".
std::vector<std::string> monitor_run_args(const std::vector<std::string>& args, int monitor) {
  std::vector<std::string> out = {"zorb"};
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.empty() || a[0] != '-') break;
    // The desktop settings' switches begin the program's command line.
    if (a.size() >= 2 && std::string("cCsSpPaA").find(a[1]) != std::string::npos &&
        (a.size() == 2 || a[2] == ':'))
      break;
    const char* name = nullptr;
    const OptionRow* row = find_option(a, name);
    if (!row) break;  // not given to a run: its options were read already
    std::string value;
    if (row->kind != OptionKind::Flag) {
      const size_t n = std::char_traits<char>::length(name);
      if (a.size() > n)
        value = a.substr(n + 1);
      else if (i + 1 < args.size())
        value = args[++i];
    }
    if (std::strcmp(row->names.front(), "--monitors") == 0) continue;
    if (row->writes_output) value = path_for_monitor(value, monitor);
    out.push_back(row->kind == OptionKind::Flag ? std::string(name) : std::string(name) + "=" + value);
  }
  out.push_back("--monitor=" + std::to_string(monitor));
  out.push_back("--");
  out.insert(out.end(), args.begin() + std::ptrdiff_t(i), args.end());
  return out;
}

std::string monitor_lock_target(const std::string& target, std::optional<int> monitor) {
  return monitor ? target + "+monitor" + std::to_string(*monitor) : target;
}

bool ended_by_a_fault(const ProcessEnd& end) {
  return end.signal != 0 && end.signal != SIGTERM && end.signal != SIGINT && end.signal != SIGHUP;
}

ProcessEnd group_end(const ProcessEnd& own, bool own_ended_by_other,
                     const std::optional<ProcessEnd>& first_other) {
  // If another run crashed with SIGSEGV and the own run then got SIGTERM, the result is code 1 and
  // signal 0; had the other exited with 0, it is that 0.
  if (own_ended_by_other && first_other)
    return ended_by_a_fault(*first_other) ? ProcessEnd{kExitOtherMonitorFailed, 0} : *first_other;
  return own;
}

std::string other_monitor_fault(int monitor, int signal) {
  const char* what = strsignal(signal);
  return "the saver on monitor " + std::to_string(monitor) + " was ended by signal " +
         std::to_string(signal) + " (" + (what ? what : "unknown") + "); the others are ended too";
}

void MonitorRuns::end_own_run() { ::kill(::getpid(), SIGTERM); }

// `error` must come in empty, because a text in it after the loop is what marks a failed start.
bool MonitorRuns::start(const std::string& exe, const std::vector<std::vector<std::string>>& argvs,
                        std::string& error, OnEnd on_end) {
  if (g_installed || argvs.size() > size_t(kMaxRuns)) {
    error = g_installed ? "the runs of the other monitors were started already"
                        : "too many monitors";
    return false;
  }
  g_count = 0;
  g_first = -1;
  g_end_sent = 0;
  g_on_end = nullptr;  // until all are started
  block_children(true);
  struct sigaction sa{};
  sa.sa_handler = on_child;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  ::sigaction(SIGCHLD, &sa, &g_old_chld);
  g_installed = true;
  finished_ = false;

  const pid_t parent = ::getpid();
  for (const std::vector<std::string>& argv : argvs) {
    // Everything the child needs is made before fork: after it, only
    // async-signal-safe calls until exec.
    std::vector<char*> cargv;
    for (const std::string& s : argv) cargv.push_back(const_cast<char*>(s.c_str()));
    cargv.push_back(nullptr);
    // exec's failure comes back through a pipe that exec closes.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
      error = std::string("cannot make a pipe: ") + std::strerror(errno);
      break;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(report[0]);
      // Ended with the first, however it ends.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      // The death signal covers only a parent that dies after prctl. If the parent is another one
      // by now, the first run is already gone and so the child leaves.
      if (::getppid() != parent) ::_exit(127);
      // A signal mask survives exec, so without this the run would begin with SIGCHLD blocked.
      sigset_t none;
      sigemptyset(&none);
      ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
      ::execv(exe.c_str(), cargv.data());
      const int err = errno;
      ssize_t ignored = ::write(report[1], &err, sizeof err);
      (void)ignored;
      ::_exit(127);
    }
    ::close(report[1]);
    if (pid < 0) {
      ::close(report[0]);
      error = std::string("cannot start a process: ") + std::strerror(errno);
      break;
    }
    // A successful exec closes the last write end and the read gives 0; a failed one delivers its
    // errno. The parent's own write end must be closed before this, or the read would never see
    // the end.
    int err = 0;
    ssize_t n;
    while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // A process whose exec failed is entered too, so that finish collects it.
    g_monitors[g_count] = -1;
    for (const std::string& a : argv)
      if (a.rfind("--monitor=", 0) == 0) g_monitors[g_count] = std::atoi(a.c_str() + 10);
    g_pids[g_count] = pid;
    g_reaped[g_count] = 0;
    g_count = g_count + 1;
    pids_.push_back(pid);
    if (n > 0) {
      error = "cannot run " + exe + ": " + std::strerror(err);
      break;
    }
  }
  if (!error.empty()) {
    // The group does not go ahead: those started are ended again, and
    // their ends do not end the first's run.
    block_children(false);
    finish(ProcessEnd{});
    return false;
  }
  g_on_end = on_end;
  // One that ended while the others were being started (its end seen by
  // another thread's handler) ends the group now.
  if (g_first >= 0 && on_end && !g_end_sent) {
    g_end_sent = 1;
    on_end();
  }
  // A SIGCHLD held back during the start is delivered here, when g_on_end is already set.
  block_children(false);
  return true;
}

std::optional<ProcessEnd> MonitorRuns::first_ended() const {
  const int first = g_first;
  if (!g_installed || first < 0) return std::nullopt;
  return end_of(g_status[first]);
}

ProcessEnd MonitorRuns::finish(const ProcessEnd& own, std::ostream* err) {
  if (finished_ || !g_installed) return own;
  finished_ = true;
  // From here on the ends are the first's to collect.
  block_children(true);
  ::sigaction(SIGCHLD, &g_old_chld, nullptr);
  block_children(false);
  // Taken before any SIGTERM goes out and with the handler removed, so a run that finish itself
  // ends is never counted as first.
  const std::optional<ProcessEnd> first = first_ended();
  const int first_monitor = first ? g_monitors[g_first] : -1;
  for (int i = 0; i < g_count; ++i)
    if (!g_reaped[i]) ::kill(g_pids[i], SIGTERM);
  // A run closes its display at once on SIGTERM; one that does not is
  // killed after a few seconds.
  for (int waited = 0;; waited += 10) {
    bool all = true;
    for (int i = 0; i < g_count; ++i) {
      if (g_reaped[i]) continue;
      int status = 0;
      const pid_t r = ::waitpid(g_pids[i], &status, WNOHANG);
      // ECHILD means there is nothing left to wait for; the run then counts as collected, with
      // status 0.
      if (r == g_pids[i] || (r < 0 && errno == ECHILD)) {
        g_status[i] = status;
        g_reaped[i] = 1;
      } else {
        all = false;
      }
    }
    if (all) break;
    // `waited` grows in steps of 10, so it meets 5000 exactly once, after 500 pauses. The loop
    // then goes on until the killed runs are collected.
    if (waited == 5000)
      for (int i = 0; i < g_count; ++i)
        if (!g_reaped[i]) ::kill(g_pids[i], SIGKILL);
    pause_ms(10);
  }
  g_installed = false;
  g_count = 0;
  g_on_end = nullptr;
  pids_.clear();
  // A SIGTERM counts as the group's doing only if another run had ended before; otherwise the
  // first reports its own end.
  const bool by_other = first && own.signal == SIGTERM;
  if (by_other && ended_by_a_fault(*first) && err)
    *err << "zorb: " + other_monitor_fault(first_monitor, first->signal) + "\n" << std::flush;
  return group_end(own, by_other, first);
}

MonitorRuns::~MonitorRuns() { finish(ProcessEnd{}); }

void start_other_monitors(MonitorRuns& runs, const std::vector<std::string>& args,
                          const std::vector<int>& others, std::ostream& err) {
  if (others.empty()) return;
  std::vector<std::vector<std::string>> argvs;
  for (int m : others) argvs.push_back(monitor_run_args(args, m));
  std::string error;
  // This very executable, whatever PATH says.
  if (!runs.start("/proc/self/exe", argvs, error))
    err << "zorb: cannot start the saver on the other monitors (" << error
        << "); running on the first one only\n";
}

}  // namespace zorb
