#include "run.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>

#include "instance_lock.h"
#include "saver_settings.h"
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

bool display_available() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// Makes the Windows directory when it does not exist yet (unless `create`
// is false: a missing one then has no settings file).
bool prepare_windows_dir(const std::string& dir, bool given, bool create, std::string& resolved,
                         std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(dir), ec);
  if (!ec && !fs::exists(p, ec) && !ec) {
    if (!create) {
      resolved = p.string();
      return true;
    }
    fs::create_directories(p, ec);
  }
  if (ec || !fs::is_directory(p, ec)) {
    const std::string why = ec ? ec.message() : std::string("not a directory");
    error = given ? "bad value '" + dir + "' for --windir: " + why
                  : "cannot make the Windows directory " + dir + ": " + why;
    return false;
  }
  resolved = p.string();
  return true;
}

// Why `path` cannot be read, or empty when it can.
std::string unreadable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  std::string why;
  if (fstat(fd, &st) != 0) why = std::strerror(errno);
  else if (S_ISDIR(st.st_mode)) why = std::strerror(EISDIR);
  ::close(fd);
  return why;
}

// Why an output file cannot be made at `path`, or empty when it can: its
// directory must exist and let us write, so that a whole run is not spent
// before the file is found impossible.
std::string unwritable(const std::string& path) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  if (dir.empty()) dir = ".";
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (::stat(dir.c_str(), &st) != 0)
    return "its directory " + dir + " cannot be used: " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode))
    return "its directory " + dir + " cannot be used: " + std::strerror(ENOTDIR);
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return "its directory " + dir + " cannot be written: " + std::strerror(errno);
  return {};
}

// Everything one run needs, set up before the program starts and torn down
// in reverse order.
int run(const Program& program, const std::vector<std::string>& args, const RunHooks& hooks,
        RunResult& result, std::ostream& out, std::ostream& err) {
  RunOptions opts;
  std::string error;
  if (!parse_run_options(args, opts, error)) {
    err << "zorb: " << error << "\n";
    return kExitUsage;
  }
  if (opts.help) {
    out << help_text();
    return kExitRan;
  }
  if (opts.version) {
    out << "zorb " << ZORB_VERSION << "\n" << version_text(program.module_image()) << "\n";
    return kExitRan;
  }
  for (const std::string& w : opts.warnings) err << "zorb: warning: " << w << "\n";

  const bool display_mode = opts.window || opts.root || opts.window_id;
  // An option that only the headless host takes chooses it.
  bool headless = hooks.force_headless || !opts.headless_only.empty() || !display_available();
  if (display_mode && headless && !hooks.force_headless)
    err << "zorb: no display (DISPLAY and WAYLAND_DISPLAY are unset); running headless\n";

  HeadlessConfig hc;
  hc.width = opts.screen_w.value_or(kDefaultWidth);
  hc.height = opts.screen_h.value_or(kDefaultHeight);
  hc.calendar_start = opts.clock_seconds ? *opts.clock_seconds : int64_t(std::time(nullptr));

  RunOutputs outputs;
  outputs.screenshot_path = opts.screenshot_file;
  outputs.record_path = opts.record_file;
  if (opts.for_seconds) outputs.end_ms = uint64_t(std::llround(*opts.for_seconds * 1000));

  if (!opts.input_file.empty()) {
    if (const std::string why = unreadable(opts.input_file); !why.empty()) {
      err << "zorb: --input " << opts.input_file << ": cannot be read: " << why << "\n";
      return kExitUsage;
    }
    if (!load_input_script(opts.input_file, hc.width, hc.height, hc.script, error)) {
      err << "zorb: --input " << error << "\n";
      return kExitUsage;
    }
  }
  for (const auto& [name, path] : {std::pair<const char*, const std::string&>{"--screenshot",
                                                                        opts.screenshot_file},
                                   {"--record", opts.record_file}}) {
    if (path.empty()) continue;
    if (const std::string why = unwritable(path); !why.empty()) {
      err << "zorb: bad value '" << path << "' for " << name << ": " << why << "\n";
      return kExitUsage;
    }
  }

  // A trace file that cannot be written stops the run before anything is
  // made; it is only emptied once the run is sure to go ahead.
  if (!opts.trace_file.empty() && !std::ofstream(opts.trace_file, std::ios::app | std::ios::binary)) {
    err << "zorb: bad value '" << opts.trace_file << "' for --trace: cannot be written\n";
    return kExitUsage;
  }

  std::unique_ptr<Host> owned_host;
  HeadlessHost* headless_host = nullptr;
  if (!headless) {
    owned_host = make_sdl_host(display_config(opts), error);
    if (!owned_host && (opts.root || opts.window_id)) {
      // A hack that cannot draw into the window it was given has nothing to do.
      err << "zorb: cannot draw into the given window (" << error << ")\n";
      return kExitCannotRun;
    }
    if (!owned_host) err << "zorb: no display host (" << error << "); running headless\n";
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
      return kExitUsage;
    }
  }
  Host* host = time_limit ? static_cast<Host*>(time_limit.get()) : owned_host.get();

  // Files are made only once everything else was found good.
  std::string windir;
  const bool own_settings = opts.settings.any();
  if (!prepare_windows_dir(opts.windir.empty() ? default_windows_dir() : opts.windir,
                           !opts.windir.empty(), !own_settings, windir, error)) {
    err << "zorb: " << error << "\n";
    return opts.windir.empty() ? kExitCannotRun : kExitUsage;
  }
  // Settings given on the command line: the program gets a Windows
  // directory of its own with a settings file made from the stored one and
  // them, and reads and checks it as any other. The user's is only read.
  RunSettingsDir run_settings;
  if (own_settings) {
    if (!run_settings.make(with_choices(stored_settings(windir), opts.settings), error)) {
      err << "zorb: " << error << "\n";
      return kExitCannotRun;
    }
    windir = run_settings.path();
  }

  std::ofstream trace_file;
  if (!opts.trace_file.empty()) {
    trace_file.open(opts.trace_file, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!trace_file) {
      err << "zorb: bad value '" << opts.trace_file << "' for --trace: cannot be written\n";
      return kExitUsage;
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
    exit_code = kExitCannotRun;
  } catch (...) {
    platform_stop();
    throw;
  }
  result.counts = object_counts();
  result.screen = screen();
  platform_stop();

  if (time_limit) {
    if (!time_limit->finish(error)) {
      err << "zorb: " << error << "\n";
      exit_code = kExitCannotRun;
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
  try {
    return run(program, args, hooks, result, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "zorb: " << e.what() << "\n";
    return kExitCannotRun;
  }
}

}  // namespace zorb
