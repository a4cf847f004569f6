#include "run.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <streambuf>

#include "display_choice.h"
#include "host_choice.h"
#include "icon.h"
#include "idle_watcher.h"
#include "instance_lock.h"
#include "monitor_runs.h"
#include "saver_place.h"
#include "output_file.h"
#include "printable.h"
#include "desktop_motion.h"
#include "saver_settings.h"
#include "time_limit_host.h"
#include "user_pictures.h"
#include "version_notice.h"
#include "xscreensaver_list.h"
#include "windows_dir.h"
#include "win16.h"
#include "zorb/display_probe.h"
#include "zorb/host_config.h"
#include "zorb/module.h"

namespace zorb {

namespace {

constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;
constexpr double kDefaultHeadlessSeconds = 60;

// The trace file's stream: whole records go to the file, each in one write
// when it is a pipe or a device (so a reader never sees half a record), a
// block of records at a time when it is written aside. Failures are kept by
// the file and reported at the end of the run.
class TraceFileBuf : public std::streambuf {
 public:
  explicit TraceFileBuf(OutputFile& file) : file_(file) {}
  // Writes what is left.
  void drain() {
    if (!buf_.empty()) file_.write(buf_.data(), buf_.size());
    buf_.clear();
  }

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) buf_.push_back(char(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    buf_.append(s, size_t(n));
    return n;
  }
  // The trace is flushed after every record.
  int sync() override {
    if (file_.direct() || buf_.size() >= kBlock) drain();
    return 0;
  }

 private:
  static constexpr size_t kBlock = 65536;
  OutputFile& file_;
  std::string buf_;
};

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

// Standard error a line at a time: each whole line goes out in one
// write(), so that the lines of two processes writing to one terminal or
// log (a watcher and its saver, the runs of several monitors) never run
// into each other as pieces of them would.
class LineBuf : public std::streambuf {
 public:
  explicit LineBuf(int fd) : fd_(fd) {}
  void drain(bool all) {
    const size_t end = all ? buf_.size() : buf_.rfind('\n') + 1;  // npos + 1 == 0
    size_t done = 0;
    while (done < end) {
      const ssize_t n = ::write(fd_, buf_.data() + done, end - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    buf_.erase(0, end);
  }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    buf_.push_back(char(c));
    if (c == '\n') drain(false);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    buf_.append(s, size_t(n));
    if (std::memchr(s, '\n', size_t(n))) drain(false);
    return n;
  }
  // A flush sends the whole lines; a line's beginning waits for its end.
  int sync() override {
    drain(false);
    return 0;
  }

 private:
  int fd_;
  std::string buf_;
};

}  // namespace

DisplayConfig display_config(const RunOptions& o) {
  DisplayConfig d;
  if (o.root || o.window_id) {
    d.mode = DisplayConfig::Mode::Embedded;
    d.window_id = o.window_id.value_or(0);
  } else if (is_setup_command(o.command_line) && !o.window && !o.desktop && !o.screen_w &&
             o.scale == 1 && o.screenshot_file.empty()) {
    // The setup on the desktop: each of its windows a window of its own.
    // A screen of a chosen size or scale, or one to be photographed, is
    // shown whole in one window instead, as --desktop does.
    d.mode = DisplayConfig::Mode::Native;
  } else if (o.window || o.desktop || is_setup_command(o.command_line)) {
    d.mode = DisplayConfig::Mode::Window;
  } else {
    d.mode = DisplayConfig::Mode::FullScreen;
  }
  d.width = o.screen_w;
  d.height = o.screen_h;
  d.scale = o.scale;
  d.icon = &program_icon();
  d.keeps_frames = !o.screenshot_file.empty() || !o.record_file.empty();
  return d;
}

namespace {

// The first run of several monitors names itself to the runs it starts
// (its pid in this variable), so that they leave the keyboard to it.
constexpr const char* kFirstRunVariable = "ZORB_FIRST_RUN";

bool started_by_first_run(const RunOptions& opts) {
  const char* v = std::getenv(kFirstRunVariable);
  return opts.monitor && v && std::to_string(::getppid()) == v;
}

// Opens the first display of the plan that answers. On failure, returns
// null with the one line to print.
// `window_place`: for a window handed over on a display of several
// monitors, the one that holds it (saver_place.h), else -1.
std::unique_ptr<Host> open_display(const DisplayPlan& plan, DisplayConfig config, bool embedded,
                                   const RunOptions& opts, MonitorChoice& monitors, int& window_place,
                                   std::string& line) {
  std::vector<std::string> why;
  for (const DisplayTry& t : plan.tries) {
    config.driver = t.driver;
    config.display = t.name;
    std::string reason;
    if (!display_host_answers(config, reason)) {
      why.push_back(reason);
      continue;
    }
    std::vector<Rect> heads;  // none when they cannot be listed: one screen, as before
    std::string unlisted;
    display_host_monitors(config, heads, unlisted);
    monitors = choose_monitors(opts, config, heads);
    config.monitor = monitors.own;
    config.keyboard = !started_by_first_run(opts);
    window_place = embedded && heads.size() > 1 ? window_monitor(config, config.window_id) : -1;
    std::unique_ptr<Host> host = open_display_host(config, reason);
    if (host) return host;
    // A hack that cannot draw into the window it was given has nothing to do.
    line = embedded ? "cannot draw into the given window (" + reason + ")"
                    : "cannot open display " + t.name + " (" + reason + ")";
    return nullptr;
  }
  line = cannot_open_message(plan.tries, why);
  return nullptr;
}

// Whether two names are one regular file (or would be, once made).
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  const bool a_is = stat(a.c_str(), &sa) == 0, b_is = stat(b.c_str(), &sb) == 0;
  if (a_is && b_is)
    return S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
  if (a_is || b_is) return false;
  std::error_code e1, e2;
  const auto ca = std::filesystem::weakly_canonical(a, e1);
  const auto cb = std::filesystem::weakly_canonical(b, e2);
  return !e1 && !e2 && ca == cb;
}

// Everything one run holds, set up phase by phase before the program starts
// and torn down in reverse order. Members that refer to others come after
// them.
struct Run {
  Run(const Program& p, const std::vector<std::string>& a, const RunHooks& h, RunResult& r,
      std::ostream& o, std::ostream& e)
      : program(p), args(a), hooks(h), result(r), out(o), err(e) {}

