// What killed writes of the settings file leave: the next write removes the
// new files nobody is writing any more, and never one a live writer holds.
#include <fcntl.h>
#include <signal.h>

#include <memory>

#include "test_settings_fixture.h"

namespace settings_test {
namespace {

class SettingsLeftovers : public SettingsFixture {
 protected:
  // Writes the settings through the program's writer.
  void write_settings() {
    auto rec = std::make_unique<settings>();
    rec->nspeed = 7;
    rec->nspeedexp = 40;
    rec->nssopt = 1;
    short flags[2] = {1, 1};
    WriteIniSettings(0, rec.get(), flags);
  }

  // The hidden new files beside the settings file.
  std::vector<std::string> new_files() const {
    std::vector<std::string> out;
    for (const std::string& n : dir_entries(windir_))
      if (n.rfind(".vozorb.ini.new-", 0) == 0) out.push_back(n);
    return out;
  }

  // A child that opens the settings file for writing, writes a few bytes
  // and then waits: for a byte on `go` to finish its write (exit 0 when it
  // was put in place), or to be killed. Returns once its new file exists.
  pid_t start_writer(int& go_fd) {
    int ready[2], go[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(go), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      close(go[1]);
      OFSTRUCT of;
      HFILE h = OpenFile("C:\\WINDOWS\\VOZORB.INI", &of, OF_CREATE);
      if (h == HFILE_ERROR) _exit(3);
      if (_lwrite(h, "[Screen Saver.Zorb]\r\n", 21) != 21) _exit(4);
      char c = 1;
      if (write(ready[1], &c, 1) != 1) _exit(5);
      if (read(go[0], &c, 1) != 1) _exit(6);
      _exit(_lclose(h) == 0 ? 0 : 7);
    }
    close(ready[1]);
    close(go[0]);
    char c = 0;
    EXPECT_EQ(read(ready[0], &c, 1), 1) << "the writer did not start";
    close(ready[0]);
    go_fd = go[1];
    return pid;
  }

  // Whatever fails, no child outlives its test.
  struct Reaper {
    pid_t pid = 0;
    ~Reaper() {
      if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
  };

