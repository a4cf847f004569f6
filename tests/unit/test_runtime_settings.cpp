// The saver's settings given on the command line: the loader reads the
// stored file exactly as the program does, puts the choices in place, and
// the program runs with them while the user's vozorb.ini stays untouched.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <set>

#include "saver_harness.h"
#include "saver_settings.h"
#include "test_settings_fixture.h"

namespace {

using zorb::IniSettings;

// What the program itself takes from the file in its Windows directory.
IniSettings program_reads() {
  auto rec = std::make_unique<settings>();
  GetIniSettings(0, rec.get());
  IniSettings s;
  s.option = rec->nssopt;
  s.interval = rec->nspeed;
  s.rate = rec->nspeedexp;
  s.cats.assign(rec->nactivemaps, rec->nactivemaps + rec->nnumactivebmps);
  return s;
}

std::string ini_file(const std::string& speed, const std::string& speedexp, const std::string& option,
                const std::string& count, const std::string& cats) {
  return "[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=" + speed +
         "\r\nSpeed Expanding=" + speedexp + "\r\nOption=" + option + "\r\nNumber of cats=" +
         count + "\r\nCats=" + cats + "\r\n" + std::string(1, '\0');
}

// Files the program uses and files it rejects, at each of its checks.
std::vector<std::string> corpus() {
  const std::string d = settings_test::default_file();
  std::vector<std::string> c = {
      d, "", "x", "[Other]\r\n" + d, "Note\r\n" + d, d.substr(0, 60), d.substr(0, 112),
      "[Screen Saver.Zorb]A.04Speed Flashing=12Speed Expanding=3Option=2Number of cats=1Cats=1 ",
      ini_file("50", "1", "1", "2", "1 0 "), ini_file("51", "47", "3", "2", "0 1 "),
      ini_file("0", "47", "3", "2", "0 1 "), ini_file("", "47", "3", "2", "0 1 "),
      ini_file("007", "47", "3", "2", "0 1 "), ini_file("65541", "47", "3", "2", "0 1 "),
      ini_file(std::string(500, '9'), "47", "3", "2", "0 1 "), ini_file("5", "00", "3", "2", "0 1 "),
      ini_file("5", "47", "03", "2", "0 1 "), ini_file("5", "47", "3x", "2", "0 1 "),
      ini_file("5", "47", "123", "2", "0 1 "), ini_file("5", "47", "x", "2", "0 1 "),
      ini_file("5", "47", "3", "0", ""), ini_file("5", "47", "3", "0", "0 "), ini_file("5", "47", "3", "1", "12 "),
      ini_file("5", "47", "3", "1", "98 "), ini_file("5", "47", "3", "1", "99 "),
      ini_file("5", "47", "3", "2", "05 1 "), ini_file("5", "47", "3", "2", "0,1"),
      ini_file("5", "47", "3", "2", "1  0"), ini_file("5", "47", "3", "2", "0 1 2 "),
      ini_file("5", "47", "3", "2", " 0 1"), ini_file("5", "47", "3", "3", "0 1 2 "),
      ini_file("5", "47", "3", "2", "0 1"), ini_file("5", "47", "3", "1", "1x"),
      "[Screen Saver.Zorb]\r\nRevision=A.04\r\nSome note\r\nSpeed Flashing=5\r\n",
      "[Screen Saver.Zorb]\r\nspeed flashing=5\r\n" + d.substr(40),
      "[Screen Saver.Zorb]\r\nA.04\r\nSpeed Flashing=9\r\nSpeed Expanding=9\r\nOption=1\r\n"
      "Number of cats=1\r\nCats=0 \r\n",
      std::string("[Screen Saver.Zorb]\0Revision=A.04", 33) + d.substr(21),
  };
  // And a few thousand near misses: bytes changed, dropped or doubled.
  std::mt19937 rng(20261220);
  const std::string alphabet = "0123456789 \r\n[]=,.ACSONcsx\0";
  for (int n = 0; n < 3000; ++n) {
    std::string t = c[rng() % 12];
    const int edits = 1 + int(rng() % 3);
    for (int e = 0; e < edits && !t.empty(); ++e) {
      const size_t at = rng() % t.size();
      const char ch = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0: t[at] = ch; break;
        case 1: t.erase(at, 1); break;
        default: t.insert(at, 1, ch); break;
      }
    }
    c.push_back(t);
  }
  return c;
}

}  // namespace

