// The loader's command line: every option, good and bad values, and where
// the program's own command line begins.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "options.h"

using zorb::RunOptions;
using Args = std::vector<std::string>;

namespace {

// Parses arguments that are meant to be good. A failure is reported but does not stop the test,
// and the options are returned as far as they were filled. `env` stands for the value of
// XSCREENSAVER_WINDOW, empty when the variable is not set.
RunOptions parse_ok(const Args& args, std::optional<std::string> env = std::nullopt) {
  RunOptions o;
  std::string error;
  EXPECT_TRUE(zorb::parse_run_options(args, env, o, error)) << error;
  return o;
}

}  // namespace

struct CommandLineCase {
  Args args;
  std::string command_line;
};

// The fixture is empty: it just ties the parameter type to the cases below, as the other
// parameterized classes here do.
class OptionsCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(OptionsCommandLine, WhatFollowsTheOptionsIsTheProgramsLine) {
  EXPECT_EQ(parse_ok(GetParam().args).command_line, GetParam().command_line);
}

// The program's line starts at the first argument that is neither an option nor an option's value,
// or after "--", which is itself dropped. "-c", "-s" and "-c:1234" look like options but are the
// program's. An empty argument starts the line too: "" and "x" joined by one blank give " x".
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsCommandLine,
    ::testing::Values(CommandLineCase{{}, ""}, CommandLineCase{{"/c"}, "/c"},
                      CommandLineCase{{"/s"}, "/s"},
                      CommandLineCase{{"--headless", "/s"}, "/s"},
                      CommandLineCase{{"-c"}, "-c"}, CommandLineCase{{"-s"}, "-s"},
                      CommandLineCase{{"-c:1234"}, "-c:1234"},
                      // Joined with single spaces; options after it belong to it.
                      CommandLineCase{{"/c", "a", "b"}, "/c a b"},
                      CommandLineCase{{"/s", "--headless"}, "/s --headless"},
                      CommandLineCase{{"--", "--headless"}, "--headless"},
                      CommandLineCase{{"--for", "5", "--", "-x", "y"}, "-x y"},
                      CommandLineCase{{"--"}, ""}, CommandLineCase{{"", "x"}, " x"},
                      CommandLineCase{{"hello"}, "hello"}));

TEST(OptionsValues, EveryOptionSetsItsField) {
  // --window, --root and --window-id are left out because --headless cannot be combined with them,
  // so they are checked as unset at the end.
  RunOptions o = parse_ok({"--headless", "--screen", "640x480", "--windir", "/tmp/w", "--clock",
                           "1000", "--for", "2.5", "--input", "in.txt", "--screenshot", "s.png",
                           "--record", "r.gif", "--trace", "t.jsonl", "--scale", "3", "/s"});
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.screen_w, 640);
  EXPECT_EQ(o.screen_h, 480);
  EXPECT_EQ(o.windir, "/tmp/w");
  EXPECT_EQ(o.clock_seconds, 1000);
  // Stops the test when the value is missing, since the next line reads through the optional.
  ASSERT_TRUE(o.for_seconds);
  EXPECT_DOUBLE_EQ(*o.for_seconds, 2.5);
  EXPECT_EQ(o.input_file, "in.txt");
  EXPECT_EQ(o.screenshot_file, "s.png");
  EXPECT_EQ(o.record_file, "r.gif");
  EXPECT_EQ(o.trace_file, "t.jsonl");
  EXPECT_EQ(o.scale, 3);
  EXPECT_EQ(o.command_line, "/s");
  EXPECT_FALSE(o.window);
  EXPECT_FALSE(o.root);
  EXPECT_FALSE(o.window_id);
}

TEST(OptionsValues, EqualsFormAndLaterValuesWin) {
  // Both forms write the same field, so "--for 7" replaces the 1 set by "--for=1".
  RunOptions o = parse_ok({"--screen=800x600", "--for=1", "--for", "7"});
  EXPECT_EQ(o.screen_w, 800);
  EXPECT_EQ(o.screen_h, 600);
  EXPECT_DOUBLE_EQ(*o.for_seconds, 7);
}

