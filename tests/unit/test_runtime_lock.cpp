// The instance lock that keeps one program per screen.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "instance_lock.h"

using zorb::InstanceLock;
using State = InstanceLock::State;

namespace {

class RuntimeLock : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zorb_lock_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

}  // namespace

TEST_F(RuntimeLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  InstanceLock first, second;
  EXPECT_EQ(first.acquire(dir_, "headless"), State::Acquired);
  EXPECT_EQ(second.acquire(dir_, "headless"), State::HeldElsewhere);
  EXPECT_EQ(second.path(), first.path());
  first.release();
  EXPECT_EQ(second.acquire(dir_, "headless"), State::Acquired);
}

TEST_F(RuntimeLock, DifferentScreensAreIndependent) {
  InstanceLock a, b, c;
  EXPECT_EQ(a.acquire(dir_, "headless"), State::Acquired);
  EXPECT_EQ(b.acquire(dir_, "x11-:0-0x2a00005"), State::Acquired);
  EXPECT_EQ(c.acquire(dir_, "x11-:0-0x2a00006"), State::Acquired);
  EXPECT_NE(a.path(), b.path());
  EXPECT_NE(b.path(), c.path());
}

TEST_F(RuntimeLock, ReleasedWhenTheHolderEnds) {
  {
    InstanceLock scoped;
    ASSERT_EQ(scoped.acquire(dir_, "headless"), State::Acquired);
  }
  InstanceLock again;
  EXPECT_EQ(again.acquire(dir_, "headless"), State::Acquired);
}

TEST_F(RuntimeLock, HeldByAnotherProcessUntilItExits) {
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    InstanceLock held;
    char c = held.acquire(dir_, "headless") == State::Acquired ? 'y' : 'n';
    (void)!write(to_parent[1], &c, 1);
    (void)!read(to_child[0], &c, 1);  // hold until told to exit
    _exit(0);                         // no cleanup: the lock goes with the process
  }
  char c = 0;
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  InstanceLock mine;
  EXPECT_EQ(mine.acquire(dir_, "headless"), State::HeldElsewhere);
  ASSERT_EQ(write(to_child[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(mine.acquire(dir_, "headless"), State::Acquired);
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
}

TEST_F(RuntimeLock, NamesAreEscapedSoTheyStayInTheDirectory) {
  const std::string n = InstanceLock::file_name("../x/:0 \x01");
  EXPECT_EQ(n.find('/'), std::string::npos);
  EXPECT_NE(n.find("-.._2Fx_2F_3A0_20_01.lock"), std::string::npos) << n;
  // Escaping keeps different names apart.
  EXPECT_NE(InstanceLock::file_name("a/b"), InstanceLock::file_name("a_b"));
  EXPECT_LE(InstanceLock::file_name(std::string(1000, 'q')).size(), 200u);
  EXPECT_NE(InstanceLock::file_name(std::string(1000, 'q')),
            InstanceLock::file_name(std::string(1001, 'q')));
}

TEST_F(RuntimeLock, ALinkInPlaceOfTheFileIsNotFollowed) {
  InstanceLock probe;
  probe.acquire(dir_, "headless");
  const std::string path = probe.path();
  probe.release();
  std::filesystem::remove(path);
  const std::string target = dir_ + "/elsewhere";
  std::filesystem::create_symlink(target, path);
  InstanceLock l;
  EXPECT_EQ(l.acquire(dir_, "headless"), State::Failed);
  EXPECT_FALSE(l.error().empty());
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(RuntimeLock, AFileOfAnotherUserCannotStandForOurSaver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  InstanceLock probe;
  probe.acquire(dir_, "headless");
  const std::string path = probe.path();
  probe.release();
  std::filesystem::remove(path);
  std::filesystem::permissions(dir_, std::filesystem::perms::all);
  // Another user makes our lock file in the shared directory and holds it.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(4);
    char c = 1;
    if (write(ready[1], &c, 1) != 1) _exit(5);
    if (read(done[0], &c, 1) != 1) _exit(6);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  InstanceLock l;
  EXPECT_EQ(l.acquire(dir_, "headless"), State::Failed);  // not "held elsewhere"
  EXPECT_NE(l.error().find("another user"), std::string::npos);
  c = 1;
  ASSERT_EQ(write(done[1], &c, 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(RuntimeLockDir, RuntimeDirectoryThenTemporaryDirectory) {
  struct Env {
    const char* xdg;
    const char* tmp;
    const char* expected;
  };
  const Env cases[] = {
      {"/run/user/1000", "/var/tmp", "/run/user/1000"},
      {nullptr, "/var/tmp", "/var/tmp"},
      {"relative", nullptr, "/tmp"},
      {nullptr, nullptr, "/tmp"},
  };
  const char* old_xdg = std::getenv("XDG_RUNTIME_DIR");
  const char* old_tmp = std::getenv("TMPDIR");
  const std::string saved_xdg = old_xdg ? old_xdg : "", saved_tmp = old_tmp ? old_tmp : "";
  for (const Env& e : cases) {
    if (e.xdg) setenv("XDG_RUNTIME_DIR", e.xdg, 1); else unsetenv("XDG_RUNTIME_DIR");
    if (e.tmp) setenv("TMPDIR", e.tmp, 1); else unsetenv("TMPDIR");
    EXPECT_EQ(InstanceLock::default_dir(), e.expected);
  }
  if (old_xdg) setenv("XDG_RUNTIME_DIR", saved_xdg.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  if (old_tmp) setenv("TMPDIR", saved_tmp.c_str(), 1); else unsetenv("TMPDIR");
}
