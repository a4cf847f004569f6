#include "run.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>

#include "display_choice.h"
#include "instance_lock.h"
#include "time_limit_host.h"
#include "win16.h"
#include "zorb/host_config.h"
#include "zorb/module.h"
#include "zorb/sdl_host.h"

namespace zorb {

namespace {

constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;
constexpr double kDefaultHeadlessSeconds = 60;

// Writes everything to two streams: the trace file and the captured text.
class TeeBuf : public std::streambuf {
 public:
  TeeBuf(std::streambuf* a, std::streambuf* b) : a_(a), b_(b) {}

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char ch = char(c);
    a_->sputc(ch);
    b_->sputc(ch);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    a_->sputn(s, n);
    b_->sputn(s, n);
    return n;
  }
  int sync() override { return (a_->pubsync() == 0 && b_->pubsync() == 0) ? 0 : -1; }

 private:
  std::streambuf* a_;
  std::streambuf* b_;
};

// "/c", "-c" or an empty line: the program opens its setup window, which
// gets a window of its own; anything else starts the saver.
bool is_setup_command(const std::string& cmd) {
  return cmd.empty() || (cmd.size() >= 2 && (cmd[0] == '/' || cmd[0] == '-') && cmd[1] == 'c');
}

DisplayConfig display_config(const RunOptions& o) {
  DisplayConfig d;
  if (o.root || o.window_id) {
    d.mode = DisplayConfig::Mode::Embedded;
    d.window_id = o.window_id.value_or(0);
  } else if (o.window || is_setup_command(o.command_line)) {
    d.mode = DisplayConfig::Mode::Window;
  } else {
    d.mode = DisplayConfig::Mode::FullScreen;
  }
  d.width = o.screen_w;
  d.height = o.screen_h;
  d.scale = o.scale;
  return d;
}

// Opens the first display of the plan that answers. On failure, returns
// null with the one line to print.
std::unique_ptr<Host> open_display(const DisplayPlan& plan, DisplayConfig config, bool embedded,
                                   std::string& line) {
  std::vector<std::string> why;
  for (const DisplayTry& t : plan.tries) {
    config.driver = t.driver;
    config.display = t.name;
    std::string reason;
    if (!display_answers(config, reason)) {
      why.push_back(reason);
      continue;
    }
    std::unique_ptr<Host> host = make_sdl_host(config, reason);
    if (host) return host;
    // A hack that cannot draw into the window it was given has nothing to do.
    line = embedded ? "cannot draw into the given window (" + reason + ")"
                    : "cannot open display " + t.name + " (" + reason + ")";
    return nullptr;
  }
  line = cannot_open_message(plan.tries, why);
  return nullptr;
}

// Makes the Windows directory when it does not exist yet.
bool prepare_windows_dir(const std::string& dir, bool given, std::string& resolved,
                         std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(dir), ec);
  if (!ec && !fs::exists(p, ec) && !ec) fs::create_directories(p, ec);
  if (ec || !fs::is_directory(p, ec)) {
    const std::string why = ec ? ec.message() : std::string("not a directory");
    error = given ? "bad value '" + dir + "' for --windir: " + why
                  : "cannot make the Windows directory " + dir + ": " + why;
    return false;
  }
  resolved = p.string();
  return true;
}