TEST(OptionsValues, DefaultsWhenNothingIsGiven) {
  // Most fields are unset when not given, which lets the caller tell that from a given value. The
  // scale is a plain number and starts at 1.
  RunOptions o = parse_ok({});
  EXPECT_FALSE(o.headless);
  EXPECT_FALSE(o.screen_w);
  EXPECT_FALSE(o.for_seconds);
  EXPECT_FALSE(o.clock_seconds);
  EXPECT_EQ(o.scale, 1);
  EXPECT_TRUE(o.windir.empty());
  EXPECT_FALSE(o.help);
  EXPECT_FALSE(o.version);
}

TEST(OptionsValues, HelpAndVersion) {
  EXPECT_TRUE(parse_ok({"--help"}).help);
  EXPECT_TRUE(parse_ok({"--version"}).version);
}

// `root` and `window_id` are separate: -root can come without a window, and a window id can come
// without -root. `env` is the variable's text, read as hexadecimal or decimal like the option's
// value.
struct XssCase {
  Args args;
  std::optional<std::string> env;
  bool root;
  std::optional<unsigned long> window_id;
};

class OptionsXScreenSaver : public ::testing::TestWithParam<XssCase> {};

TEST_P(OptionsXScreenSaver, RunsAsTheSaverOnTheGivenWindow) {
  const XssCase& c = GetParam();
  RunOptions o = parse_ok(c.args, c.env);
  EXPECT_EQ(o.root, c.root);
  EXPECT_EQ(o.window_id, c.window_id);
  // Holds for all the cases, even the one that gives "/c": with -root or a window id the saver is
  // what runs, never the setup window.
  EXPECT_EQ(o.command_line, "/s");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsXScreenSaver,
    ::testing::Values(XssCase{{"-root"}, std::nullopt, true, std::nullopt},
                      XssCase{{"--root"}, std::nullopt, true, std::nullopt},
                      XssCase{{"-root"}, "0x2a00005", true, 0x2a00005ul},
                      XssCase{{"-root"}, "4711", true, 4711ul},
                      XssCase{{"-window-id", "0x1c00003"}, std::nullopt, false, 0x1c00003ul},
                      XssCase{{"--window-id", "123"}, std::nullopt, false, 123ul},
                      XssCase{{"--window-id=0XFF"}, std::nullopt, false, 255ul},
                      // The explicit id wins over the environment.
                      XssCase{{"-root", "-window-id", "0x10"}, "0x20", true, 0x10ul},
                      // Whatever command line follows, the saver runs.
                      XssCase{{"-root", "/c"}, std::nullopt, true, std::nullopt}));

TEST(OptionsXScreenSaver, EnvironmentIsIgnoredWithoutRoot) {
  // The same value gives a window in a case above, where -root is present. Here it must change
  // neither the window nor the command line.
  RunOptions o = parse_ok({"/c"}, "0x2a00005");
  EXPECT_FALSE(o.window_id);
  EXPECT_EQ(o.command_line, "/c");
}

struct BadCase {
  Args args;
  std::optional<std::string> env;
  std::string names;  // the message must name this
};

class OptionsBad : public ::testing::TestWithParam<BadCase> {};

