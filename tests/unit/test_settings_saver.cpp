// The saver takes its option and speeds from the file the setup window wrote:
// the real program, run headless, with its call trace.
#include <cstdlib>
#include <memory>

#include "test_settings_fixture.h"

namespace settings_test {
namespace {

class SettingsSaverRun : public SettingsFixture {
 protected:
  // Runs the saver over the Windows directory; returns the periods, in ms,
  // of its SetTimer calls in order (the last is the one it keeps).
  std::vector<long> saver_timer_periods() {
    const fs::path trace = root_ / "trace.jsonl";
    // A lock directory of its own: other tests run savers at the same time.
    const std::string cmd = "XDG_RUNTIME_DIR='" + root_.string() + "' '" + ZORB_BINARY +
                            "' --headless --for 30 --windir '" +
                            windir_.string() + "' --trace '" + trace.string() +
                            "' /s >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<long> periods;
    std::istringstream in(read_host_file(trace));
    std::string line;
    while (std::getline(in, line)) {
      if (line.find("\"call\": \"SetTimer\"") == std::string::npos) continue;
      size_t at = line.find("\"ms\": ");
      if (at != std::string::npos) periods.push_back(std::stol(line.substr(at + 6)));
    }
    return periods;
  }

  void write_settings(short speed, short speedexp, short option, short first, short second) {
    auto rec = std::make_unique<settings>();
    rec->nspeed = speed;
    rec->nspeedexp = speedexp;
    rec->nssopt = option;
    short flags[2] = {first, second};
    WriteIniSettings(0, rec.get(), flags);
    ASSERT_EQ(error_boxes(), 0);
  }
};

TEST_F(SettingsSaverRun, StillOptionRearmsWithTheFilesInterval) {
  write_settings(7, 47, 1, 1, 0);
  std::vector<long> periods = saver_timer_periods();
  ASSERT_GE(periods.size(), 2u);
  EXPECT_EQ(periods.front(), 1);
  EXPECT_EQ(periods[1], 7000);
  EXPECT_EQ(periods.back(), 7000);
}

TEST_F(SettingsSaverRun, ExpandingOptionTakesTheFilesRate) {
  write_settings(7, 50, 3, 0, 1);
  std::vector<long> periods = saver_timer_periods();
  ASSERT_GE(periods.size(), 2u);
  EXPECT_EQ(periods.back(), (51 - 50) * 200);
}

TEST_F(SettingsSaverRun, FileThatFailsACheckGivesTheDefaults) {
  write_settings(7, 47, 1, 1, 0);
  std::string text = ini();
  text.replace(text.find("Option=1"), 8, "Option=4");
  put_ini(text);
  std::vector<long> periods = saver_timer_periods();
  ASSERT_GE(periods.size(), 2u);
  // The defaults: expanding at rate 47, after the first tick's interval of
  // the default 5 seconds.
  EXPECT_EQ(periods[1], 5000);
  EXPECT_EQ(periods.back(), (51 - 47) * 200);
}

}  // namespace
}  // namespace settings_test