// Everything one run needs, set up before the program starts and torn down
// in reverse order.
int run(const Program& program, const std::vector<std::string>& args, const RunHooks& hooks,
        RunResult& result, std::ostream& out, std::ostream& err) {
  RunOptions opts;
  std::string error;
  if (!parse_run_options(args, opts, error)) {
    err << "zorb: " << error << "\n";
    return 2;
  }
  if (opts.help) {
    out << help_text();
    return 0;
  }
  if (opts.version) {
    out << version_text(program.module_image()) << "\n";
    return 0;
  }

  const bool display_mode = opts.window || opts.root || opts.window_id;
  const bool embedded = opts.root || opts.window_id;
  bool headless = hooks.force_headless || opts.headless || !opts.input_file.empty() ||
                  opts.clock_seconds || !opts.record_file.empty();
  DisplayPlan display_plan;
  if (!headless) {
    display_plan = plan_display(DisplayEnv::from_environment(), opts.display_drivers, embedded);
    if (!display_plan.error.empty()) {
      err << "zorb: " << display_plan.error << "\n";
      return display_plan.error_code;
    }
    headless = display_plan.headless;
    if (display_mode && headless)
      err << "zorb: no display (DISPLAY and WAYLAND_DISPLAY are unset); running headless\n";
  }

  HeadlessConfig hc;
  hc.width = opts.screen_w.value_or(kDefaultWidth);
  hc.height = opts.screen_h.value_or(kDefaultHeight);
  hc.calendar_start = opts.clock_seconds ? *opts.clock_seconds : int64_t(std::time(nullptr));

  RunOutputs outputs;
  outputs.screenshot_path = opts.screenshot_file;
  outputs.record_path = opts.record_file;
  if (opts.for_seconds) outputs.end_ms = uint64_t(std::llround(*opts.for_seconds * 1000));

  if (!opts.input_file.empty() &&
      !load_input_script(opts.input_file, hc.width, hc.height, hc.script, error)) {
    err << "zorb: --input " << error << "\n";
    return 2;
  }

  // A trace file that cannot be written stops the run before anything is
  // made; it is only emptied once the run is sure to go ahead, and one
  // made by this check goes again should the run not.
  bool trace_made = false;
  if (!opts.trace_file.empty()) {
    std::error_code ec;
    trace_made = !std::filesystem::exists(opts.trace_file, ec);
    if (!std::ofstream(opts.trace_file, std::ios::app | std::ios::binary)) {
      err << "zorb: bad value '" << opts.trace_file << "' for --trace: cannot be written\n";
      return 2;
    }
  }

  std::unique_ptr<Host> owned_host;
  HeadlessHost* headless_host = nullptr;
  if (!headless) {
    owned_host = open_display(display_plan, display_config(opts), embedded, error);
    if (!owned_host) {
      // Nothing runs where no one would see it.
      if (trace_made) {
        std::error_code ec;
        std::filesystem::remove(opts.trace_file, ec);
      }
      err << "zorb: " << error << "\n";
      return 1;
    }
  }
  if (!owned_host) {
    // A headless run always has an end: its clock would otherwise run on
    // for ever. Input written for after the end is never delivered.
    if (!outputs.end_ms) outputs.end_ms = uint64_t(std::llround(kDefaultHeadlessSeconds * 1000));
    std::erase_if(hc.script, [&](const ScriptEvent& e) { return e.ms > *outputs.end_ms; });
    outputs.keep_time_up_frame = true;
    if (hooks.headless) hooks.headless(hc);
    std::unique_ptr<HeadlessHost> h = HeadlessHost::create(hc, error);
    headless_host = h.get();
    owned_host = std::move(h);
  }
  // A display host runs in real time until the program ends, unless --for
  // or --screenshot ask for an end; the headless host always has one.
  std::unique_ptr<TimeLimitHost> time_limit;
  if (headless_host || outputs.end_ms || !outputs.screenshot_path.empty()) {
    time_limit = TimeLimitHost::create(*owned_host, outputs, error);
    if (!time_limit) {
      err << "zorb: bad value for --record: " << error << "\n";
      return 2;
    }
  }
  Host* host = time_limit ? static_cast<Host*>(time_limit.get()) : owned_host.get();

  // Files are made only once everything else was found good.
  std::string windir;
  if (!prepare_windows_dir(opts.windir.empty() ? default_windows_dir() : opts.windir,
                           !opts.windir.empty(), windir, error)) {
    err << "zorb: " << error << "\n";
    return 2;
  }

  std::ofstream trace_file;
  if (!opts.trace_file.empty()) {
    trace_file.open(opts.trace_file, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!trace_file) {
      err << "zorb: bad value '" << opts.trace_file << "' for --trace: cannot be written\n";
      return 2;
    }
  }
  std::ostringstream trace_text;
  std::unique_ptr<TeeBuf> tee;
  std::unique_ptr<std::ostream> tee_stream;
  std::ostream* trace = nullptr;
  if (trace_file.is_open() && hooks.capture_trace) {
    tee = std::make_unique<TeeBuf>(trace_file.rdbuf(), trace_text.rdbuf());
    tee_stream = std::make_unique<std::ostream>(tee.get());
    trace = tee_stream.get();
  } else if (trace_file.is_open()) {
    trace = &trace_file;
  } else if (hooks.capture_trace) {
    trace = &trace_text;
  }

  // One program per screen: a second one runs with hPrevInstance set.
  InstanceLock lock;
  const std::string lock_dir = hooks.lock_dir.empty() ? InstanceLock::default_dir() : hooks.lock_dir;
  if (lock.acquire(lock_dir, host->target_name()) == InstanceLock::State::Failed)
    err << "zorb: cannot take the instance lock (" << lock.error() << "); running anyway\n";
  result.second_instance = lock.state() == InstanceLock::State::HeldElsewhere;

  PlatformConfig pc;
  pc.host = host;
  pc.trace = trace;
  pc.windows_dir_host = windir;
  platform_start(pc);
  set_timer_faults(hooks.timer_faults);
  program.new_instance();

  const ModuleImage& image = program.module_image();
  HINSTANCE hInstance = load_module(image);
  // The instance that holds the screen lives in another process; this one
  // stands for it, so that hPrevInstance is a real instance handle.
  HINSTANCE hPrevInstance = result.second_instance ? load_module(image) : HINSTANCE(0);
  std::vector<char> cmdline(opts.command_line.begin(), opts.command_line.end());
  cmdline.push_back('\0');

  int exit_code = 0;
  result.ran = true;
  try {
    exit_code = program.win_main(hInstance, hPrevInstance, cmdline.data(), SW_SHOWNORMAL) & 0xFF;
  } catch (const RunAbandoned& e) {
    err << "zorb: " << e.what() << "\n";
    exit_code = 1;
  } catch (...) {
    platform_stop();
    throw;
  }
  result.counts = object_counts();
  result.screen = screen();
  result.end_signal = host->end_signal();
  platform_stop();

  if (time_limit) {
    if (!time_limit->finish(error)) {
      err << "zorb: " << error << "\n";
      exit_code = 1;
    }
    result.time_up_screen = time_limit->time_up_frame();
    result.close_requests = time_limit->close_requests();
  }
  if (headless_host) {
    result.final_frame = headless_host->frame();
    result.cursor_history = headless_host->cursor_history();
    result.cursor_visible = headless_host->cursor_visible();
    result.end_ms = headless_host->now_ms();
  }
  if (trace) trace->flush();
  result.trace = trace_text.str();
  return exit_code;
}

}  // namespace