// The message has to hold the text in `names`, usually the offending option or value, and fit on
// one line.
TEST_P(OptionsBad, OneLineMessageNamingIt) {
  const BadCase& c = GetParam();
  RunOptions o;
  std::string error;
  ASSERT_FALSE(zorb::parse_run_options(c.args, c.env, o, error));
  EXPECT_NE(error.find(c.names), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// The limits show best beside the cases that pass. --interval and --rate take 1 and 50 but refuse
// 0, and 51 and 99 respectively. --for takes "2.5" but not "1e3", "inf" or "5.", so it wants
// digits with a complete fraction. An empty value counts as none, as with --trace. Unknown words
// such as "-x" are errors here because no program's line has begun, and "-headless" shows that one
// dash is not enough for an option spelled with two.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsBad,
    ::testing::Values(
        BadCase{{"--frobnicate"}, std::nullopt, "--frobnicate"},
        BadCase{{"-x"}, std::nullopt, "-x"},
        BadCase{{"-headless"}, std::nullopt, "-headless"},
        BadCase{{"--screen"}, std::nullopt, "--screen"},
        BadCase{{"--screen", "1024"}, std::nullopt, "1024"},
        BadCase{{"--screen", "0x768"}, std::nullopt, "0x768"},
        BadCase{{"--screen", "1024x"}, std::nullopt, "1024x"},
        BadCase{{"--screen", "-5x5"}, std::nullopt, "-5x5"},
        BadCase{{"--screen", "99999x10"}, std::nullopt, "99999x10"},
        BadCase{{"--screen="}, std::nullopt, "--screen"},
        BadCase{{"--scale", "0"}, std::nullopt, "--scale"},
        BadCase{{"--scale", "two"}, std::nullopt, "two"},
        BadCase{{"--clock", "-1"}, std::nullopt, "--clock"},
        BadCase{{"--clock", "12abc"}, std::nullopt, "12abc"},
        BadCase{{"--for", "0"}, std::nullopt, "--for"},
        BadCase{{"--for", "abc"}, std::nullopt, "abc"},
        BadCase{{"--for", "1000000.5"}, std::nullopt, "1000000.5"},
        BadCase{{"--for", "1e3"}, std::nullopt, "1e3"},
        BadCase{{"--for", "inf"}, std::nullopt, "inf"},
        BadCase{{"--for", "5."}, std::nullopt, "5."},
        BadCase{{"--for", "2000000"}, std::nullopt, "2000000"},
        BadCase{{"--for"}, std::nullopt, "--for"},
        BadCase{{"--input"}, std::nullopt, "--input"},
        BadCase{{"--trace", ""}, std::nullopt, "--trace"},
        BadCase{{"--windir"}, std::nullopt, "--windir"},
        BadCase{{"--headless=yes"}, std::nullopt, "--headless"},
        BadCase{{"--window-id", "0"}, std::nullopt, "--window-id"},
        BadCase{{"-window-id", "0xZZ"}, std::nullopt, "0xZZ"},
        BadCase{{"-window-id"}, std::nullopt, "-window-id"},
        BadCase{{"-root"}, "nonsense", "XSCREENSAVER_WINDOW"},
        BadCase{{"--headless", "--window"}, std::nullopt, "--headless"},
        BadCase{{"--headless", "-root"}, std::nullopt, "-root"},
        BadCase{{"--window", "--window-id", "5"}, std::nullopt, "--window"},
        BadCase{{"--window", "--input", "x"}, std::nullopt, "--input"},
        BadCase{{"--desktop=1"}, std::nullopt, "--desktop"},
        BadCase{{"--headless", "--desktop"}, std::nullopt, "--desktop"},
        BadCase{{"--desktop", "-root"}, std::nullopt, "--desktop"},
        BadCase{{"--desktop", "--input", "x"}, std::nullopt, "--input"},
        BadCase{{"-root", "--record", "x.gif"}, std::nullopt, "--record"},
        BadCase{{"--option", "4", "/s"}, std::nullopt, "'4' for --option"},
        BadCase{{"--option", "spinning", "/s"}, std::nullopt, "spinning"},
        BadCase{{"--option", "still,floating", "/s"}, std::nullopt, "--option"},
        BadCase{{"--interval", "0", "/s"}, std::nullopt, "--interval"},
        BadCase{{"--interval", "51", "/s"}, std::nullopt, "51"},
        BadCase{{"--interval", "2.5", "/s"}, std::nullopt, "2.5"},
        BadCase{{"--rate", "0", "/s"}, std::nullopt, "--rate"},
        BadCase{{"--rate=99", "/s"}, std::nullopt, "99"},
        BadCase{{"--cats", "spike", "/s"}, std::nullopt, "spike"},
        BadCase{{"--cats", "2", "/s"}, std::nullopt, "--cats"},
        BadCase{{"--cats", "sushi,sushi", "/s"}, std::nullopt, "sushi,sushi"},
        BadCase{{"--cats", "0,1,0", "/s"}, std::nullopt, "0,1,0"},
        BadCase{{"--cats", "sushi,", "/s"}, std::nullopt, "--cats"},
        BadCase{{"--cats", ",", "/s"}, std::nullopt, "--cats"},
        // Settings for this run are the saver's: the setup window would
        // store them with Ok.
        BadCase{{"--option", "still"}, std::nullopt, "--option"},
        BadCase{{"--rate", "5", "/c"}, std::nullopt, "--rate"},
        BadCase{{"--cats", "1", "--", "-c"}, std::nullopt, "--cats"}));

// The initializers of `expected` follow the order option, interval, rate, cats, and an empty pair
// of braces leaves that setting unset.
struct SettingsCase {
  Args args;
  zorb::SettingsChoice expected;
};

class OptionsSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(OptionsSettings, EachSettingIsTakenAsGiven) {
  const zorb::SettingsChoice& e = GetParam().expected;
  const zorb::SettingsChoice got = parse_ok(GetParam().args).settings;
  EXPECT_EQ(got.option, e.option);
  EXPECT_EQ(got.interval, e.interval);
  EXPECT_EQ(got.rate, e.rate);
  EXPECT_EQ(got.cats, e.cats);
  // any() tells whether some setting was given at all, so the first case, with nothing but "/s",
  // must agree on false.
  EXPECT_EQ(got.any(), e.any());
}

using IntList = std::vector<int>;
// Names and numbers mean the same cats, in any case of letters, and the order given is kept:
// "fluffy, 0" becomes {1, 0}, with the blank after the comma passed over. A repeated option keeps
// its last value. The last case needs no "/s", while "--option still" alone is refused among the
// bad ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsSettings,
    ::testing::Values(
        SettingsCase{{"/s"}, {}},
        SettingsCase{{"--option", "still", "/s"}, {1, {}, {}, {}}},
        SettingsCase{{"--option", "Floating", "/s"}, {2, {}, {}, {}}},
        SettingsCase{{"--option=EXPANDING", "/s"}, {3, {}, {}, {}}},
        SettingsCase{{"--option", "1", "--option", "2", "/s"}, {2, {}, {}, {}}},
        SettingsCase{{"--interval", "1", "/s"}, {{}, 1, {}, {}}},
        SettingsCase{{"--interval", "50", "--rate", "1", "/s"}, {{}, 50, 1, {}}},
        SettingsCase{{"--rate", "50", "/s"}, {{}, {}, 50, {}}},
        SettingsCase{{"--cats", "sushi", "/s"}, {{}, {}, {}, IntList{0}}},
        SettingsCase{{"--cats", "1", "/s"}, {{}, {}, {}, IntList{1}}},
        SettingsCase{{"--cats", "Sushi,FLUFFY", "/s"}, {{}, {}, {}, IntList{0, 1}}},
        SettingsCase{{"--cats", "fluffy, 0", "/s"}, {{}, {}, {}, IntList{1, 0}}},
        // XScreenSaver's hack always runs the saver.
        SettingsCase{{"-root", "--rate", "9"}, {{}, {}, 9, {}}}));

