// The loader's command line: zorb [OPTIONS] [--] [PROGRAM COMMAND LINE]
//
// Every option is one row of option_table(): its spellings, its value and
// range, the hosts that take it and its line of --help. The parser and the
// help text are both made from the table; so is the check that the manual
// page and docs/command-line.md list the same options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cat_store.h"
#include "zorb/host_config.h"

namespace zorb {

// How zorb ends, the same in --help, the manual page and the documents.
enum ExitCode : int {
  kExitRan = 0,        // the program ran and ended normally (or --help, --version)
  kExitCannotRun = 1,  // it could not run or finish: display, window, files
  kExitUsage = 2,      // a bad command line; nothing ran
};

struct ExitCodeInfo {
  ExitCode code;
  const char* summary;
  // Each cause, in words that --help, the manual page and
  // docs/command-line.md all use.
  std::vector<const char*> causes;
  // A sentence of its own after them, or null.
  const char* also = nullptr;
  // For --help: the summary, then the causes.
  std::string meaning() const;
};
const std::vector<ExitCodeInfo>& exit_codes();

// The saver's settings given on the command line; each replaces the stored
// one for this run.
struct SettingsChoice {
  std::optional<int> option;    // --option: 1 still, 2 floating, 3 expanding
  std::optional<int> interval;  // --interval: the still option's seconds, 1..50
  std::optional<int> rate;      // --rate: the expanding option's rate, 1..50
  std::optional<std::vector<int>> cats;  // --cats: catalogue indices, in the order given
  bool any() const { return option || interval || rate || cats; }
};

struct OptionRow;

struct RunOptions {
  // Display choice.
  bool headless = false;         // --headless
  bool window = false;           // --window: the screen shown in a window of the desktop
  bool desktop = false;          // --desktop: the setup on a screen of its own in that window
  int scale = 1;                 // --scale N
  std::optional<int> screen_w;   // --screen WxH
  std::optional<int> screen_h;
  // XScreenSaver: -root/--root, -window-id/--window-id ID, XSCREENSAVER_WINDOW.
  bool root = false;
  std::optional<unsigned long> window_id;
  // --display-driver x11|wayland|x11,wayland|wayland,x11: the displays to
  // try, in order (empty: both, those SDL_VIDEODRIVER names first).
  std::vector<DisplayConfig::Driver> display_drivers;
  // Full screen on more than one monitor: --monitors span makes one screen
  // over them all; by default each has a saver run of its own.
  bool monitors_span = false;
  std::optional<int> monitor;  // --monitor N: that monitor only
  // --motion: whether the saver follows the desktop's wish for reduced
  // motion (Still, at least 20 s, instead of Floating or Expanding).
  enum class Motion { Desktop, Full, Reduced };
  Motion motion = Motion::Desktop;

  std::string windir;                    // --windir DIR (resolved to the default when empty)
  std::optional<int64_t> clock_seconds;  // --clock SECONDS
  std::optional<double> for_seconds;     // --for SECONDS
  std::string input_file;                // --input FILE
  std::string screenshot_file;           // --screenshot FILE.png
  std::string record_file;               // --record FILE.gif
  std::string trace_file;                // --trace FILE
  bool help = false;
  bool version = false;
  bool xscreensaver_add = false;  // --xscreensaver-add: done instead of a run
  SettingsChoice settings;
  std::optional<uint64_t> idle_seconds;  // --idle: watch for this long without input
  bool idle_inhibit_all = false;  // --idle-inhibit all: audio-only inhibitors count too
  bool idle_status = false;       // --idle-status: ask the running watcher

  // Every option given, with its value's text, in order (the idle watcher
  // hands them on to the saver it starts).
  std::vector<std::pair<const OptionRow*, std::string>> given;
  CatCommand cat_command;  // --add-cat, --list-cats, --remove-cat: done instead of a run

  // The first option given that only the headless host takes (it chooses
  // that host); empty when there is none.
  std::string headless_only;

  std::string command_line;  // what follows the options, joined with single spaces
  std::vector<std::string> warnings;  // for standard error, one line each
};

// The hosts an option works on.
enum OptionHosts : unsigned {
  kHeadlessHost = 1,  // no display
  kDisplayHost = 2,   // full screen or a window of its own
  kEmbeddedHost = 4,  // a window given by XScreenSaver (-root, -window-id)
  kEveryHost = kHeadlessHost | kDisplayHost | kEmbeddedHost,
};

// What an option's value is.
enum class OptionKind {
  Flag,      // no value
  Number,    // whole number from `low` to `high`
  Seconds,   // digits with an optional fraction, above 0 and at most `high`
  Size,      // WIDTHxHEIGHT, each from `low` to `high`
  WindowId,  // hex 0x... or decimal, not 0
  Text,      // any text but an empty one
  Custom,    // read by the row's own parse function
};

// A value as its kind reads it.
struct OptionValue {
  uint64_t number = 0;
  double seconds = 0;
  int width = 0, height = 0;
  std::string text;
  std::vector<int> list;
  std::vector<DisplayConfig::Driver> drivers;
  // A Custom parse's reason for refusing, told in place of `expected`.
  std::string why;
};

struct OptionRow {
  // Every spelling, as --help shows them; a message names the one used.
  std::vector<const char*> names;
  const char* value_name = nullptr;  // the value in --help ("N", "FILE.png"); none for a flag
  OptionKind kind = OptionKind::Flag;
  uint64_t low = 0, high = 0;        // the range of a number or of a size's sides
  const char* expected = "";         // "bad value 'X' for NAME: expected <this>"
  unsigned hosts = kEveryHost;       // OptionHosts
  bool writes_output = false;        // its value is a file the run writes
  const char* section = "";          // the heading it is listed under in --help
  const char* help = "";             // one paragraph, wrapped by --help
  void (*store)(RunOptions&, const OptionValue&) = nullptr;
  bool (*parse)(const std::string&, OptionValue&) = nullptr;  // for OptionKind::Custom
};

// Every option, in the order of --help.
const std::vector<OptionRow>& option_table();

// The row and spelling that `arg` names (`name`, or `name=` and a value),
// or null.
const OptionRow* find_option(const std::string& arg, const char*& name);

// The pictures that --cats can name, by catalogue index: the two the
// program carries.
const std::vector<const char*>& cat_names();

// "/c", "-c" or an empty line: the program opens its setup window; anything
// else starts the saver.
bool is_setup_command(const std::string& cmd);

// The text of --help, made from the table.
std::string help_text();

// Parses the arguments after the program name; on a bad option or value
// returns false with a one-line message. XSCREENSAVER_WINDOW is read from the
// environment; the second form takes its value (or none) instead.
bool parse_run_options(const std::vector<std::string>& args, RunOptions& out, std::string& error);
bool parse_run_options(const std::vector<std::string>& args,
                       const std::optional<std::string>& xscreensaver_window, RunOptions& out,
                       std::string& error);

// An X window id: "0x" and hex digits, or decimal; never 0.
bool parse_window_id(const std::string& s, unsigned long& out);

}  // namespace zorb