std::string default_windows_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/zorb";
  std::string home;
  const char* h = std::getenv("HOME");
  if (h && h[0] == '/') {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  } else {
    home = "/tmp";
  }
  return home + "/.config/zorb";
}

std::string help_text() {
  return R"(Usage: zorb [OPTIONS] [--] [PROGRAM COMMAND LINE]

Runs the Zorb screen saver. What follows the options, joined with single
spaces, is the program's own command line: empty, or beginning with /c or -c,
opens the setup window; anything else (such as /s) starts the saver.

Display:
  --headless          run without a display (the default when DISPLAY and
                      WAYLAND_DISPLAY are both unset)
  --display-driver LIST
                      the displays to try, in order: x11, wayland, x11,wayland
                      (the default) or wayland,x11; without it both, the
                      ones SDL_VIDEODRIVER names first
  --window            show the screen in a window instead of full screen
  --scale N           show each pixel as N x N (1 to 16): a window N times
                      larger, or a full screen of larger pixels
  --screen WxH        the screen's size in pixels (headless default 1024x768)
  -root, --root       run as an XScreenSaver hack on the window named by
                      XSCREENSAVER_WINDOW (or the root window)
  -window-id ID, --window-id ID
                      run as an XScreenSaver hack on window ID (hex 0x... or
                      decimal); with -root or -window-id the program's
                      command line is /s

Files:
  --windir DIR        the directory that stands for the Windows directory,
                      where vozorb.ini is kept (default $XDG_CONFIG_HOME/zorb,
                      else ~/.config/zorb; created when needed)
  --trace FILE        write every traced call, one JSON object a line

The length of a run (--for and --screenshot also on a display, in real time):
  --for SECONDS       end the run after this long by closing the program's
                      windows (virtual time when headless, default 60; on a
                      display the run lasts until the program ends)
  --screenshot FILE.png
                      save the screen as it is when the time is up, before
                      the windows are closed
  --clock SECONDS     the calendar time at start, in seconds since 1970
                      (default now)
  --input FILE        scripted input, one event a line (see below)
  --record FILE.gif   save every presented frame as an animated GIF
  --clock, --input and --record are for headless runs and choose the
  headless host.

  --help              show this text
  --version           show the program's module name and description

Input script: one event a line, MS the virtual time in milliseconds since the
start (never going backwards), X Y in screen pixels; blank lines and lines
starting with # are ignored.
  MS keydown NAME     MS keyup NAME
  MS move X Y
  MS down BUTTON X Y  MS up BUTTON X Y      (BUTTON: left, right or middle)
Key names: A-Z, 0-9, Escape, Return (Enter), Space, Tab, Backspace, F1-F12,
Alt, Shift, Control (Ctrl), Left, Right, Up, Down, Home, End, PageUp,
PageDown, Insert, Delete. The headless cursor starts at the screen's centre.

A bad option or value, or a bad line in the input script, is reported in one
line and ends zorb with exit code 2 before anything runs.
A display that is named (DISPLAY, WAYLAND_DISPLAY) but cannot be opened is
reported in one line and ends zorb with exit code 1 before anything runs.
)";
}

RunResult run_program(const Program& program, const std::vector<std::string>& args,
                      const RunHooks& hooks) {
  RunResult result;
  std::ostringstream out, err;
  result.exit_code = run(program, args, hooks, result, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

int run_main(int argc, char** argv, const Program& program) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  RunHooks hooks;
  hooks.force_headless = false;
  RunResult result;
  int code;
  try {
    code = run(program, args, hooks, result, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "zorb: " << e.what() << "\n";
    return 1;
  }
  // Ended by a signal: the screen is restored and every file closed; the
  // process now ends by that signal's default action.
  if (result.end_signal > 0) {
    std::cout.flush();
    std::cerr.flush();
    ::signal(result.end_signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, result.end_signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(result.end_signal);
  }
  return code;
}

}  // namespace zorb