namespace {

using Names = std::set<std::string>;

// Reads from the source tree, whose path is set when the test is built, so the working directory
// does not matter. A file that cannot be opened fails the test here and yields an empty text.
std::string read_source(const std::string& rel) {
  std::ifstream f(std::string(ZORB_SOURCE_DIR) + "/" + rel, std::ios::binary);
  EXPECT_TRUE(f) << rel;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Every word of `text` that is written like an option ("-x", "--xyz-w").
Names option_words(const std::string& text) {
  // The first group wants a start, blank, quote, backtick, parenthesis or comma before the dash,
  // so the hyphen in "exit-code" starts no option. The second group is the word itself, and it
  // ends at the first character outside its set: "--for=SECONDS" gives "--for".
  static const std::regex word(R"((^|[\s"`(,])(--?[a-z][a-z0-9-]*))");
  Names out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator();
       ++it)
    out.insert((*it)[2]);
  return out;
}

// The tags of the manual page's OPTIONS section (the line after each .TP).
Names man_page_options(const std::string& page) {
  std::istringstream in(page);
  std::string line;
  bool in_options = false, tag = false;
  Names out;
  while (std::getline(in, line)) {
    if (line.rfind(".SH", 0) == 0) in_options = line == ".SH OPTIONS";
    if (!in_options) continue;
    if (tag) {
      std::string plain;
      for (size_t i = 0; i < line.size(); ++i) {
        // Steps over the backslash of "\-" so that the dash is what gets added: "\-\-for" becomes
        // "--for", which option_words() can then recognize.
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') ++i;
        plain += line[i];
      }
      for (const std::string& w : option_words(plain)) out.insert(w);
    }
    // Set after the line has been handled, so it speaks of the line before: the .TP itself is not
    // read as a tag, but the line after it is.
    tag = line == ".TP";
  }
  return out;
}

// The first column of the tables under "## Options" of docs/command-line.md.
Names markdown_options(const std::string& doc) {
  std::istringstream in(doc);
  std::string line;
  bool in_options = false;
  Names out;
  while (std::getline(in, line)) {
    // A "### " heading does not match "## ", so tables in subsections of the options are still
    // read. The next heading of the second level ends the section.
    if (line.rfind("## ", 0) == 0) in_options = line == "## Options";
    if (!in_options || line.rfind("| `", 0) != 0) continue;
    // The text between the first two bars. In "| `-c` | x" the second bar is at 7, so six
    // characters from 1 are taken. Options mentioned in the description column are thereby left
    // out.
    const std::string cell = line.substr(1, line.find('|', 1) - 1);
    for (const std::string& w : option_words(cell)) out.insert(w);
  }
  return out;
}

Names table_options() {
  Names out;
  // Takes all spellings of a row, so an option with two names must have both in the documents.
  for (const zorb::OptionRow& row : zorb::option_table())
    for (const char* n : row.names) out.insert(n);
  return out;
}

}  // namespace

TEST(OptionsTable, EverySpellingIsParsedAndListedInTheHelp) {
  const std::string help = zorb::help_text();
  for (const zorb::OptionRow& row : zorb::option_table()) {
    for (const char* n : row.names) {
      // Listed at the start of a line or after another spelling.
      const std::regex listed("(^|\\n  |, )" + std::string(n) + "[ ,\\n]");
      // The character class at the end keeps a longer name from standing in for a shorter one:
      // "--window-id" in the help does not count as a listing of "--window".
      EXPECT_TRUE(std::regex_search(help, listed)) << n;
      Args args = {n};
      // An empty value is treated as a missing one, so the same message is expected for each kind
      // of option, whatever its values look like. It also means that flags must be valid on their
      // own, as they are parsed here with nothing else.
      if (row.kind != zorb::OptionKind::Flag) args.push_back("");
      RunOptions o;
      std::string error;
      // A flag is taken; an option with a value asks for it by the name used.
      const bool ok = zorb::parse_run_options(args, std::nullopt, o, error);
      EXPECT_EQ(ok, row.kind == zorb::OptionKind::Flag) << n;
      if (!ok) {
        // The message quotes the spelling used, not the row's first name.
        EXPECT_EQ(error, "option '" + std::string(n) + "' needs a value");
      }
    }
  }
  // Help lines stay within 79 columns.
  std::istringstream in(help);
  std::string line;
  while (std::getline(in, line)) EXPECT_LE(line.size(), 79u) << line;
}

TEST(OptionsTable, ManualPageAndCommandLineDocumentListTheSameOptions) {
  const Names table = table_options();
  // Sets are compared whole, so an option that a document lists but the table lacks fails just as
  // a missing one does. Order and repeats do not matter.
  EXPECT_EQ(man_page_options(read_source("packaging/zorb.6")), table);
  EXPECT_EQ(markdown_options(read_source("docs/command-line.md")), table);
}

namespace {

// The codes listed under a heading: the manual page's .TP tags under
// EXIT STATUS, the first column of the exit-code table of the document.
std::set<int> man_page_exit_codes(const std::string& page) {
  std::istringstream in(page);
  std::string line;
  bool in_section = false, tag = false;
  std::set<int> out;
  while (std::getline(in, line)) {
    if (line.rfind(".SH", 0) == 0) in_section = line == ".SH \"EXIT STATUS\"";
    // A ".B" line counts only right after .TP, so bold words in the running text are not taken for
    // codes. For ".B 2" the number starts at 3, and stoi() throws if there is none.
    if (in_section && tag && line.rfind(".B ", 0) == 0) out.insert(std::stoi(line.substr(3)));
    tag = line == ".TP";
  }
  return out;
}

std::set<int> markdown_exit_codes(const std::string& doc) {
  std::istringstream in(doc);
  std::string line;
  bool in_table = false;
  std::set<int> out;
  while (std::getline(in, line)) {
    // The header opens the table and the first line without a leading bar closes it, so other
    // tables with numbers in them are not read. The rule under the header has no digit at 2 and is
    // passed over; in "| 2 | ..." the number is read from there up to the blank.
    if (line.rfind("| Exit code |", 0) == 0) in_table = true;
    else if (line.rfind("|", 0) != 0) in_table = false;
    else if (in_table && line.size() > 2 && std::isdigit(static_cast<unsigned char>(line[2])))
      out.insert(std::stoi(line.substr(2)));
  }
  return out;
}

}  // namespace

TEST(OptionsTable, ExitCodesAreTheSameInTheHelpAndTheDocuments) {
  std::set<int> codes;
  const std::string help = zorb::help_text();
  for (const zorb::ExitCodeInfo& e : zorb::exit_codes()) {
    codes.insert(e.code);
    // Wants the code on a line of its own, with two blanks on both sides, so a digit inside some
    // sentence does not pass for it.
    EXPECT_NE(help.find("\n  " + std::to_string(int(e.code)) + "  "), std::string::npos) << e.code;
  }
  // The list is fixed here as well, so a new exit code needs a change to this line besides the
  // table and both documents.
  EXPECT_EQ(codes, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(man_page_exit_codes(read_source("packaging/zorb.6")), codes);
  EXPECT_EQ(markdown_exit_codes(read_source("docs/command-line.md")), codes);
}

namespace {

// Text as a reader sees it: the manual page's font escapes and "\-" undone,
// backticks dropped, every run of white space one blank, none before a
// comma, a full stop or a closing parenthesis.
std::string plain(std::string t) {
  // Both sides of a comparison must go through this, or the same words would differ by markup. For
  // example, "\fBzorb\fR  , x" loses both font escapes, then the second blank, then the blank
  // before the comma, and comes out as "zorb, x".
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == '-') continue;
    if (t[i] == '\\' && i + 2 < t.size() && t[i + 1] == 'f') {
      // Two more characters here and one from the loop pass over the whole escape, such as "\fB".
      i += 2;
      continue;
    }
    if (t[i] == '`') continue;
    const char c = std::isspace(static_cast<unsigned char>(t[i])) ? ' ' : t[i];
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    if ((c == ',' || c == '.' || c == ')') && !out.empty() && out.back() == ' ') out.pop_back();
    out += c;
  }
  return out;
}

// What the manual page says under EXIT STATUS for `code`, markup lines
// turned into their words.
std::string man_page_exit_text(const std::string& page, int code) {
  std::istringstream in(page);
  std::string line, text;
  bool in_section = false, mine = false, tag = false;
  // `tag` marks the line after .TP and `mine` the stretch that belongs to `code`. That stretch
  // runs until the next numbered tag turns `mine` off or the section ends.
  while (std::getline(in, line)) {
    if (line.rfind(".SH", 0) == 0) in_section = line == ".SH \"EXIT STATUS\"";
    if (!in_section) continue;
    if (tag && line.rfind(".B ", 0) == 0) {
      mine = std::stoi(line.substr(3)) == code;
      tag = false;
      continue;
    }
    tag = line == ".TP";
    if (!mine || tag) continue;
    // The macro's name is removed and its arguments stay apart: ".BR zorb ," leaves "zorb ,". That
    // is why plain() takes out a blank before a comma.
    if (line.rfind(".BR ", 0) == 0 || line.rfind(".RB ", 0) == 0 || line.rfind(".B ", 0) == 0)
      line = line.substr(line.find(' ') + 1);
    // The line break keeps the last word of one line from joining the first of the next; plain()
    // turns it into a blank.
    text += line + "\n";
  }
  return plain(text);
}

// The row of the document's exit-code table for `code`.
std::string markdown_exit_text(const std::string& doc, int code) {
  const std::string row = "\n| " + std::to_string(code) + " |";
  const size_t at = doc.find(row);
  if (at == std::string::npos) return {};
  // `at` is the line break before the row, so the search for its end starts one further on. With
  // `at` 100, a row head of 6 characters and the end at 150, the 44 characters from 106 are taken.
  return plain(doc.substr(at + row.size(), doc.find('\n', at + 1) - at - row.size()));
}

}  // namespace