class RuntimeSettingsReader : public settings_test::SettingsFixture {};

TEST_F(RuntimeSettingsReader, ReadsEveryFileAsTheProgramDoes) {
  int used = 0, rejected = 0;
  for (const std::string& text : corpus()) {
    put_ini(text);
    const IniSettings program = program_reads();
    const IniSettings loader = zorb::stored_settings(windir_.string());
    ASSERT_EQ(loader, program) << "file: " << ::testing::PrintToString(text);
    auto rec = std::make_unique<settings>();
    const bool program_used = ReadIniSettings(rec.get()) == 0;
    ASSERT_EQ(zorb::read_settings_text(text).has_value(), program_used)
        << ::testing::PrintToString(text);
    (program_used ? used : rejected)++;
  }
  // The corpus reaches both sides of the checks.
  EXPECT_GT(used, 100);
  EXPECT_GT(rejected, 100);
}

TEST_F(RuntimeSettingsReader, FindsTheFileAsTheFileLayerDoes) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;  // name, text
  };
  const std::string still = ini_file("7", "47", "1", "1", "1 ");
  const std::string floating = ini_file("9", "47", "2", "1", "0 ");
  const Case cases[] = {
      {{{"VOZORB.INI", still}}},
      {{{"Vozorb.Ini", still}, {"VOZORB.INI", floating}}},
      {{{"vozorb.ini", still}, {"VOZORB.INI", floating}}},
      {{{"vozorb.ini.bak", still}}},
  };
  for (const Case& c : cases) {
    for (const auto& e : std::filesystem::directory_iterator(windir_)) std::filesystem::remove(e.path());
    for (const auto& [name, text] : c.files) settings_test::write_host_file(windir_ / name, text);
    EXPECT_EQ(zorb::stored_settings(windir_.string()), program_reads()) << c.files[0].first;
  }
  // Too large a file is no settings file, for either.
  for (const auto& e : std::filesystem::directory_iterator(windir_)) std::filesystem::remove(e.path());
  put_ini(still + std::string(40000, ' '));
  EXPECT_EQ(zorb::stored_settings(windir_.string()), program_reads());
  EXPECT_EQ(zorb::stored_settings(windir_.string()), IniSettings{});
}

TEST_F(RuntimeSettingsReader, TheFileMadeForARunIsReadBackWhole) {
  for (int option = 1; option <= 3; ++option)
    for (int speed : {1, 9, 10, 50})
      for (const std::vector<int>& cats : std::vector<std::vector<int>>{{0}, {1}, {0, 1}, {1, 0}}) {
        const IniSettings s{option, speed, 51 - speed, cats};
        put_ini(zorb::settings_file_text(s));
        EXPECT_EQ(program_reads(), s);
      }
  // The defaults come out as the program's own writer lays them down.
  EXPECT_EQ(zorb::settings_file_text(IniSettings{}), settings_test::default_file());
}

TEST_F(RuntimeSettingsReader, CatNamesAreTheProgramsPicturesInCatalogueOrder) {
  auto rec = std::make_unique<settings>();
  GetIniSettings(0, rec.get());
  const std::vector<const char*>& names = zorb::cat_names();
  ASSERT_EQ(names.size(), 2u);  // the pictures the program carries
  for (size_t i = 0; i < names.size(); ++i) EXPECT_STREQ(names[i], rec->Bitmaps[i].pscutename);
}

