// Reading vozorb.ini: the keyword scan, the values, the picture list and the
// failure codes, through the real file layer.
#include <cstring>
#include <memory>

#include "zorb/kernel.h"

#include "test_settings_fixture.h"

namespace settings_test {
namespace {

// A file in the writer's layout with the value texts given as they stand.
std::string ini_text(const std::string& speed, const std::string& speedexp,
                     const std::string& option, const std::string& count,
                     const std::string& cats) {
  // The file's closing NUL is added as a counted one-character string, because a NUL written
  // inside the literal would end the text there and be lost. With the values 5, 47, 3, 2 and "0 1
  // " the result is 113 bytes of text and the NUL, 114 in all.
  return "[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=" + speed +
         "\r\nSpeed Expanding=" + speedexp + "\r\nOption=" + option +
         "\r\nNumber of cats=" + count + "\r\nCats=" + cats + "\r\n" + std::string(1, '\0');
}

std::string ini_list(const std::string& count, const std::string& cats) {
  // Speeds and option are valid here, so the code a list case gives comes from its count or its
  // list.
  return ini_text("5", "47", "3", count, cats);
}

struct FailCase {
  // Becomes part of the test's name, so it has to be unique in its table and made of letters and
  // digits.
  const char* name;
  std::string text;
  short code;
};

// The codes group by what is wrong: 2 is the section or the revision, 3 to 7 a key not found, 8 to
// 11 the speeds, 12 and 13 the option, 14 and 15 the count, 16 to 18 the list.
std::vector<FailCase> fail_cases() {
  // A valid start, so the cases built on it get as far as the speed key. A search stops at the
  // first place that has the key's first letter or a bracket, and a mismatch there ends it: the S
  // of "Some note" hides the good Speed Flashing line behind it, which gives 3.
  const std::string head = "[Screen Saver.Zorb]\r\nRevision=A.04\r\n";
  // KeysOutOfOrder cannot use this tail. There the scan for Speed Expanding passes over Option=3
  // and finds its key, and then no capital O is left in the text, hence 5 and not 4.
  const std::string tail = "Option=3\r\nNumber of cats=2\r\nCats=0 1 \r\n";
  // Cutting 21 bytes off the default file removes its section line, 19 characters with CR and LF.
  // 65541 is 65536 + 5, which a 16-bit sum would turn into a valid 5. The list "1  0" ends at the
  // second blank with one entry of two, hence 18. "05 1 " gives 18 too, which fits a step of one
  // digit and one separator after any value below ten: it lands on the blank.
  return {
      {"Empty", "", 2},
      {"NoBracket", "Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=5\r\n", 2},
      {"BracketBeforeSection", "[Other]\r\n" + default_file(), 2},
      {"SectionMisspelt", "[Screen Saver.Zorc]\r\n" + default_file().substr(21), 2},
      {"NoRevision", "[Screen Saver.Zorb]\r\nRevision=A.03\r\nSpeed Flashing=5\r\n"
                     "Speed Expanding=47\r\n" + tail, 2},
      {"LowerCaseSpeedKey", head + "speed flashing=5\r\nSpeed Expanding=47\r\n" + tail, 3},
      {"CapitalSBeforeSpeed", head + "Some note\r\nSpeed Flashing=5\r\nSpeed Expanding=47\r\n" + tail,
       3},
      {"BracketBeforeSpeed", head + "[x]\r\nSpeed Flashing=5\r\nSpeed Expanding=47\r\n" + tail, 3},
      {"NoSpeedexpKey", head + "Speed Flashing=5\r\n" + tail, 4},
      {"LowerCaseSpeedexpKey", head + "Speed Flashing=5\r\nspeed expanding=47\r\n" + tail, 4},
      {"NoOptionKey",
       head + "Speed Flashing=5\r\nSpeed Expanding=47\r\nNumber of cats=2\r\nCats=0 1 \r\n", 5},
      {"NoCountKey", head + "Speed Flashing=5\r\nSpeed Expanding=47\r\nOption=3\r\nCats=0 1 \r\n", 6},
      {"NoCatsKey",
       head + "Speed Flashing=5\r\nSpeed Expanding=47\r\nOption=3\r\nNumber of cats=2\r\n", 7},
      {"KeysOutOfOrder",
       head + "Speed Flashing=5\r\nOption=3\r\nSpeed Expanding=47\r\nNumber of cats=2\r\nCats=0 1 \r\n",
       5},
      {"Speed51", ini_text("51", "47", "3", "2", "0 1 "), 8},
      {"Speed65541", ini_text("65541", "47", "3", "2", "0 1 "), 8},
      {"SpeedThousandDigits", ini_text(std::string(1000, '7'), "47", "3", "2", "0 1 "), 8},
      {"SpeedThousandNines", ini_text("1" + std::string(999, '9'), "47", "3", "2", "0 1 "), 8},
      {"Speed0", ini_text("0", "47", "3", "2", "0 1 "), 9},
      {"SpeedEmpty", ini_text("", "47", "3", "2", "0 1 "), 9},
      {"SpeedLeadingBlank", ini_text(" 5", "47", "3", "2", "0 1 "), 9},
      {"Speedexp51", ini_text("5", "51", "3", "2", "0 1 "), 10},
      {"Speedexp65541", ini_text("5", "65541", "3", "2", "0 1 "), 10},
      {"SpeedexpThousandDigits", ini_text("5", std::string(1000, '9'), "3", "2", "0 1 "), 10},
      {"Speedexp0", ini_text("5", "00", "3", "2", "0 1 "), 11},
      {"SpeedexpEmpty", ini_text("5", "", "3", "2", "0 1 "), 11},
      {"OptionLetter", ini_text("5", "47", "x", "2", "0 1 "), 12},
      {"OptionEmpty", ini_text("5", "47", "", "2", "0 1 "), 12},
      {"OptionLeadingBlank", ini_text("5", "47", " 3", "2", "0 1 "), 12},
      {"Option0", ini_text("5", "47", "0", "2", "0 1 "), 13},
      {"Option4", ini_text("5", "47", "4", "2", "0 1 "), 13},
      {"Option123", ini_text("5", "47", "123", "2", "0 1 "), 13},
      {"CountEmpty", ini_list("", "0 1 "), 14},
      {"CountLetter", ini_list("two", "0 1 "), 14},
      {"Count3", ini_list("3", "0 1 2 "), 15},
      {"Count99", ini_list("99", "0 1 "), 15},
      {"ListComma", ini_list("2", "0,1"), 16},
      {"ListLetter", ini_list("1", "x "), 16},
      {"ListDigitLetter", ini_list("1", "1x"), 16},
      {"ListBeyondCatalogue", ini_list("1", "99 "), 16},
      {"ListTooLong", ini_list("2", "0 1 2 "), 17},
      {"ListWithCount0", ini_list("0", "0 "), 17},
      {"ListWithCount0AtEnd", std::string("[Screen Saver.Zorb]A.04Speed Flashing=5Speed Expanding=47"
                                          "Option=3Number of cats=0Cats=7"),
       17},
      {"ListTooShort", ini_list("2", "0 "), 18},
      {"ListTwoSpaces", ini_list("2", "1  0"), 18},
      {"ListLeadingZero", ini_list("2", "05 1 "), 18},
      {"ListLeadingBlank", ini_list("2", " 0 1"), 18},
      {"ListEmptyWithCount1", ini_list("1", ""), 18},
  };
}

class SettingsReaderFailure : public SettingsFixture,
                              public ::testing::WithParamInterface<FailCase> {};

TEST_P(SettingsReaderFailure, GivesItsCodeAndTheDefaults) {
  put_ini(GetParam().text);
  auto rec = std::make_unique<settings>();
  EXPECT_EQ(ReadIniSettings(rec.get()), GetParam().code);

  // Whatever the reader took before the failing check, the defaults win.
  auto got = std::make_unique<settings>();
  // A fresh record, so the values below cannot be left over from the first call. The displayed
  // count becomes 2 on this path, while after a usable file it stays 0.
  GetIniSettings(0, got.get());
  EXPECT_EQ(got->nspeed, 5);
  EXPECT_EQ(got->nspeedexp, 47);
  EXPECT_EQ(got->nssopt, 3);
  EXPECT_EQ(got->nnumactivebmps, 2);
  EXPECT_EQ(got->nnumberdisplayed, 2);
  EXPECT_EQ(got->nactivemaps[0], 0);
  EXPECT_EQ(got->nactivemaps[1], 1);
  // Whichever check fails, the file has to be closed and its memory block freed; the counts cover
  // both calls above.
  EXPECT_EQ(zorb::object_counts().open_files, 0);
  EXPECT_EQ(zorb::object_counts().global_blocks, 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, SettingsReaderFailure, ::testing::ValuesIn(fail_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct UseCase {
  const char* name;
  std::string text;
  short speed, speedexp, option, count;
  std::vector<short> maps;
};

std::vector<UseCase> use_cases() {
  // RevisionAfterSpeed passes only if the revision and the speed key are both looked for from the
  // section heading on; a search going on behind A.04 would meet Speed Expanding first and fail.
  // "1[0[[Other]" reads as 1 and 0, each ended by a bracket, and the next bracket ends the list.
  // After two digits the next character is passed over unchecked, so "12,1 " is taken while "0,1"
  // is refused with 16.
  return {
      {"DefaultFile", default_file(), 5, 47, 3, 2, {0, 1}},
      {"LinesRunTogether",
       "[Screen Saver.Zorb]Revision=A.04Speed Flashing=12Speed Expanding=3Option=2"
       "Number of cats=1Cats=1 ",
       12, 3, 2, 1, {1}},
      {"TextBeforeSection", "Written by hand\r\n" + default_file(), 5, 47, 3, 2, {0, 1}},
      {"RevisionWithMore",
       "[Screen Saver.Zorb]\r\nRevision=A.04 (beta)\r\nSpeed Flashing=5\r\nSpeed Expanding=47\r\n"
       "Option=3\r\nNumber of cats=2\r\nCats=0 1 \r\n",
       5, 47, 3, 2, {0, 1}},
      {"RevisionWithoutKey",
       "[Screen Saver.Zorb]\r\nA.04\r\nSpeed Flashing=9\r\nSpeed Expanding=9\r\nOption=1\r\n"
       "Number of cats=2\r\nCats=1 0 \r\n",
       9, 9, 1, 2, {1, 0}},
      {"RevisionAfterSpeed",
       "[Screen Saver.Zorb]\r\nSpeed Flashing=9\r\nRevision=A.04\r\nSpeed Expanding=9\r\nOption=1\r\n"
       "Number of cats=1\r\nCats=0 \r\n",
       9, 9, 1, 1, {0}},
      {"Speed50", ini_text("50", "50", "3", "2", "0 1 "), 50, 50, 3, 2, {0, 1}},
      {"Speed1", ini_text("1", "1", "1", "2", "0 1 "), 1, 1, 1, 2, {0, 1}},
      {"Speed007", ini_text("007", "0047", "3", "2", "0 1 "), 7, 47, 3, 2, {0, 1}},
      {"SpeedFollowedByText", ini_text("8 seconds", "47", "3", "2", "0 1 "), 8, 47, 3, 2, {0, 1}},
      {"Option03", ini_text("5", "47", "03", "2", "0 1 "), 5, 47, 3, 2, {0, 1}},
      {"Option3x", ini_text("5", "47", "3x", "2", "0 1 "), 5, 47, 3, 2, {0, 1}},
      {"Count0", ini_list("0", ""), 5, 47, 3, 0, {}},
      {"Count02", ini_list("02", "0 1 "), 5, 47, 3, 2, {0, 1}},
      {"ListEndsWithLine", ini_list("2", "0 1"), 5, 47, 3, 2, {0, 1}},
      {"ListEndsWithBracket", ini_list("2", "1[0[[Other]"), 5, 47, 3, 2, {1, 0}},
      {"AnySeparatorAfterTwoDigits", ini_list("2", "12,1 "), 5, 47, 3, 2, {12, 1}},
      {"Entry12", ini_list("1", "12 "), 5, 47, 3, 1, {12}},
      {"Entry98", ini_list("1", "98 "), 5, 47, 3, 1, {98}},
      {"EntryLeadingZeroAlone", ini_list("1", "05 "), 5, 47, 3, 1, {5}},
      {"LastEntryAtEndOfText",
       "[Screen Saver.Zorb]A.04Speed Flashing=5Speed Expanding=47Option=3Number of cats=1Cats=1", 5,
       47, 3, 1, {1}},
      {"TwoDigitEntryAtEndOfText",
       "[Screen Saver.Zorb]A.04Speed Flashing=5Speed Expanding=47Option=3Number of cats=1Cats=12",
       5, 47, 3, 1, {12}},
      {"TextEndsAtFirstNul", ini_list("1", "1 ") + "[Screen Saver.Zorb]garbage", 5, 47, 3, 1, {1}},
  };
}

class SettingsReaderUse : public SettingsFixture, public ::testing::WithParamInterface<UseCase> {};

TEST_P(SettingsReaderUse, TakesTheFilesValues) {
  const UseCase& c = GetParam();
  put_ini(c.text);
  auto rec = std::make_unique<settings>();
  // A list cannot give -7, whereas 0 is a valid entry: with 0 in a slot, a stray write of entry 0
  // would go unseen.
  rec->nactivemaps[0] = -7;
  rec->nactivemaps[1] = -7;
  rec->nactivemaps[2] = -7;
  ASSERT_EQ(ReadIniSettings(rec.get()), 0);
  EXPECT_EQ(rec->nspeed, c.speed);
  EXPECT_EQ(rec->nspeedexp, c.speedexp);
  EXPECT_EQ(rec->nssopt, c.option);
  EXPECT_EQ(rec->nnumactivebmps, c.count);
  for (size_t i = 0; i < c.maps.size(); ++i) EXPECT_EQ(rec->nactivemaps[i], c.maps[i]) << i;
  // Entries beyond the count are left alone.
  for (size_t i = c.maps.size(); i < 3; ++i) EXPECT_EQ(rec->nactivemaps[i], -7) << i;
  EXPECT_EQ(rec->nnumberdisplayed, 0);
  EXPECT_EQ(zorb::object_counts().open_files, 0);
  EXPECT_EQ(zorb::object_counts().global_blocks, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsReaderUse, ::testing::ValuesIn(use_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

using SettingsReader = SettingsFixture;

TEST_F(SettingsReader, MissingFileIsCode1) {
  auto rec = std::make_unique<settings>();
  EXPECT_EQ(ReadIniSettings(rec.get()), 1);
}

TEST_F(SettingsReader, FileTooLargeIsNotUsed) {
  // A valid file padded past what the reader takes.
  std::string text = default_file();
  // Blanks in front keep the file valid, as the scan for the section runs on to the first bracket.
  // The size alone, 40114 bytes, makes it unusable, and the code is the same as for a missing
  // file.
  text.insert(0, std::string(40000, ' '));
  put_ini(text);
  auto rec = std::make_unique<settings>();
  EXPECT_EQ(ReadIniSettings(rec.get()), 1);
  EXPECT_EQ(zorb::object_counts().open_files, 0);
  EXPECT_EQ(zorb::object_counts().global_blocks, 0);

  // Just inside the bound it is read.
  text = default_file();
  // 32653 blanks and 114 bytes of text make 32767. The reader's block is one byte larger than the
  // file, so 32768 here.
  text.insert(0, std::string(32767 - text.size(), ' '));
  put_ini(text);
  EXPECT_EQ(ReadIniSettings(rec.get()), 0);
}

TEST_F(SettingsReader, FileWhoseMemoryCannotBeHadIsNotUsed) {
  put_ini(default_file());
  // Refuses the one size the reader asks for, file size plus one, which is 115 for the default
  // file. If the reader's request changed, the hook would no longer catch it and the read would
  // succeed.
  zorb::set_global_alloc_hook([](DWORD bytes) { return bytes != default_file().size() + 1; });
  auto rec = std::make_unique<settings>();
  EXPECT_EQ(ReadIniSettings(rec.get()), 1);
  // The hook is global, so it has to go before the second read, which shows that the file itself
  // was good.
  zorb::set_global_alloc_hook(nullptr);
  EXPECT_EQ(zorb::object_counts().open_files, 0);
  EXPECT_EQ(zorb::object_counts().global_blocks, 0);
  EXPECT_EQ(ReadIniSettings(rec.get()), 0);
}

TEST_F(SettingsReader, UsableFileLeavesDisplayedCountAndCatalogueAlone) {
  put_ini(ini_text("7", "20", "1", "1", "1 "));
  auto rec = std::make_unique<settings>();
  GetIniSettings(0, rec.get());
  EXPECT_EQ(rec->nspeed, 7);
  EXPECT_EQ(rec->nspeedexp, 20);
  EXPECT_EQ(rec->nssopt, 1);
  EXPECT_EQ(rec->nnumactivebmps, 1);
  EXPECT_EQ(rec->nactivemaps[0], 1);
  EXPECT_EQ(rec->nactivemaps[1], 0);
  EXPECT_EQ(rec->nnumberdisplayed, 0);
  EXPECT_STREQ(rec->Bitmaps[1].nname, "Bmp01");
  EXPECT_STREQ(rec->Bitmaps[22].pscutename, "Caterpillar");
  EXPECT_STREQ(rec->Bitmaps[26].nname, "");
}

TEST_F(SettingsReader, OpensTheFileOnceForReadingAndTracesIt) {
  put_ini(default_file());
  auto rec = std::make_unique<settings>();
  ASSERT_EQ(ReadIniSettings(rec.get()), 0);
  std::vector<std::string> opens = trace_calls("OpenFile");
  ASSERT_EQ(opens.size(), 1u);
  // The trace is JSON, which writes a backslash as two, and the C++ literal doubles them again:
  // four in the source stand for one in the path.
  EXPECT_NE(opens[0].find("\"path\": \"C:\\\\WINDOWS\\\\vozorb.ini\""), std::string::npos)
      << opens[0];
  // Mode 0 is OF_READ; a result of -1 would be HFILE_ERROR.
  EXPECT_NE(opens[0].find("\"mode\": 0"), std::string::npos) << opens[0];
  EXPECT_EQ(opens[0].find("\"result\": -1"), std::string::npos) << opens[0];
}

// ---------------------------------------------------------------------------
// The path.

struct PathCase {
  const char* name;
  std::string windows_dir;
  std::string path;  // empty: no path can be made
};

class SettingsPath : public SettingsFixture, public ::testing::WithParamInterface<PathCase> {};

TEST_P(SettingsPath, IsTheWindowsDirectoryAndVozorbIni) {
  const PathCase& c = GetParam();
  // Starts the platform again under the case's directory name over the same host directory, so the
  // name alone decides the outcome.
  start(c.windows_dir, windir_.string());
  char buf[256];
  // Zeroed so that the buffer reads as an empty string even if get_winfilename writes nothing,
  // which is what the cases without a path compare with.
  std::memset(buf, 0, sizeof buf);
  get_winfilename(buf);
  EXPECT_EQ(std::string(buf), c.path);

  // The reader and the writer find the file there, or fail cleanly.
  put_ini(default_file());
  auto rec = std::make_unique<settings>();
  EXPECT_EQ(ReadIniSettings(rec.get()), c.path.empty() ? 1 : 0);
}

// The backslash and file name take 11 characters, and the buffer holds 256 with the NUL. "C:\" and
// 241 letters are 244, plus 11 is 255, which just fits; 242 letters would need 257. A trailing
// backslash is not doubled, so it costs nothing: 245 plus 10 is 255 again.
INSTANTIATE_TEST_SUITE_P(
    Names, SettingsPath,
    ::testing::Values(
        PathCase{"Plain", "C:\\WINDOWS", "C:\\WINDOWS\\vozorb.ini"},
        PathCase{"TrailingBackslash", "C:\\WINDOWS\\", "C:\\WINDOWS\\vozorb.ini"},
        PathCase{"Root", "C:\\", "C:\\vozorb.ini"},
        PathCase{"LongestThatFits", "C:\\" + std::string(241, 'W'),
                 "C:\\" + std::string(241, 'W') + "\\vozorb.ini"},
        PathCase{"LongestWithBackslash", "C:\\" + std::string(241, 'W') + "\\",
                 "C:\\" + std::string(241, 'W') + "\\vozorb.ini"},
        PathCase{"OneTooLong", "C:\\" + std::string(242, 'W'), ""},
        PathCase{"OneTooLongWithBackslash", "C:\\" + std::string(242, 'W') + "\\", ""},
        PathCase{"LongerThanTheBuffer", "C:\\" + std::string(300, 'W'), ""},
        PathCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The scanning operations on their own.

TEST(SettingsFindCheck, FindsOnlyAtTheFirstCandidate) {
  struct Case {
    const char* key;
    const char* text;
    const char* rest;  // null: not found
  };
  // In "Or Option=3" the O of "Or" is tried and fails, and the good key behind it is not reached.
  // A bracket stops the search for any key, so a scan does not run on into another section.
  const Case cases[] = {
      {"[Screen Saver.Zorb]", "junk[Screen Saver.Zorb]rest", "rest"},
      {"[Screen Saver.Zorb]", "junk[x][Screen Saver.Zorb]rest", nullptr},
      {"Option=", "abc Option=3", "3"},
      {"Option=", "Or Option=3", nullptr},
      {"Option=", "ab[Option=3", nullptr},
      {"Cats=", "Cat", nullptr},
      {"Cats=", "", nullptr},
      {"A.04", "Revision=A.04xyz", "xyz"},
      {"A.04", "Revision=A.05 A.04", nullptr},
  };
  for (const Case& c : cases) {
    // find_check returns a pointer into the text it was given, just past the key, so this copy has
    // to live as long as got is used.
    std::string text = c.text;
    char* got = find_check(c.key, text.data());
    if (c.rest) {
      ASSERT_NE(got, nullptr) << c.key << " in " << c.text;
      EXPECT_STREQ(got, c.rest) << c.key << " in " << c.text;
    } else {
      EXPECT_EQ(got, nullptr) << c.key << " in " << c.text;
    }
  }
}

TEST(SettingsGetnextBitmap, ReadsOneEntry) {
  struct Case {
    const char* text;
    short value;
  };
  // -1 is the end of the list: NUL, LF, CR, a blank or a bracket comes first. -2 is any other
  // first character that is no digit, -3 a second one that is neither a digit nor one of those
  // five. The third character is not looked at, so "123" gives 12. 99 is returned as read; it is
  // ReadIniSettings that refuses it, with 16.
  const Case cases[] = {
      {"", -1},    {"\n", -1},  {"\r", -1},  {" ", -1},   {"[", -1},   {"0 ", 0},
      {"7", 7},    {"7\r", 7},  {"7[", 7},   {"12 ", 12}, {"123", 12}, {"99", 99},
      {"05", 5},   {",", -2},   {"x1", -2},  {"1,", -3},  {"1x", -3},  {"-1", -2},
  };
  for (const Case& c : cases) EXPECT_EQ(GetnextBitmap(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace settings_test