// Each cause of each exit code is said, in the same words, by --help, the
// manual page and docs/command-line.md.
TEST(OptionsTable, ExitCodesHaveTheSameCausesInTheHelpAndTheDocuments) {
  const std::string help = plain(zorb::help_text());
  const std::string page = read_source("packaging/zorb.6");
  const std::string doc = read_source("docs/command-line.md");
  for (const zorb::ExitCodeInfo& e : zorb::exit_codes()) {
    const std::string in_page = man_page_exit_text(page, e.code);
    const std::string in_doc = markdown_exit_text(doc, e.code);
    std::vector<const char*> said = e.causes;
    // `also` is an optional extra sentence, null when a code has none. It is held to the same rule
    // as the causes.
    if (e.also) said.push_back(e.also);
    for (const char* cause : said) {
      EXPECT_NE(help.find(plain(cause)), std::string::npos) << e.code << ": " << cause;
      EXPECT_NE(in_page.find(plain(cause)), std::string::npos)
          << e.code << ": " << cause << "\nthe manual page: " << in_page;
      EXPECT_NE(in_doc.find(plain(cause)), std::string::npos)
          << e.code << ": " << cause << "\nthe document: " << in_doc;
    }
  }
}

// `command_line` is expected in full even where `warned` is true: the warning does not take the
// late option out of the program's line.
struct WarningCase {
  Args args;
  std::string command_line;
  bool warned;
};