  const Program& program;
  const std::vector<std::string>& args;
  const RunHooks& hooks;
  RunResult& result;
  std::ostream& out;
  std::ostream& err;

  RunOptions opts;
  bool embedded = false;
  bool headless = false;
  bool unseen = false;  // headless for want of a display, with nothing to write
  DisplayPlan display_plan;
  HeadlessConfig hc;
  RunOutputs outputs;
  std::string windir;
  std::string windir_given;
  std::string windir_problem;  // why there is no Windows directory to use
  bool own_settings = false;

  std::unique_ptr<Host> owned_host;
  HeadlessHost* headless_host = nullptr;
  std::unique_ptr<TimeLimitHost> time_limit;
  MonitorChoice monitors;
  std::optional<MonitorClockHost> monitor_clock;
  int place = 0;  // among the savers side by side (saver_place.h)
  int window_place = -1;  // the monitor that holds the window handed over
  Host* host = nullptr;

  OutputFile trace_file;
  std::ostringstream trace_text;
  std::unique_ptr<TraceFileBuf> trace_buf;
  std::unique_ptr<std::ostream> trace_stream;
  std::unique_ptr<TeeBuf> tee;
  std::ostream* trace = nullptr;
  InstanceLock lock;
  bool abandoned = false;

  // Each phase returns the exit code of a run that ends there.
  std::optional<int> check_command_line_and_files();
  std::optional<int> open_host();
  int run_program();
  int put_outputs_in_place(int exit_code);
};

// Reads the command line and checks every file the run names. Everything
// is checked before any file is opened, and the outputs are opened last: a
// refused run makes, cuts or changes nothing.
std::optional<int> Run::check_command_line_and_files() {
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
    out << "zorb " << ZORB_VERSION << "\n" << version_text(program.module_image()) << "\n"
        << kCopyrightLine << "\n" << kVersionNotice;
    return kExitRan;
  }
  for (const std::string& w : opts.warnings) err << "zorb: warning: " << w << "\n";
  if (opts.idle_status)
    return show_idle_status(hooks.lock_dir.empty() ? InstanceLock::default_dir() : hooks.lock_dir, out, err);
  if (opts.idle_seconds)
    return run_idle_watcher(opts, hooks.lock_dir.empty() ? InstanceLock::default_dir() : hooks.lock_dir,
                            err, result.end_signal);
  if (opts.cat_command.kind != CatCommand::Kind::None)
    return run_cat_command(opts.cat_command, out, err);
  if (opts.xscreensaver_add) return add_to_xscreensaver_list(out, err);

