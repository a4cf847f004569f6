// Zorb added to XScreenSaver's list: the text of ~/.xscreensaver with one
// line more and every other line as it was, or nothing when it is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "xscreensaver_list.h"

namespace {

std::string read_source(const std::string& rel) {
  std::ifstream f(std::string(ZORB_SOURCE_DIR) + "/" + rel, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

const std::string kEntry = zorb::kXScreenSaverEntry;

}  // namespace

// A file as xscreensaver-settings 6.06 writes it: the one line goes right
// after "programs:", so that every entry, the last one too, is untouched.
TEST(XScreenSaverList, AddsOneLineToTheFileXScreenSaverWrote) {
  const std::string file = read_source("tests/data/xscreensaver-6.06");
  ASSERT_NE(file.find("\nprograms:"), std::string::npos);
  bool off = true;
  const std::optional<std::string> added = zorb::with_zorb_listed(file, "", off);
  ASSERT_TRUE(added);
  const size_t at = file.find('\n', file.find("\nprograms:") + 1) + 1;
  EXPECT_EQ(*added, file.substr(0, at) + kEntry + "\n" + file.substr(at));
  // Done again, nothing changes.
  EXPECT_FALSE(zorb::with_zorb_listed(*added, "", off));
  EXPECT_FALSE(off);
}

// Zorb is there already in any of the forms XScreenSaver allows: with a
// label, a visual, by its full path, turned off; a line that only mentions
// zorb (another hack's argument, a comment) is not Zorb's.
TEST(XScreenSaverList, FindsZorbInEveryFormOfEntry) {
  struct Case {
    const char* entry;
    bool listed, off;
  } cases[] = {
      {"  zorb --root  \\n\\", true, false},
      {"  \"Zorb\"  zorb --root  \\n\\", true, false},
      {"- \"Zorb\"  zorb --root --option still  \\n\\", true, true},
      {"-\t\t\t\t/usr/libexec/xscreensaver/zorb --root\t\\n\\", true, true},
      {"  GL:  zorb --root  \\n\\", true, false},
      {"  default-n:  \"Zorb\" /usr/local/bin/zorb -root  \\n\\", true, false},
      {"  xanalogtv --root --image zorb  \\n\\", false, false},
      {"  \"zorb\"  maze --root  \\n\\", false, false},
      {"  zorbs --root  \\n\\", false, false},
  };
  for (const Case& c : cases) {
    const std::string file = "timeout:\t0:10:00\nprograms:\t\\\n" + std::string(c.entry) +
                             "\n\t\t\t\tmaze --root\t\\n\n\nmode:\trandom\n";
    bool off = !c.off;
    const std::optional<std::string> added = zorb::with_zorb_listed(file, "", off);
    EXPECT_EQ(!added, c.listed) << c.entry;
    if (c.listed) {
      EXPECT_EQ(off, c.off) << c.entry;
    }
  }
}

// Lists written by hand: an entry on the "programs:" line itself, an empty
// list, a second "programs:" inside a continued value, no final line end.
TEST(XScreenSaverList, KeepsListsWrittenByHandWorking) {
  bool off = false;
  EXPECT_EQ(zorb::with_zorb_listed("programs: maze --root\nmode: one\n", "", off),
            "programs: maze --root\t\\n\\\n\t\t\t\tzorb --root\nmode: one\n");
  EXPECT_EQ(zorb::with_zorb_listed("programs:\nmode: one", "", off),
            "programs:\t\\\n\t\t\t\tzorb --root\nmode: one");
  // The text of a continued resource is not the start of the list.
  EXPECT_EQ(zorb::with_zorb_listed("textLiteral: a \\\nprograms: b\nprograms:\t\\\n  maze --root\n", "", off),
            "textLiteral: a \\\nprograms: b\nprograms:\t\\\n" + kEntry + "\n  maze --root\n");
}

// With no list of the user's own, XScreenSaver's own list (from its
// app-defaults) is written in, Zorb first, after what the file held.
TEST(XScreenSaverList, WithoutAListTakesXScreenSaversOwn) {
  const std::string defaults =
      "! comment\n*mode:\trandom\n*programs:\t\t\\\n\t\t\t\tmaze --root\t\\n\\\n"
      "- GL:\t\t\t\tsuperquadrics --root\t\\n\n*pointerHysteresis: 10\n";
  bool off = false;
  EXPECT_EQ(zorb::with_zorb_listed("", defaults, off),
            "programs:\t\\\n" + kEntry + "\n\t\t\t\tmaze --root\t\\n\\\n- GL:\t\t\t\tsuperquadrics --root\t\\n\n");
  EXPECT_EQ(zorb::with_zorb_listed("timeout: 0:05:00", defaults, off),
            "timeout: 0:05:00\n\nprograms:\t\\\n" + kEntry +
                "\n\t\t\t\tmaze --root\t\\n\\\n- GL:\t\t\t\tsuperquadrics --root\t\\n\n");
  // Zorb alone when XScreenSaver's defaults are not there.
  EXPECT_EQ(zorb::with_zorb_listed("", "", off), "programs:\t\\\n\t\t\t\tzorb --root\n");
  // A packaged default list that has Zorb already needs no list of one's own.
  EXPECT_FALSE(zorb::with_zorb_listed("", "*programs:\tzorb --root\n", off));
}

// Fedora's fragment (packaging/zorb.conf) is one entry of the list, as
// update-xscreensaver-hacks joins them: continued, and Zorb's.
TEST(XScreenSaverList, FedorasFragmentIsOneEntryOfTheList) {
  const std::string conf = read_source("packaging/zorb.conf");
  ASSERT_EQ(std::count(conf.begin(), conf.end(), '\n'), 1) << conf;
  EXPECT_EQ(conf.substr(conf.size() - 4), "\\n\\\n");
  bool off = true;
  EXPECT_FALSE(zorb::with_zorb_listed("programs:\t\\\n" + conf + "\t\t\t\tmaze --root\n", "", off));
  EXPECT_FALSE(off);
}
