/*
 * Turns the text of an input script into timed events, stopping at the first error. Loading reads
 * the whole file and then parses it; parsing splits each line into words, checks the time, and
 * lets the event's name decide which further words are needed. Results grow in local variables and
 * are moved to the caller only on success, so a failure leaves the caller's text or event list as
 * it was.
 */
#include "input_script.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "numbers.h"
#include "printable.h"
#include "win16.h"

namespace zorb {

namespace {

std::string lower(const std::string& s) {
  std::string out = s;
  // The cast matters: tolower is undefined for negative values, which a plain char above 0x7F may
  // have.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::string cur;
  for (char c : line) {
    // Counting '\r' as a blank lets files with CRLF line ends parse. Runs of blanks give no empty
    // words, so the first character of a word can be read without a check.
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!cur.empty()) words.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) words.push_back(cur);
  return words;
}

// The longest run a script may describe: about 11.5 days, far beyond any
// test and small enough that times never overflow.
constexpr uint64_t kMaxScriptMs = 999'999'999;

}  // namespace

std::optional<int> key_code(const std::string& name) {
  const std::string n = lower(name);
  if (n.size() == 1) {
    char c = n[0];
    // Virtual-key codes of letters and digits equal their ASCII codes, with letters in upper case:
    // "q" gives 'A' + 16, which is 81.
    if (c >= 'a' && c <= 'z') return int('A' + (c - 'a'));
    if (c >= '0' && c <= '9') return int(c);
    return std::nullopt;
  }
  if (n.size() >= 2 && n[0] == 'f') {
    uint64_t k = 0;
    // "f5" gives k = 5 and so VK_F1 + 4. A leading zero, as in "f05", is refused, and a lone "f"
    // was already taken as a letter above. Names that fail here still go on to the table.
    if (parse_number(n.substr(1), 12, k) && k >= 1 && n[1] != '0') return int(VK_F1 + (k - 1));
  }
  static const struct {
    const char* name;
    int vk;
  } kNames[] = {
      {"escape", VK_ESCAPE}, {"esc", VK_ESCAPE},        {"return", VK_RETURN},
      {"enter", VK_RETURN},  {"space", VK_SPACE},       {"tab", VK_TAB},
      {"backspace", VK_BACK}, {"alt", VK_MENU},         {"shift", VK_SHIFT},
      {"control", VK_CONTROL}, {"ctrl", VK_CONTROL},    {"left", VK_LEFT},
      {"right", VK_RIGHT},   {"up", VK_UP},             {"down", VK_DOWN},
      {"home", VK_HOME},     {"end", VK_END},           {"pageup", VK_PRIOR},
      {"pagedown", VK_NEXT}, {"insert", VK_INSERT},     {"delete", VK_DELETE},
  };
  for (const auto& k : kNames)
    if (n == k.name) return k.vk;
  return std::nullopt;
}