  const bool display_mode = opts.window || opts.desktop || opts.root || opts.window_id;
  embedded = opts.root || opts.window_id;
  // An option that only the headless host takes chooses it.
  headless = hooks.force_headless || !opts.headless_only.empty();
  if (!headless) {
    display_plan = plan_display(DisplayEnv::from_environment(), opts.display_drivers, embedded);
    if (!display_plan.error.empty()) {
      err << "zorb: " << display_plan.error << "\n";
      return display_plan.error_code;
    }
    headless = display_plan.headless;
    unseen = headless && opts.screenshot_file.empty() && opts.record_file.empty() && opts.trace_file.empty();
    if (display_mode && headless && !unseen)
      err << "zorb: no display (DISPLAY and WAYLAND_DISPLAY are unset); running headless\n";
  }

  hc.width = opts.screen_w.value_or(kDefaultWidth);
  hc.height = opts.screen_h.value_or(kDefaultHeight);
  hc.calendar_start = opts.clock_seconds ? *opts.clock_seconds : int64_t(std::time(nullptr));

  outputs.screenshot_path = opts.screenshot_file;
  outputs.record_path = opts.record_file;
  if (opts.for_seconds) outputs.end_ms = uint64_t(std::llround(*opts.for_seconds * 1000));

  if (!opts.input_file.empty() &&
      !load_input_script(opts.input_file, hc.width, hc.height, hc.script, error)) {
    err << "zorb: --input " << error << "\n";
    return kExitUsage;
  }

