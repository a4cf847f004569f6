// The headless host's input scripts.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "input_script.h"
#include "win16.h"

using zorb::InputEvent;
using zorb::ScriptEvent;

// Key names are matched without regard to case, and some keys have two names (Return and Enter,
// Control and Ctrl). Letters give the upper-case code whichever case is written, so "z" is 'Z'.
TEST(InputScriptKeys, NamesToVirtualKeys) {
  const std::pair<const char*, int> table[] = {
      {"A", 'A'},          {"z", 'Z'},          {"0", '0'},
      {"9", '9'},          {"Escape", VK_ESCAPE}, {"ESCAPE", VK_ESCAPE},
      {"Return", VK_RETURN}, {"Enter", VK_RETURN}, {"Space", VK_SPACE},
      {"Tab", VK_TAB},     {"Backspace", VK_BACK}, {"F1", VK_F1},
      {"F10", VK_F10},     {"f12", VK_F12},     {"Alt", VK_MENU},
      {"Shift", VK_SHIFT}, {"Control", VK_CONTROL}, {"Ctrl", VK_CONTROL},
      {"Left", VK_LEFT},   {"Right", VK_RIGHT}, {"Up", VK_UP},
      {"Down", VK_DOWN},   {"Home", VK_HOME},   {"End", VK_END},
      {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT}, {"Insert", VK_INSERT},
      {"Delete", VK_DELETE},
  };
  for (const auto& [name, vk] : table) {
    std::optional<int> k = zorb::key_code(name);
    // Must stop the test on an unknown name, since the next line dereferences the optional.
    ASSERT_TRUE(k) << name;
    EXPECT_EQ(*k, vk) << name;
  }
  // Function keys run from F1 to F12 without a leading zero, and a name must match whole:
  // "Escapee" is not Escape, and "AB" is not A.
  for (const char* bad : {"", "F0", "F13", "F01", "AB", "?", "Escapee", "Meta"})
    EXPECT_FALSE(zorb::key_code(bad)) << bad;
}

TEST(InputScriptParse, EveryEventKind) {
  // Eight lines for six events: the comment and the blank line yield none. The others mix in a
  // CRLF ending, a tab, and leading and trailing blanks, which must not end up in a key name or a
  // number. Two events at 200 ms are allowed, since times may repeat but not go back.
  const std::string text =
      "# a comment\n"
      "\n"
      "0 move 10 20\r\n"
      "100 keydown Escape\n"
      "  150\tkeyup   A  \n"
      "200 down left 1 2\n"
      "200 up right 1023 767\n"
      "300 down middle 0 0\n";
  std::vector<ScriptEvent> ev;
  std::string error;
  ASSERT_TRUE(zorb::parse_input_script(text, 1024, 768, ev, error)) << error;
  ASSERT_EQ(ev.size(), 6u);

  EXPECT_EQ(ev[0].ms, 0u);
  EXPECT_EQ(ev[0].line, 3);
  EXPECT_EQ(ev[0].event.kind, InputEvent::Kind::MouseMove);
  EXPECT_EQ(ev[0].event.x, 10);
  EXPECT_EQ(ev[0].event.y, 20);

  EXPECT_EQ(ev[1].ms, 100u);
  EXPECT_EQ(ev[1].event.kind, InputEvent::Kind::KeyDown);
  EXPECT_EQ(ev[1].event.vk, VK_ESCAPE);

  EXPECT_EQ(ev[2].ms, 150u);
  EXPECT_EQ(ev[2].event.kind, InputEvent::Kind::KeyUp);
  EXPECT_EQ(ev[2].event.vk, 'A');

  EXPECT_EQ(ev[3].event.kind, InputEvent::Kind::ButtonDown);
  EXPECT_EQ(ev[3].event.button, zorb::MouseButton::Left);
  EXPECT_EQ(ev[4].event.kind, InputEvent::Kind::ButtonUp);
  EXPECT_EQ(ev[4].event.button, zorb::MouseButton::Right);
  // 1023,767 is the last pixel of a 1024 x 768 screen, the largest point accepted.
  EXPECT_EQ(ev[4].event.x, 1023);
  EXPECT_EQ(ev[4].event.y, 767);
  EXPECT_EQ(ev[5].event.button, zorb::MouseButton::Middle);
  EXPECT_EQ(ev[5].line, 8);
}