class OptionsAfterTheCommandLine : public ::testing::TestWithParam<WarningCase> {};

TEST_P(OptionsAfterTheCommandLine, AreThePrograms) {
  const RunOptions o = parse_ok(GetParam().args);
  EXPECT_EQ(o.command_line, GetParam().command_line);
  // At most one warning, and the check has to stop the test, since the lines below read the first
  // element.
  ASSERT_EQ(o.warnings.size(), GetParam().warned ? 1u : 0u);
  if (GetParam().warned) {
    EXPECT_NE(o.warnings[0].find("follows the program's command line"), std::string::npos);
    EXPECT_EQ(o.warnings[0].find('\n'), std::string::npos);
  }
}

// What warns is a word after the program's line has begun that is one of the loader's options or
// has two dashes: "-root" and even the unknown "--whatever" do, while "-x" and plain words do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsAfterTheCommandLine,
    ::testing::Values(WarningCase{{"/s", "--window"}, "/s --window", true},
                      WarningCase{{"/s", "-root"}, "/s -root", true},
                      WarningCase{{"/c", "--for=5"}, "/c --for=5", true},
                      WarningCase{{"/s", "--whatever"}, "/s --whatever", true},
                      WarningCase{{"/s"}, "/s", false},
                      WarningCase{{"/c", "a", "b"}, "/c a b", false},
                      WarningCase{{"/s", "-x"}, "/s -x", false},
                      // After "--" it is what was meant.
                      WarningCase{{"--", "/s", "--window"}, "/s --window", false}));

