// The saver full screen on several monitors: one run of the program per
// monitor, each a process of its own on a screen of its monitor's size, as
// XScreenSaver runs one hack per monitor. The first run (the one the user
// or the idle daemon started) covers the first monitor, holds the
// instance lock and starts the others, this executable again with
// --monitor N. When any of them ends, all end: the first ends its own run
// as a signal would (the program closes and the screen is given back) and
// ends the others with SIGTERM. Should the first be killed outright, the
// others are ended by the kernel (PR_SET_PDEATHSIG).
#pragma once

#include <sys/types.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "options.h"
#include "zorb/gfx.h"
#include "zorb/forwarding_host.h"
#include "zorb/host.h"
#include "zorb/host_config.h"

namespace zorb {

// The monitors that get a run of their own, by their place in the list:
// every monitor with an area, but on X11 (one space that the windows of
// all monitors share) not those that lie wholly inside another: a
// mirrored monitor shows its part of the other's saver (of two alike the
// first is kept). A Wayland output shows one full-screen window of its
// own whatever its place, and each gets one.
std::vector<int> monitors_to_run(const std::vector<Rect>& monitors, bool one_space);

// What one run covers: its own monitor (none: the box of all of them, as
// one screen) and the monitors it starts runs for.
struct MonitorChoice {
  std::optional<int> own;
  std::vector<int> others;
};
// For a run with these options on a display with these monitors. Only the
// saver full screen with --monitors each (the default) on two monitors or
// more starts others; --monitor N covers N alone.
MonitorChoice choose_monitors(const RunOptions& options, const DisplayConfig& display,
                              const std::vector<Rect>& monitors);

// An output file's name for monitor N's run: "-N" before the file name's
// extension ("shot.png" to "shot-1.png"), or after a name without one.
std::string path_for_monitor(const std::string& path, int monitor);

// The command line of monitor N's run, made from the first's through the
// option table: every option as it was given, --monitors left out, the
// output files named for that monitor, then --monitor N, "--" and the
// program's command line.
std::vector<std::string> monitor_run_args(const std::vector<std::string>& args, int monitor);

// The instance lock's name for a run of --monitor N: a lock of its own
// beside the screen's, which the first run holds for all of them.
std::string monitor_lock_target(const std::string& target, std::optional<int> monitor);

// How a process ended: its exit code, or the signal that ended it.
struct ProcessEnd {
  int code = 0;
  int signal = 0;
  bool operator==(const ProcessEnd&) const = default;
};

// How the first run ends, all told: by its own end when it ended first
// (the others are then ended by it), else as the run that ended first
// did; `first_other` is that run's end, when one ended before the first
// run's own. A run that a fault ended (a signal other than SIGTERM, SIGINT
// or SIGHUP: a crash, SIGKILL) ends the first with its own exit code
// kExitOtherMonitorFailed, never by that signal: the first did not crash.
constexpr int kExitOtherMonitorFailed = 1;
bool ended_by_a_fault(const ProcessEnd& end);
// The one line for monitor N's run ended by `signal`.
std::string other_monitor_fault(int monitor, int signal);
ProcessEnd group_end(const ProcessEnd& own, bool own_ended_by_other,
                     const std::optional<ProcessEnd>& first_other);

class MonitorRuns {
 public:
  // What the first does, in a signal handler, when another run ends
  // before it: by default sends itself SIGTERM, which the display host
  // turns into the program's close. Must be async-signal-safe.
  using OnEnd = void (*)();
  static void end_own_run();

  MonitorRuns() = default;
  MonitorRuns(const MonitorRuns&) = delete;
  MonitorRuns& operator=(const MonitorRuns&) = delete;
  // Ends and waits for the runs still going.
  ~MonitorRuns();

  // Starts one process for each command line (argv[0] included) running
  // `exe`, with no shell in between; false with why when one cannot be
  // started (those started are ended again). One group per process.
  bool start(const std::string& exe, const std::vector<std::vector<std::string>>& argvs,
             std::string& error, OnEnd on_end = end_own_run);

  // After the first's own run ended (`own`): ends the others, waits for
  // them and gives the group's end (group_end). `own.signal` is the signal
  // that ended the first's run, if any.
  // A run that a fault ended is told in one line on `err`.
  ProcessEnd finish(const ProcessEnd& own, std::ostream* err = nullptr);

  bool running() const { return !pids_.empty(); }
  const std::vector<pid_t>& pids() const { return pids_; }
  // The run that ended before the first's own, if one did.
  std::optional<ProcessEnd> first_ended() const;

 private:
  std::vector<pid_t> pids_;
  bool finished_ = false;
};

// Monitor N's run sees a calendar N seconds ahead: the program seeds its
// pictures and places from the calendar's seconds, and runs started in
// the same second would otherwise show the same pictures in the same
// places on monitors of one size. The calendar is used for nothing else.
class MonitorClockHost final : public ForwardingHost {
 public:
  MonitorClockHost(Host& inner, int monitor) : ForwardingHost(inner), ahead_(monitor) {}
  int64_t calendar_time() override { return inner().calendar_time() + ahead_; }

 private:
  int64_t ahead_;
};

// Starts the runs of the other monitors for the first run with these
// arguments (this executable again); a failure is a warning on `err` and
// the first runs on alone.
void start_other_monitors(MonitorRuns& runs, const std::vector<std::string>& args,
                          const std::vector<int>& others, std::ostream& err);

}  // namespace zorb
