// What the loader tells of itself and of the files named on its command
// line: the version, unreadable input and unwritable outputs found before
// anything runs, and options placed where the program's line begins.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "saver_harness.h"
#include "test_settings_fixture.h"

using zorb_test::SaverRun;

namespace {

// Takes the version from the project line of CMakeLists.txt, so the expected text follows the
// build file and is not repeated here. If the pattern is not found, the check fails and the result
// is empty.
std::string project_version() {
  std::ifstream f(std::string(ZORB_SOURCE_DIR) + "/CMakeLists.txt");
  std::stringstream s;
  s << f.rdbuf();
  std::smatch m;
  // The match refers into this string, so it needs a name and must live until the version has been
  // copied out.
  const std::string text = s.str();
  EXPECT_TRUE(std::regex_search(text, m, std::regex(R"(project\(zorb VERSION ([0-9.]+))")));
  return m[1];
}

}  // namespace

TEST(RuntimeCommandLine, VersionIsTheProjectsAndHelpHasAShortName) {
  const zorb::RunResult v = zorb::run_program(zorb::linked_program, {"--version"});
  EXPECT_EQ(v.exit_code, 0);
  // Only the first line of the output is compared here; the lines after it are looked for
  // separately.
  EXPECT_EQ(v.out.substr(0, v.out.find('\n')), "zorb " + project_version());
  // The copyright and licence lines, as GNU programs print them, agree with
  // LICENSE: the same licence and the same copyright holder and year.
  std::ifstream lf(std::string(ZORB_SOURCE_DIR) + "/LICENSE");
  std::string licence_name, blank, copyright;
  std::getline(lf, licence_name);
  std::getline(lf, blank);
  std::getline(lf, copyright);
  EXPECT_EQ(licence_name, "MIT License");
  ASSERT_EQ(copyright.rfind("Copyright (c) ", 0), 0u) << copyright;
  EXPECT_NE(v.out.find("\nCopyright (C) " + copyright.substr(14) + "\n"), std::string::npos) << v.out;
  EXPECT_NE(v.out.find("\nLicense MIT: <https://"), std::string::npos) << v.out;
  EXPECT_NE(v.out.find("\nThere is NO WARRANTY, to the extent permitted by law.\n"), std::string::npos)
      << v.out;
  const zorb::RunResult h = zorb::run_program(zorb::linked_program, {"-h"});
  EXPECT_EQ(h.exit_code, 0);
  EXPECT_EQ(h.out, zorb::run_program(zorb::linked_program, {"--help"}).out);
  EXPECT_FALSE(h.ran);
}

struct FileCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  std::vector<std::string> args;  // "@/x": a path in the run's directory
  std::string says;               // the message must say this
};

class RuntimeCommandLineFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(RuntimeCommandLineFiles, AreFoundBadBeforeAnythingRuns) {
  SaverRun run;
  const std::string d = run.dir.path();
  // A plain file used as if it were a directory, and below it a directory whose name ends in .png.
  // The second gets past the check of the ending and so reaches the check for writing.
  zorb_test::write_file(d + "/plain", "x");
  std::filesystem::create_directory(d + "/shots.png");
  std::vector<std::string> args;
  for (std::string a : GetParam().args) {
    // Only the @ is taken off and the slash stays, so "@/shot.jpg" becomes the run's directory
    // followed by "/shot.jpg". Arguments without this start, such as ".png", pass unchanged.
    if (a.rfind("@/", 0) == 0) a = d + a.substr(1);
    args.push_back(a);
  }
  const zorb::RunResult& r = run.run(args);
  EXPECT_EQ(r.exit_code, zorb::kExitUsage);
  EXPECT_FALSE(r.ran);
  // The first line break must be the last character, so the message is a single line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
}

// Each row ends in /s, which would start the saver if the bad file were not found first. The rows
// cover unreadable input, wrong endings, and outputs whose directory is missing, is a plain file,
// or whose own name is a directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeCommandLineFiles,
    ::testing::Values(
        FileCase{"InputMissing", {"--input", "@/missing.txt", "/s"},
                 "missing.txt: cannot be read (No such file or directory)"},
        FileCase{"InputDirectory", {"--input", "@/", "/s"}, "cannot be read (Is a directory)"},
        FileCase{"ScreenshotNotPng", {"--screenshot", "@/shot.jpg", "/s"},
                 "for --screenshot: expected a file name ending in .png"},
        FileCase{"ScreenshotOnlyEnding", {"--screenshot", ".png", "/s"}, "ending in .png"},
        FileCase{"RecordNotGif", {"--record", "@/run.png", "/s"}, "ending in .gif"},
        FileCase{"ScreenshotNoDirectory", {"--screenshot", "@/none/shot.png", "/s"},
                 "cannot be written (No such file or directory)"},
        FileCase{"ScreenshotInAFile", {"--screenshot", "@/plain/shot.png", "/s"},
                 "cannot be written (Not a directory)"},
        FileCase{"ScreenshotIsADirectory", {"--screenshot", "@/shots.png", "/s"},
                 "Is a directory"},
        FileCase{"RecordNoDirectory", {"--record", "@/none/run.gif", "/s"},
                 "run.gif: cannot be written (No such file or directory)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RuntimeCommandLineFiles, AnUnwritableDirectoryIsFoundAtOnce) {
  SaverRun run;
  const std::string locked = run.dir.sub("locked");
  const std::string windir = run.dir.sub("windir");
  // The ordinary user must be able to pass through the run's directory and write to windir. Only
  // `locked` forbids writing, so a refusal can come from nowhere else.
  chmod(run.dir.path().c_str(), 0755);
  chmod(locked.c_str(), 0555);
  chmod(windir.c_str(), 0777);
  // As an ordinary user (root writes anywhere).
  const int status = settings_test::run_unprivileged([&] {
    const zorb::RunResult r = zorb::run_program(
        zorb::linked_program,
        {"--headless", "--windir", windir, "--for", "1", "--screenshot", locked + "/shot.png",
         "/s"});
    // The checks are folded into one number because the result comes back as a status: 0 when they
    // hold, 1 when one fails. A negative status means that the change of user did not work, and
    // the test is then skipped.
    return r.exit_code == zorb::kExitUsage && !r.ran &&
                   r.err.find("cannot be written (Permission denied)") != std::string::npos
               ? 0
               : 1;
  });
  if (status < 0) GTEST_SKIP() << "cannot run as an ordinary user here";
  EXPECT_EQ(status, 0);
}

TEST(RuntimeCommandLine, OptionsAfterTheProgramsLineAreWarnedOf) {
  SaverRun run;
  // Here /s begins the program's own line, so the --window after it is no longer an option of the
  // loader. This earns a warning and not an error: the program still runs and exits with 0.
  const zorb::RunResult& r = run.run({"--for", "1", "/s", "--window"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.ran);
  // The whole error output is compared, so a second warning would fail the test as well.
  EXPECT_EQ(r.err,
            "zorb: warning: '--window' follows the program's command line '/s' and is passed to "
            "the program; put zorb's options before it\n");
}