TEST(InputScriptParse, EmptyScriptHasNoEvents) {
  // Starts with one event, so an empty result shows that parsing replaces the vector's contents
  // rather than adding to them.
  std::vector<ScriptEvent> ev{ScriptEvent{}};
  std::string error;
  ASSERT_TRUE(zorb::parse_input_script("# nothing\n\n", 640, 480, ev, error));
  EXPECT_TRUE(ev.empty());
}

// A script with one fault, on its last line, and a piece of text the error must contain. Several
// cases give only the start of the message, so its ending can change without breaking them.
struct BadLine {
  std::string text;
  std::string mentions;
};

class InputScriptErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(InputScriptErrors, NamesTheLineAndTheFault) {
  std::vector<ScriptEvent> ev;
  std::string error;
  // The 640 x 480 size matters to the table: x 640 and y 480 are the first coordinates off the
  // screen.
  ASSERT_FALSE(zorb::parse_input_script(GetParam().text, 640, 480, ev, error));
  // The error must fit on one line, even though the script text has line breaks.
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_NE(error.find(GetParam().mentions), std::string::npos) << error;
}

// The cases follow a line's parts: time, event name, argument count, then key, button or point. A
// time may be neither negative nor too large, a coordinate must be a whole number, and 10 after 20
// is refused because times may not decrease.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputScriptErrors,
    ::testing::Values(BadLine{"x keydown A\n", "line 1: bad time 'x'"},
                      BadLine{"# c\n-5 keydown A\n", "line 2: bad time '-5'"},
                      BadLine{"10\n", "line 1: missing event"},
                      BadLine{"10 jump\n", "line 1: unknown event 'jump'"},
                      BadLine{"10 keydown\n", "line 1: 'keydown' takes a key name"},
                      BadLine{"10 keydown A B\n", "line 1: 'keydown' takes"},
                      BadLine{"10 keyup Hyper\n", "line 1: unknown key 'Hyper'"},
                      BadLine{"10 move 5\n", "line 1: 'move' takes X Y"},
                      BadLine{"10 move 640 0\n", "line 1: point 640 0 is not on the 640x480"},
                      BadLine{"10 move 0 480\n", "line 1: point 0 480"},
                      BadLine{"10 move -1 0\n", "line 1: point -1 0"},
                      BadLine{"10 move 1.5 0\n", "line 1: point 1.5 0"},
                      BadLine{"10 down left 5\n", "line 1: 'down' takes BUTTON X Y"},
                      BadLine{"10 down thumb 5 5\n", "line 1: unknown button 'thumb'"},
                      BadLine{"20 move 1 1\n10 move 1 1\n", "line 2: time 10 is earlier"},
                      BadLine{"99999999999 move 1 1\n", "line 1: bad time"}));

TEST(InputScriptFile, ReadsAFileAndNamesItInErrors) {
  // The process id keeps two runs of the suite at the same time from sharing the file.
  const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-zorb_input_script_test.txt";
  {
    // The inner block closes the stream, so the text is on disk before the load reads it.
    std::ofstream f(path);
    f << "5 keydown Space\n7 bogus\n";
  }
  std::vector<ScriptEvent> ev;
  std::string error;
  EXPECT_FALSE(zorb::load_input_script(path, 640, 480, ev, error));
  // Compared whole: the file's path goes before the parser's own message, which ends with the
  // event names it knows.
  EXPECT_EQ(error, path + ": line 2: unknown event 'bogus' (keydown, keyup, move, down or up)");
  {
    // Opening for output truncates the file, so the bogus line is gone.
    std::ofstream f(path);
    f << "5 keydown Space\n";
  }
  ASSERT_TRUE(zorb::load_input_script(path, 640, 480, ev, error)) << error;
  // The same vector went through the failed load, yet it holds exactly one event.
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].event.vk, VK_SPACE);
  // Removed here, not at the end, because the next load needs a path with no file.
  std::remove(path.c_str());

  EXPECT_FALSE(zorb::load_input_script(path, 640, 480, ev, error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
  // A directory exists but is no script, so it must fail as well.
  EXPECT_FALSE(zorb::load_input_script(::testing::TempDir(), 640, 480, ev, error));
}
