// Where the Windows directory is when --windir is not given, and what a run
// does when it cannot be had: the saver only reads its settings, so it runs
// with the defaults and says so in one line; the setup window needs a place
// to store them, and says what to set when there is none at all. Never a
// directory that other users can write (such as one under /tmp).
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "saver_harness.h"
#include "windows_dir.h"

namespace {

using zorb_test::SaverRun;

// Sets (or, with nullopt, unsets) a variable for as long as it lives.
class EnvAs {
 public:
  EnvAs(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1); else unsetenv(name);
  }
  ~EnvAs() {
    if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

struct UnusableCase {
  const char* name;
  bool xdg_is_a_file;  // else HOME is a file, and XDG_CONFIG_HOME is unset
};

class RuntimeWindowsDirUnusable : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(RuntimeWindowsDirUnusable, TheSaverRunsWithTheDefaultsAndOneWarning) {
  SaverRun run;
  run.give_windir = false;
  const std::string file = run.dir.path() + "/a-file";
  zorb_test::write_file(file, "x");
  EnvAs xdg("XDG_CONFIG_HOME", GetParam().xdg_is_a_file ? std::optional(file) : std::nullopt);
  EnvAs home("HOME", GetParam().xdg_is_a_file ? run.dir.path() : file);
  const zorb::RunResult& r = run.run({"--for", "2", "/s"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(lines(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find("zorb: warning: cannot make the Windows directory " + file + "/"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("running with the default settings"), std::string::npos) << r.err;
  // The expanding option at its default rate.
  ASSERT_FALSE(run.of("SetTimer").empty());
  EXPECT_EQ(run.of("SetTimer").back().num("ms"), (51 - 47) * 200);
  EXPECT_EQ(read_file(file), "x");
}

INSTANTIATE_TEST_SUITE_P(Cases, RuntimeWindowsDirUnusable,
                         ::testing::Values(UnusableCase{"XdgConfigHomeIsAFile", true},
                                           UnusableCase{"HomeIsAFile", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// In a child that is a user with no entry in the password database and no
// HOME or XDG_CONFIG_HOME: `body` returns 0 when all is well, or the
// number of what went wrong. -1: no such user can be had here.
int as_homeless_user(const std::function<int()>& body) {
  constexpr uid_t kUid = 4321;
  if (geteuid() != 0 || getpwuid(kUid) != nullptr) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kUid) != 0 || setuid(kUid) != 0) _exit(100);
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 100) return -1;
  return WEXITSTATUS(status);
}

TEST(RuntimeWindowsDir, NoHomeAtAllIsNoWindowsDirectoryNeverAShared) {
  SaverRun run;
  run.give_windir = false;
  chmod(run.dir.path().c_str(), 0777);
  chmod(run.lockdir.c_str(), 0777);
  const int saver = as_homeless_user([&] {
    if (!zorb::default_windows_dir().empty()) return 1;
    const zorb::RunResult& r = run.run({"--for", "2", "/s"});
    if (r.exit_code != 0) return 2;
    if (lines(r.err) != 1 || r.err.find("zorb: warning: no Windows directory") != 0) return 3;
    if (run.of("SetTimer").empty() || run.of("SetTimer").back().num("ms") != (51 - 47) * 200)
      return 4;
    return 0;
  });
  if (saver == -1) GTEST_SKIP() << "needs root and a uid with no password entry (4321)";
  EXPECT_EQ(saver, 0) << "1: a default directory; 2: the saver did not run; 3: not one warning; "
                         "4: not the defaults";
  const int setup = as_homeless_user([&] {
    const zorb::RunResult& r = run.run({"--for", "2", "/c"});
    if (r.exit_code != zorb::kExitCannotRun) return 1;
    if (r.ran) return 2;
    if (lines(r.err) != 1) return 3;
    for (const char* what : {"--windir", "HOME", "XDG_CONFIG_HOME"})
      if (r.err.find(what) == std::string::npos) return 4;
    return 0;
  });
  EXPECT_EQ(setup, 0) << "1: not exit code 1; 2: the setup window ran; 3: not one line; "
                         "4: the line does not say what to set";
}

}  // namespace