  windir_given = opts.windir.empty() ? default_windows_dir() : opts.windir;
  // With settings given on the command line the user's Windows directory is
  // only read, never made. Without a usable one the saver runs with the
  // defaults; only the setup window needs a place to store its settings.
  own_settings = opts.settings.any();
  if (windir_given.empty()) {
    if (is_setup_command(opts.command_line)) {
      err << "zorb: no Windows directory to store the settings in: give --windir DIR, or set "
             "HOME or XDG_CONFIG_HOME\n";
      return kExitCannotRun;
    }
    windir_problem = "no Windows directory (neither XDG_CONFIG_HOME nor HOME is set, and the "
                     "password database gives no home directory)";
  } else if (own_settings) {
    std::error_code ec;
    windir = std::filesystem::absolute(windir_given, ec).string();
  } else if (!windows_dir(windir_given, !opts.windir.empty(), false, windir, error)) {
    if (!opts.windir.empty()) {
      err << "zorb: " << error << "\n";
      return kExitUsage;
    }
    windir_problem = error;
  }
  const std::pair<const char*, const std::string*> files[] = {
      {"--input", &opts.input_file},
      {"--trace", &opts.trace_file},
      {"--screenshot", &opts.screenshot_file},
      {"--record", &opts.record_file}};
  for (size_t i = 1; i < std::size(files); ++i) {
    const auto& [name, path] = files[i];
    if (path->empty()) continue;
    bool unsafe = false;
    if (!OutputFile::check(*path, error, &unsafe)) {
      err << "zorb: " << name << " " << error << "\n";
      return unsafe ? kExitCannotRun : kExitUsage;
    }
    // An output would replace the script, or another output.
    for (size_t j = 0; j < i; ++j) {
      const auto& [other, other_path] = files[j];
      if (!other_path->empty() && same_file(*path, *other_path)) {
        err << "zorb: " << other << " and " << name << " name the same file "
            << printable(*path, kPathShown) << "\n";
        return kExitUsage;
      }
    }
  }
  return std::nullopt;
}

// Opens the display (or makes the headless host) and, when the run has an
// end, a screenshot or a recording, the time limit that opens their files.
std::optional<int> Run::open_host() {
  std::string error;
  if (!headless) {
    owned_host = open_display(display_plan, display_config(opts), embedded, opts, monitors, window_place, error);
    if (!owned_host) {
      // Nothing runs where no one would see it (and no output was opened yet).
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
    hc.take_signals = hooks.headless_signals;
    if (hooks.headless) hooks.headless(hc);
    std::unique_ptr<HeadlessHost> h = make_headless_host(hc, error);
    headless_host = h.get();
    owned_host = std::move(h);
  }
  // A display host runs in real time until the program ends, unless --for
  // or --screenshot ask for an end; the headless host always has one. Its
  // files are put in place together with the trace, at the very end.
  outputs.hold_outputs = true;
  if (headless_host || outputs.end_ms || !outputs.screenshot_path.empty()) {
    time_limit = TimeLimitHost::create(*owned_host, outputs, error);
    if (!time_limit) {
      err << "zorb: " << error << "\n";
      return kExitUsage;
    }
  }
  host = time_limit ? static_cast<Host*>(time_limit.get()) : owned_host.get();
  // xsecurelock asks its saver for a reset with SIGUSR1 when its password
  // prompt closes (or ends one that takes it so): the window is whole again
  // through its exposures, so the cheapest reset is none, and the run goes on.
  if (!is_setup_command(opts.command_line)) ::signal(SIGUSR1, SIG_IGN);
  // Each monitor's run sees its own calendar (see MonitorClockHost).
  place = is_setup_command(opts.command_line)
              ? 0
              : saver_place(opts.monitor, embedded, std::getenv("XSCREENSAVER_SAVER_INDEX"), window_place);
  if ((opts.monitor || place) && !headless_host)
    host = &monitor_clock.emplace(*host, opts.monitor ? *opts.monitor : place);
  return std::nullopt;
}

// Opens the trace, makes the Windows directory, takes the instance lock and
// runs WinMain on the platform; returns its exit code.
int Run::run_program() {
  std::string error;
  if (!opts.trace_file.empty() && !trace_file.open(opts.trace_file, error)) {
    err << "zorb: --trace " << error << "\n";
    return kExitUsage;
  }
  if (!own_settings && windir_problem.empty() &&
      !windows_dir(windir_given, !opts.windir.empty(), true, windir, error)) {
    if (!opts.windir.empty()) {
      err << "zorb: " << error << "\n";
      return kExitUsage;
    }
    windir_problem = error;
  }
  if (!windir_problem.empty()) {
    // Nothing is read, and the setup window's Ok shows that it cannot store.
    err << "zorb: warning: " << windir_problem
        << (is_setup_command(opts.command_line) ? "; the settings cannot be stored"
                                                : "; running with the default settings")
        << "\n";
    windir.clear();
  }
  trace_buf = std::make_unique<TraceFileBuf>(trace_file);
  if (trace_file.is_open() && hooks.capture_trace) {
    tee = std::make_unique<TeeBuf>(trace_buf.get(), trace_text.rdbuf());
    trace_stream = std::make_unique<std::ostream>(tee.get());
    trace = trace_stream.get();
  } else if (trace_file.is_open()) {
    trace_stream = std::make_unique<std::ostream>(trace_buf.get());
    trace = trace_stream.get();
  } else if (hooks.capture_trace) {
    trace = &trace_text;
  }

  // One program per screen: a second one runs with hPrevInstance set.
  const std::string lock_dir = hooks.lock_dir.empty() ? InstanceLock::default_dir() : hooks.lock_dir;
  if (lock.acquire(lock_dir, monitor_lock_target(host->target_name(), opts.monitor)) ==
      InstanceLock::State::Failed)
    err << "zorb: cannot take the instance lock (" << lock.error() << "); running anyway\n";
  result.second_instance = lock.state() == InstanceLock::State::HeldElsewhere;
  // The first run on several monitors starts the others' runs.
  MonitorRuns monitor_runs;
  if (!result.second_instance && !monitors.others.empty()) {
    ::setenv(kFirstRunVariable, std::to_string(::getpid()).c_str(), 1);
    start_other_monitors(monitor_runs, args, monitors.others, err);
    ::unsetenv(kFirstRunVariable);
  }

  PlatformConfig pc;
  pc.host = host;
  pc.trace = trace;
  pc.windows_dir_host = windir;
  // Settings given on the command line: the program reads a settings file
  // made from the stored one and them, held in memory in its Windows
  // directory, and checks it as any other. The user's is only read.
  // So do the runs of a saver on several monitors after the first, each
  // starting at its own place in the choice of cats, and the desktop's wish
  // for reduced motion; the stored settings and the setup window's choice
  // stay as they are.
  std::optional<IniSettings> reduced;
  if (!is_setup_command(opts.command_line) && !result.second_instance) {
    const IniSettings chosen =
        own_settings ? with_choices(stored_settings(windir), opts.settings) : stored_settings(windir);
    std::string why;
    reduced = reduced_motion_settings(opts.motion, headless_host != nullptr, chosen, why);
    if (reduced)
      err << "zorb: reduced motion (" << why << "): the pictures Still, every "
          << reduced->interval << " seconds, instead of " << (chosen.option == 2 ? "Floating" : "Expanding")
          << "; --motion full shows " << (chosen.option == 2 ? "Floating" : "Expanding") << "\n";
  }
  if (own_settings || place || reduced) {
    pc.memory_files.emplace_back(
        "vozorb.ini",
        settings_file_text(at_place(reduced ? *reduced : with_choices(stored_settings(windir), opts.settings),
                                    place)));
    remove_old_settings_dirs();
  }
  platform_start(pc);
  set_timer_faults(hooks.timer_faults);
  program.new_instance();

  UserPictureImage user_pictures;
  const ModuleImage& image = user_pictures.make(program.module_image(), list_user_pictures(err));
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
  } catch (const DisplayLost& e) {
    err << "zorb: " << e.what() << "\n";
    exit_code = kExitCannotRun;
  } catch (const RunAbandoned& e) {
    err << "zorb: " << e.what() << "; the run's files are left as they were\n";
    exit_code = kExitCannotRun;
    abandoned = true;
  } catch (...) {
    platform_stop();
    throw;
  }
  result.counts = object_counts();
  // The screen's last pixels, unless the display keeps them alone.
  if (!screen_on_server()) result.screen = screen();
  result.end_signal = host->end_signal();
  platform_stop();
  // When one monitor's run ends, all end, and the first as the one that ended.
  const ProcessEnd group = monitor_runs.finish({exit_code, result.end_signal}, &err);
  exit_code = group.code;
  result.end_signal = group.signal;
  return exit_code;
}

// Completes the outputs and puts them in place: every output of the run is
// written whole, or none is.
int Run::put_outputs_in_place(int exit_code) {
  std::string error;
  std::string failures;
  auto note = [&](const std::string& e) { failures += (failures.empty() ? "" : "; ") + e; };
  if (time_limit) {
    if (!time_limit->finish(error)) note(error);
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
  if (trace_file.is_open()) {
    trace_buf->drain();
    if (!trace_file.finish(error)) note("--trace " + error);
  }
  std::vector<std::pair<const char*, OutputFile*>> held;
  if (time_limit) held = time_limit->held_outputs();
  held.emplace_back("--trace", &trace_file);
  std::erase_if(held, [](const auto& h) { return !h.second->is_open(); });
  if (failures.empty() && !abandoned) {
    // Each replaces its file, the old one kept aside until all have.
    size_t placed = 0;
    for (; placed < held.size(); ++placed) {
      if (!held[placed].second->commit(error, true)) {
        note(std::string(held[placed].first) + " " + error);
        break;
      }
    }
    for (size_t i = 0; i < held.size(); ++i) {
      if (placed < held.size() && i < placed) held[i].second->undo();
      held[i].second->settle();
    }
  }
  for (const auto& h : held) h.second->discard();
  if (!failures.empty()) {
    err << "zorb: " << failures << "\n";
    exit_code = kExitCannotRun;
  }
  if (unseen && headless_host)
    err << "zorb: " << unseen_headless_note(result.end_ms, outputs.end_ms.value_or(0)) << "\n";
  result.trace = trace_text.str();
  return exit_code;
}

// One run, phase by phase.
int run(const Program& program, const std::vector<std::string>& args, const RunHooks& hooks,
        RunResult& result, std::ostream& out, std::ostream& err) {
  Run r(program, args, hooks, result, out, err);
  if (std::optional<int> code = r.check_command_line_and_files()) return *code;
  if (std::optional<int> code = r.open_host()) return *code;
  const int exit_code = r.run_program();
  if (!result.ran) return exit_code;
  return r.put_outputs_in_place(exit_code);
}

}  // namespace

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
  if (argc > 0) restore_process_name(argv[0]);
  // Never destroyed: std::cerr may be written to until the very end.
  static LineBuf* const err_lines = new LineBuf(STDERR_FILENO);
  std::cerr.rdbuf(err_lines);
  struct Drain {
    ~Drain() { err_lines->drain(true); }
  } drain;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  RunHooks hooks;
  hooks.force_headless = false;
  hooks.headless_signals = true;
  RunResult result;
  int code;
  try {
    code = run(program, args, hooks, result, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "zorb: " << e.what() << "\n";
    return kExitCannotRun;
  }
  // Ended by a signal: the screen is restored and every file closed; the
  // process now ends by that signal's default action.
  if (result.end_signal > 0) {
    std::cout.flush();
    std::cerr.flush();
    err_lines->drain(true);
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