namespace {

using zorb_test::SaverRun;

struct ChoiceCase {
  const char* name;
  std::string stored;  // vozorb.ini in the user's Windows directory ("": none)
  std::vector<std::string> args;
  long long period;                 // the saver's timer period once it runs
  std::set<std::string> pictures;  // what it paints
};

class RuntimeSettingsRun : public ::testing::TestWithParam<ChoiceCase> {};

// Everything in a directory, with sizes and times.
std::string listing(const std::string& dir) {
  std::string out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    struct stat st {};
    stat(e.path().c_str(), &st);
    out += e.path().filename().string() + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
  }
  return out;
}

}  // namespace

TEST_P(RuntimeSettingsRun, TheSaverRunsWithTheChoicesAndTheStoredFileIsOnlyRead) {
  const ChoiceCase& c = GetParam();
  SaverRun run;
  const std::string tmp = run.dir.sub("tmp");
  const char* old_tmp = std::getenv("TMPDIR");
  const std::string saved_tmp = old_tmp ? old_tmp : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  if (!c.stored.empty()) run.settings(c.stored);
  const std::string before = listing(run.windir);
  std::vector<std::string> args = {"--screen", "320x240", "--clock", "1", "--for", "400"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back("/s");
  const zorb::RunResult& r = run.run(args);
  if (old_tmp) setenv("TMPDIR", saved_tmp.c_str(), 1); else unsetenv("TMPDIR");

  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto timers = run.of("SetTimer");
  ASSERT_FALSE(timers.empty());
  EXPECT_EQ(timers.back().num("ms"), c.period);
  std::set<std::string> painted;
  for (const auto& f : run.of("FindResource")) painted.insert(f.str("name"));
  EXPECT_EQ(painted, c.pictures);
  // The program asked for its usual file, and the user's is as it was.
  const auto opened = run.of("OpenFile");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].str("path"), "C:\\WINDOWS\\vozorb.ini");
  EXPECT_EQ(listing(run.windir), before);
  // Nothing is left of the run's own directory.
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeSettingsRun,
    ::testing::Values(
        ChoiceCase{"NoFileOption", "", {"--option", "still"}, 5000, {"Bmp00", "Bmp01"}},
        ChoiceCase{"NoFileEverything", "",
                   {"--option", "1", "--interval", "50", "--rate", "2", "--cats", "Fluffy"},
                   50000, {"Bmp01"}},
        // What is not given comes from the stored file.
        ChoiceCase{"StoredInterval", zorb_test::ini_text(1, 7, 47, {1}), {"--cats", "sushi"},
                   7000, {"Bmp00"}},
        ChoiceCase{"StoredOption", zorb_test::ini_text(1, 7, 47, {1}), {"--interval", "3"}, 3000,
                   {"Bmp01"}},
        ChoiceCase{"StoredCats", zorb_test::ini_text(2, 7, 10, {0}), {"--option", "EXPANDING"},
                   (51 - 10) * 200, {"Bmp00"}},
        ChoiceCase{"FloatingBoth", zorb_test::ini_text(1, 7, 10, {0}),
                   {"--option", "floating", "--cats", "1,0"}, 1000, {"Bmp00", "Bmp01"}},
        // A faulty stored file gives the defaults, with the choices in place.
        ChoiceCase{"FaultyFile", "[Screen Saver.Zorb]\r\nnonsense", {"--rate", "50"}, 200,
                   {"Bmp00", "Bmp01"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RuntimeSettingsRunFiles, AMissingWindowsDirectoryIsNotMade) {
  SaverRun run;
  const std::string missing = run.dir.path() + "/none";
  const zorb::RunResult& r =
      run.run({"--windir", missing, "--for", "1", "--option", "still", "/s"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(run.of("SetTimer").back().num("ms"), 5000);
}

TEST(RuntimeSettingsRunFiles, TheSetupWindowIsNotOpenedWithSettingsOfTheRun) {
  // Its Ok would store them: such a run is refused before anything runs,
  // and the user's file stays as it was.
  for (const std::vector<std::string>& cmd :
       std::vector<std::vector<std::string>>{{}, {"/c"}, {"--", "-c:1234"}}) {
    SaverRun run;
    const std::string stored = zorb_test::ini_text(1, 7, 47, {1});
    run.settings(stored);
    std::vector<std::string> args = {"--for", "1", "--cats", "sushi"};
    args.insert(args.end(), cmd.begin(), cmd.end());
    const zorb::RunResult& r = run.run(args);
    EXPECT_EQ(r.exit_code, zorb::kExitUsage);
    EXPECT_FALSE(r.ran);
    EXPECT_NE(r.err.find("--cats is for the saver"), std::string::npos) << r.err;
    EXPECT_EQ(settings_test::read_host_file(run.windir + "/vozorb.ini"), stored);
  }
}

namespace {

// Sets TMPDIR for as long as it lives.
class TmpDirAs {
 public:
  explicit TmpDirAs(const std::string& dir) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpDirAs() {
    if (old_) setenv("TMPDIR", old_->c_str(), 1); else unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> old_;
};

}  // namespace

TEST(RuntimeSettingsRunFiles, TheRunsSettingsAreNeverOnTheDisk) {
  // No directory could be made where TMPDIR points, and none is needed.
  SaverRun run;
  run.settings(zorb_test::ini_text(1, 7, 47, {1}));
  const std::string not_a_dir = run.dir.path() + "/plain-file";
  settings_test::write_host_file(not_a_dir, "x");
  TmpDirAs tmp(not_a_dir);
  const zorb::RunResult& r = run.run({"--for", "1", "--interval", "9", "/s"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(run.of("SetTimer").back().num("ms"), 9000);
  // The program's file is the run's; it cannot write it.
  EXPECT_EQ(run.of("OpenFile").size(), 1u);
  EXPECT_EQ(settings_test::read_host_file(not_a_dir), "x");
}

TEST(RuntimeSettingsRunFiles, OlderVersionsSettingsDirectoriesAreRemoved) {
  // Older versions kept a run's settings in $TMPDIR/zorb-settings-XXXXXX,
  // and a killed run left it. Only those are removed: ours, of that name,
  // holding nothing but their settings file, and not just made.
  SaverRun run;
  const std::string tmp = run.dir.sub("tmp");
  namespace fs = std::filesystem;
  auto leftover = [&](const std::string& name, bool old, bool extra) {
    const std::string d = tmp + "/" + name;
    fs::create_directory(d);
    fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace);
    settings_test::write_host_file(d + "/vozorb.ini", settings_test::default_file());
    if (extra) settings_test::write_host_file(d + "/notes.txt", "mine");
    if (old) {
      const timespec t[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
      utimensat(AT_FDCWD, (d + "/vozorb.ini").c_str(), t, 0);
      utimensat(AT_FDCWD, d.c_str(), t, 0);
    }
    return d;
  };
  const std::string gone = leftover("zorb-settings-a1B2c3", true, false);
  const std::string gone_too = leftover("zorb-settings-XyZ789", true, false);
  const std::vector<std::string> kept = {
      leftover("zorb-settings-new123", false, false),   // just made: maybe in use
      leftover("zorb-settings-more12", true, true),     // holds more than settings
      leftover("zorb-settings-toolong", true, false),   // not the pattern
      leftover("zorb-other-abc123", true, false)};
  std::vector<std::string> also_kept;
  fs::create_directory(tmp + "/elsewhere");
  fs::create_directory_symlink(tmp + "/elsewhere", tmp + "/zorb-settings-link12");
  also_kept.push_back(tmp + "/zorb-settings-link12");
  if (geteuid() == 0) {
    const std::string theirs = leftover("zorb-settings-theirs", true, false);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    also_kept.push_back(theirs);
  }
  TmpDirAs as(tmp);
  const zorb::RunResult& r = run.run({"--for", "1", "--option", "still", "/s"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(gone_too));
  for (const auto& k : kept) EXPECT_TRUE(fs::exists(k + "/vozorb.ini")) << k;
  for (const auto& k : also_kept) EXPECT_TRUE(fs::exists(fs::symlink_status(k))) << k;
  EXPECT_TRUE(fs::exists(tmp + "/elsewhere"));
}
