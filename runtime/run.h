// The loader: reads the command line, picks a host, takes the instance lock
// and runs the program's WinMain on the platform.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "headless_host.h"
#include "options.h"
#include "zorb/faults.h"
#include "zorb/gfx.h"
#include "zorb/host_config.h"
#include "zorb/platform.h"
#include "zorb/program.h"

namespace zorb {

// The process entry: zorb [OPTIONS] [--] [PROGRAM COMMAND LINE].
int run_main(int argc, char** argv, const Program& program);

// What the loader asks of a display host for these options.
DisplayConfig display_config(const RunOptions& options);

// What a test may change about a run.
struct RunHooks {
  // Never open a display, whatever the environment says.
  bool force_headless = true;
  // Adjusts the headless host's configuration after the options are applied.
  std::function<void(HeadlessConfig&)> headless;
  // SetTimer faults for the run (set once the platform has started).
  TimerFaults timer_faults;
  // The directory of the instance lock; empty: the usual runtime directory.
  std::string lock_dir;
  // Keep the trace text in the result (as well as in --trace FILE).
  bool capture_trace = false;
  // A headless run ends on SIGTERM, SIGINT and SIGHUP as at its time limit
  // (the process's own run; tests keep the signals' default actions).
  bool headless_signals = false;
};

struct RunResult {
  int exit_code = 0;
  std::string out;  // what the run wrote to standard output (--help, --version)
  std::string err;  // its messages
  bool ran = false;  // WinMain was called
  bool second_instance = false;  // it ran with hPrevInstance set
  // Taken after WinMain returned and before the platform stopped.
  ObjectCounts counts;
  Surface screen;
  // The headless host's view of the run.
  std::optional<Surface> time_up_screen;  // when the --for time was up
  Surface final_frame;                    // everything presented
  std::vector<HeadlessHost::CursorChange> cursor_history;
  bool cursor_visible = true;  // at the end
  uint64_t end_ms = 0;         // virtual time when WinMain returned
  int close_requests = 0;
  std::string trace;  // with capture_trace
  int end_signal = 0;  // the signal that ended the run (the host's end_signal())
};

// Runs the program in this process, as `zorb ARGS...` would (ARGS without
// the program's own name).
RunResult run_program(const Program& program, const std::vector<std::string>& args,
                      const RunHooks& hooks = {});

}  // namespace zorb