  static int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

TEST_F(SettingsLeftovers, KilledWriterIsCleanedUpAndALiveOneIsLeftAlone) {
  put_ini(default_file());
  int go = -1;
  const pid_t writer = start_writer(go);
  Reaper reaper{writer};
  const std::vector<std::string> its_file = new_files();
  ASSERT_EQ(its_file.size(), 1u);

  // It is alive and holds its file: a write here leaves that file.
  write_settings();
  EXPECT_EQ(error_boxes(), 0);
  EXPECT_EQ(new_files(), its_file);

  // Killed, it leaves its file for good, until the next write.
  kill(writer, SIGKILL);
  EXPECT_EQ(wait_for(writer), 128 + SIGKILL);
  reaper.pid = 0;
  close(go);
  EXPECT_EQ(new_files(), its_file);
  const std::string before = ini();
  write_settings();
  EXPECT_EQ(error_boxes(), 0);
  EXPECT_TRUE(new_files().empty());
  EXPECT_EQ(dir_entries(windir_), std::vector<std::string>{"vozorb.ini"});
  EXPECT_EQ(ini(), before);  // the same settings written again
}

TEST_F(SettingsLeftovers, LiveWriterFinishesItsWriteAfterAnotherWrite) {
  put_ini(default_file());
  int go = -1;
  const pid_t writer = start_writer(go);
  Reaper reaper{writer};
  write_settings();
  const char c = 1;
  ASSERT_EQ(write(go, &c, 1), 1);
  close(go);
  EXPECT_EQ(wait_for(writer), 0) << "its new file was taken from it";
  reaper.pid = 0;
  EXPECT_EQ(ini(), "[Screen Saver.Zorb]\r\n");
  EXPECT_TRUE(new_files().empty());
}

TEST_F(SettingsLeftovers, FileStillHeldIsKeptThoughTheProcessThatMadeItIsGone) {
  put_ini(default_file());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t maker = fork();
  if (maker == 0) {
    close(ready[0]);
    OFSTRUCT of;
    HFILE h = OpenFile("C:\\WINDOWS\\VOZORB.INI", &of, OF_CREATE);
    if (h == HFILE_ERROR || _lwrite(h, "x", 1) != 1) _exit(3);
    // A process it started holds the file (and its lock) on.
    const pid_t holder = fork();
    if (holder == 0) {
      const pid_t me = getpid();
      if (write(ready[1], &me, sizeof me) != sizeof me) _exit(4);
      for (;;) pause();
    }
    _exit(holder > 0 ? 0 : 5);
  }
  close(ready[1]);
  ASSERT_EQ(wait_for(maker), 0);
  pid_t holder = 0;
  ASSERT_EQ(read(ready[0], &holder, sizeof holder), ssize_t(sizeof holder));
  // Not our child: killed, never waited for.
  struct Killer {
    pid_t pid;
    ~Killer() {
      if (pid > 0) kill(pid, SIGKILL);
    }
  } killer{holder};
  const std::vector<std::string> its_file = new_files();
  ASSERT_EQ(its_file.size(), 1u);

  write_settings();
  EXPECT_EQ(new_files(), its_file) << "a file still held was removed";

  kill(holder, SIGKILL);
  killer.pid = 0;
  char c;
  EXPECT_EQ(read(ready[0], &c, 1), 0);  // the holder's end of the pipe closes as it dies
  close(ready[0]);
  // Its lock goes with its last descriptor, which may close just after the
  // pipe's: wait until a lock can be had.
  const int fd = open((windir_ / its_file[0]).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct flock fl{};
  fl.l_type = F_RDLCK;
  bool free = false;
  for (int i = 0; i < 2000 && !free; ++i) {
    free = fcntl(fd, F_OFD_SETLK, &fl) == 0;
    if (!free) usleep(1000);
  }
  close(fd);
  ASSERT_TRUE(free) << "the dead holder's lock stayed";
  write_settings();
  EXPECT_TRUE(new_files().empty());
}

TEST_F(SettingsLeftovers, OnlyAbandonedFilesOfTheWritersPatternAreRemoved) {
  // A process id that is surely gone: a child that has ended and been reaped.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(wait_for(gone), 0);
  const std::string dead = std::to_string(gone);
  const std::string alive = std::to_string(getppid());  // alive, holding no lock
  struct Case {
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases = {
      {".vozorb.ini.new-" + dead + "-abcd1234", true},
      {".vozorb.ini.new-" + dead + "-0000zzzz", true},
      {".vozorb.ini.new-" + alive + "-abcd1234", false},  // its writer may not have locked it yet
      {".vozorb.ini.new-" + dead + "-abcd123", false},    // 7 characters
      {".vozorb.ini.new-" + dead + "-abcd12345", false},  // 9 characters
      {".vozorb.ini.new-" + dead + "-ABCD1234", false},
      {".vozorb.ini.new-x" + dead + "-abcd1234", false},
      {".vozorb.ini.new--abcd1234", false},
      {".vozorb.ini.new-0-abcd1234", false},
      {".other.ini.new-" + dead + "-abcd1234", false},
      {"vozorb.ini.new-" + dead + "-abcd1234", false},
      {".vozorb.ini.new-" + dead + "-abcd1234.bak", false},
  };
  put_ini(default_file());
  for (const Case& c : cases) write_host_file(windir_ / c.name, "left");
  // Not a file: never removed.
  fs::create_directory(windir_ / (".vozorb.ini.new-" + dead + "-dir00000"));
  write_settings();
  EXPECT_EQ(error_boxes(), 0);
  for (const Case& c : cases) EXPECT_EQ(!fs::exists(windir_ / c.name), c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(windir_ / (".vozorb.ini.new-" + dead + "-dir00000")));
}

}  // namespace
}  // namespace settings_test
