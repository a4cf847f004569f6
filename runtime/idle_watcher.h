// zorb --idle SECONDS: waits for the desktop to be idle, starts the saver
// (zorb /s) as a child on the same display, and waits again once it ends;
// until SIGTERM or SIGINT end it and its saver.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "options.h"

namespace zorb {

// The saver's arguments (without the program name): the options given to
// the watcher that the saver takes, --idle left out, then "--" and the
// program's command line.
std::vector<std::string> saver_arguments(const RunOptions& options);

// The watcher's name for the instance lock: the session's display, with
// "-idle" after it, so that it never meets a saver's.
std::string idle_lock_target();

// zorb --idle-status: asks the watcher running for this display and prints
// its answer; one line when none runs.
int show_idle_status(const std::string& lock_dir, std::ostream& out, std::ostream& err);

// A saver started through /proc/self/exe is called "exe" by ps and pgrep;
// this gives it back the name it was started under (argv[0]'s last part).
void restore_process_name(const char* argv0);

// Runs the watcher; its exit code. A signal that ended it is left in
// `end_signal` (the caller ends by it once everything is closed).
int run_idle_watcher(const RunOptions& options, const std::string& lock_dir, std::ostream& err,
                     int& end_signal);

}  // namespace zorb