bool parse_input_script(const std::string& text, int screen_w, int screen_h,
                        std::vector<ScriptEvent>& events, std::string& error) {
  std::vector<ScriptEvent> out;
  std::istringstream in(text);
  std::string line;
  int lineno = 0;
  uint64_t last_ms = 0;
  while (std::getline(in, line)) {
    ++lineno;
    const std::string where = "line " + std::to_string(lineno) + ": ";
    // Returns false so that a caller can report and leave in one statement.
    auto fail = [&](const std::string& what) {
      error = where + what;
      return false;
    };
    if (line.size() > kMaxScriptLine)
      return fail("longer than " + std::to_string(kMaxScriptLine) + " bytes");
    const std::vector<std::string> w = split_words(line);
    // A '#' starts a comment only as the first word's first character; after an event it would
    // count as an extra argument.
    if (w.empty() || w[0][0] == '#') continue;
    // Words as the messages show them.
    auto q = [&](size_t i) { return "'" + printable(w[i]) + "'"; };

    ScriptEvent se;
    se.line = lineno;
    if (!parse_number(w[0], kMaxScriptMs, se.ms))
      return fail("bad time " + q(0) + " (milliseconds, 0 to " + std::to_string(kMaxScriptMs) +
                  ")");
    // Equal times pass, so several events may share one millisecond and keep their written order.
    if (se.ms < last_ms)
      return fail("time " + w[0] + " is earlier than the line before (" +
                  std::to_string(last_ms) + ")");
    if (w.size() < 2) return fail("missing event after the time");

    const std::string kind = lower(w[1]);
    auto want_args = [&](size_t n, const char* form) {
      // The two extra words are the time and the event name: "50 move 10 20" has four words for n
      // = 2.
      if (w.size() == n + 2) return true;
      error = where + q(1) + " takes " + form;
      return false;
    };
    // Reads words i and i + 1 unchecked, so want_args has to succeed first.
    auto point = [&](size_t i) {
      uint64_t x = 0, y = 0;
      // The largest coordinate is one less than the size: 0 to 1023 on a screen 1024 wide.
      if (!parse_number(w[i], uint64_t(screen_w - 1), x) ||
          !parse_number(w[i + 1], uint64_t(screen_h - 1), y)) {
        error = where + "point " + printable(w[i]) + " " + printable(w[i + 1]) + " is not on the " +
                std::to_string(screen_w) + "x" + std::to_string(screen_h) + " screen";
        return false;
      }
      se.event.x = int(x);
      se.event.y = int(y);
      return true;
    };

    if (kind == "keydown" || kind == "keyup") {
      if (!want_args(1, "a key name")) return false;
      std::optional<int> vk = key_code(w[2]);
      if (!vk) return fail("unknown key " + q(2));
      se.event.kind = kind == "keydown" ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
      se.event.vk = *vk;
    } else if (kind == "move") {
      if (!want_args(2, "X Y")) return false;
      if (!point(2)) return false;
      se.event.kind = InputEvent::Kind::MouseMove;
    } else if (kind == "down" || kind == "up") {
      if (!want_args(3, "BUTTON X Y")) return false;
      const std::string b = lower(w[2]);
      if (b == "left")
        se.event.button = MouseButton::Left;
      else if (b == "right")
        se.event.button = MouseButton::Right;
      else if (b == "middle")
        se.event.button = MouseButton::Middle;
      else
        return fail("unknown button " + q(2) + " (left, right or middle)");
      // The point starts one word later than for "move", because the button name stands at word 2.
      if (!point(3)) return false;
      se.event.kind = kind == "down" ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
    } else {
      return fail("unknown event " + q(1) + " (keydown, keyup, move, down or up)");
    }
    last_ms = se.ms;
    out.push_back(se);
  }
  // Replaces whatever the caller's list held; nothing is appended to it.
  events = std::move(out);
  return true;
}

bool read_input_script(const std::string& path, std::string& text, std::string& error) {
  const std::string name = printable(path, kPathShown);
  // Takes the error number as an argument because the close() before a failure return may change
  // errno.
  auto failed = [&](int err) {
    error = name + ": cannot be read (" + std::strerror(err) + ")";
    return false;
  };
  // Read as a stream, whatever the file is: a pipe, a FIFO or a process
  // substitution has no size to ask for.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return failed(errno);
  std::string out;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal before it got any bytes is tried again, not reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return failed(err);
    }
    if (n == 0) break;
    // Tested before appending, so the text never grows past the limit even when the source has no
    // end; exactly kMaxScriptBytes still passes.
    if (out.size() + size_t(n) > kMaxScriptBytes) {
      ::close(fd);
      error = name + ": longer than " + std::to_string(kMaxScriptBytes) +
              " bytes (an input script may hold at most 1 MiB)";
      return false;
    }
    out.append(buf, size_t(n));
  }
  ::close(fd);
  text = std::move(out);
  return true;
}

bool load_input_script(const std::string& path, int screen_w, int screen_h,
                       std::vector<ScriptEvent>& events, std::string& error) {
  std::string text;
  if (!read_input_script(path, text, error)) return false;
  if (!parse_input_script(text, screen_w, screen_h, events, error)) {
    error = printable(path, kPathShown) + ": " + error;
    return false;
  }
  return true;
}

}  // namespace zorb
