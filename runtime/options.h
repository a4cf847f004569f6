// The loader's command line: zorb [OPTIONS] [--] [PROGRAM COMMAND LINE]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorb {

struct RunOptions {
  // Display choice.
  bool headless = false;         // --headless
  bool window = false;           // --window: the SDL host shows the screen in a window
  bool desktop = false;          // --desktop: the setup on a screen of its own in that window
  int scale = 1;                 // --scale N
  std::optional<int> screen_w;   // --screen WxH
  std::optional<int> screen_h;
  // XScreenSaver: -root/--root, -window-id/--window-id ID, XSCREENSAVER_WINDOW.
  bool root = false;
  std::optional<unsigned long> window_id;

  std::string windir;                    // --windir DIR (resolved to the default when empty)
  std::optional<int64_t> clock_seconds;  // --clock SECONDS
  std::optional<double> for_seconds;     // --for SECONDS
  std::string input_file;                // --input FILE
  std::string screenshot_file;           // --screenshot FILE.png
  std::string record_file;               // --record FILE.gif
  std::string trace_file;                // --trace FILE
  bool help = false;
  bool version = false;

  std::string command_line;  // what follows the options, joined with single spaces
};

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
