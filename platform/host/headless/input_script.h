// Scripted input for the headless host: one timed event a line.
//
//   MS keydown NAME      MS keyup NAME
//   MS move X Y
//   MS down BUTTON X Y   MS up BUTTON X Y      (BUTTON: left, right, middle)
//
// MS is the virtual time in milliseconds since the run started; X and Y are
// screen pixels. Blank lines and lines starting with '#' are ignored. A
// script holds at most kMaxScriptBytes, a line at most kMaxScriptLine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zorb/host.h"

namespace zorb {

constexpr size_t kMaxScriptBytes = 1 << 20;
constexpr size_t kMaxScriptLine = 4096;

struct ScriptEvent {
  uint64_t ms = 0;
  InputEvent event;
  int line = 0;  // where it was written, for messages
};

// The Windows virtual-key code of a key name (case-insensitive): letters,
// digits, Escape, Return/Enter, Space, Tab, Backspace, F1-F12, Alt, Shift,
// Control/Ctrl, Left/Right/Up/Down, Home, End, PageUp, PageDown, Insert,
// Delete. Empty when the name is unknown.
std::optional<int> key_code(const std::string& name);

// Parses a whole script. Coordinates must lie on a screen_w x screen_h
// screen and times must not go backwards. On failure returns false with a
// one-line message that starts with "line N: ".
bool parse_input_script(const std::string& text, int screen_w, int screen_h,
                        std::vector<ScriptEvent>& events, std::string& error);

// Reads all of a script file (or pipe, FIFO, device) as a stream; false with
// "FILE: cannot be read (reason)" on any read error, or when it holds more
// than kMaxScriptBytes.
bool read_input_script(const std::string& path, std::string& text, std::string& error);

// Reads and parses a script file; messages start with the file name.
bool load_input_script(const std::string& path, int screen_w, int screen_h,
                       std::vector<ScriptEvent>& events, std::string& error);

}  // namespace zorb