TEST(OptionsTable, TheProgramsLinesOfTheXScreenSaverDocumentAreGoodCommandLines) {
  // "  "NAME"  zorb ARGS \n\" lines of the programs: examples.
  std::istringstream in(read_source("docs/xscreensaver.md"));
  std::string line;
  int entries = 0;
  const std::regex entry(R"re(^\s*"[^"]*"\s+zorb\s+(.*?)\s*\\n\\$)re");
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, entry)) continue;
    Args args;
    std::istringstream words(m[1].str());
    // Splits at blanks alone and knows no quotes, so an example whose value holds a blank would
    // arrive here in pieces.
    for (std::string w; words >> w;) args.push_back(w);
    RunOptions o;
    std::string error;
    EXPECT_TRUE(zorb::parse_run_options(args, std::nullopt, o, error)) << line << ": " << error;
    EXPECT_TRUE(o.warnings.empty()) << line;
    ++entries;
  }
  // Without this, a change of the document's layout that made the pattern match nothing would let
  // the test pass unseen.
  EXPECT_GE(entries, 3);  // the plain entry and two configured ones
}

// --help's list of causes reads as a list: every cause stands between the
// separators, never run into the next one by an "or" of the list (causes
// have commas and "or"s of their own).
TEST(OptionsTable, HelpListsEachExitCauseBetweenSeparators) {
  for (const zorb::ExitCodeInfo& e : zorb::exit_codes()) {
    const std::string m = e.meaning();
    for (size_t i = 0; i < e.causes.size(); ++i) {
      // Three causes a, b and c must read ": a; b; or c", and c is followed by a full stop when
      // `also` comes after it. A single cause takes the colon, since the first position is tested
      // before the last.
      const std::string before = i == 0 ? ": " : i + 1 == e.causes.size() ? "; or " : "; ";
      const std::string after = i + 1 == e.causes.size() ? (e.also ? "." : "") : ";";
      const std::string piece = before + e.causes[i] + after;
      EXPECT_NE(m.find(piece), std::string::npos) << e.code << ": '" << piece << "' in " << m;
    }
  }
}
