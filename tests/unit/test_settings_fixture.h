// What the settings tests share: a platform running on a small host, with
// the Windows directory mapped onto a fresh host directory.
#pragma once

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ssmulti.h"
#include "win16.h"
#include "zorb/faults.h"
#include "zorb/kernel.h"
#include "fake_host.h"
#include "zorb/host.h"
#include "zorb/kernel.h"
#include "zorb/platform.h"

namespace settings_test {

namespace fs = std::filesystem;

// A host with no screen to speak of. Whenever the program waits for input
// (only a message box does, here) it gets Enter pressed and released.
class SettingsHost : public zorb_test::FakeHost {
 public:
  SettingsHost() : FakeHost(640, 480, "settings-test") {
    max_idle = 100000;
    on_idle = [this] { press(0x0D); };  // VK_RETURN
  }
};

// A fresh directory, on tmpfs when there is one (the writer flushes every
// file it puts in place).
inline fs::path make_temp_dir() {
  fs::path base = fs::exists("/dev/shm") && access("/dev/shm", W_OK) == 0
                      ? fs::path("/dev/shm")
                      : fs::temp_directory_path();
  std::string tmpl = (base / "zorb-settings-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

inline std::string read_host_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_host_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Names in a directory, sorted.
inline std::vector<std::string> dir_entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `body` in a child process that has no power over files beyond an
// ordinary user's (root gives itself up to "nobody"); returns the child's
// exit status, or -1 when it could not give up root.
inline int run_unprivileged(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 100) return -1;
  return WEXITSTATUS(status);
}

// The file the writer makes for the defaults with both pictures ticked.
inline std::string default_file() {
  return std::string(
      "[Screen Saver.Zorb]\r\n"
      "Revision=A.04\r\n"
      "Speed Flashing=5\r\n"
      "Speed Expanding=47\r\n"
      "Option=3\r\n"
      "Number of cats=2\r\n"
      "Cats=0 1 \r\n",
      113) + std::string(1, '\0');
}

class SettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp_dir();
    windir_ = root_ / "windows";
    fs::create_directory(windir_);
    // Others may look in (an unprivileged child must reach the directory).
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    start("C:\\WINDOWS", windir_.string());
  }

  void TearDown() override {
    zorb::clear_file_faults();
    zorb::set_global_alloc_hook(nullptr);
    zorb::close_all_files();
    zorb::platform_stop();
    std::error_code ec;
    fs::permissions(windir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  // (Re)starts the platform with this Windows directory.
  void start(const std::string& dos_name, const std::string& host_dir) {
    zorb::platform_stop();
    trace_.str("");
    zorb::PlatformConfig cfg;
    cfg.host = &host_;
    cfg.trace = &trace_;
    cfg.windows_dir_name = dos_name;
    cfg.windows_dir_host = host_dir;
    zorb::platform_start(cfg);
  }

  fs::path ini_path() const { return windir_ / "vozorb.ini"; }
  void put_ini(const std::string& bytes) { write_host_file(ini_path(), bytes); }
  std::string ini() const { return read_host_file(ini_path()); }

  // Trace lines whose call is `call`.
  std::vector<std::string> trace_calls(const std::string& call) const {
    std::vector<std::string> out;
    std::istringstream in(trace_.str());
    std::string line;
    while (std::getline(in, line))
      if (line.find("\"call\": \"" + call + "\"") != std::string::npos) out.push_back(line);
    return out;
  }

  // Message boxes shown since the platform started, as "caption|text".
  int error_boxes() const {
    int n = 0;
    for (const std::string& line : trace_calls("MessageBox"))
      if (line.find("ERROR OPENING VOZORB.INI") != std::string::npos &&
          line.find("File Error") != std::string::npos)
        ++n;
    return n;
  }

  SettingsHost host_;
  std::ostringstream trace_;
  fs::path root_;
  fs::path windir_;
};

}  // namespace settings_test
