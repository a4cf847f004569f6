// The instance lock that keeps one program per screen: one per display
// however it is spelt, nothing left behind, no trust in another user's.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "instance_lock.h"

using zorb::InstanceLock;
using State = InstanceLock::State;

namespace {

// Gives each test a new directory. The directory is part of the lock's name, so tests that use the
// same target, such as "headless", meet neither each other nor a program running on this machine.
class RuntimeLock : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array and not a pointer to a literal, because mkdtemp replaces the X characters
    // in place.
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
  // A refused lock still reports the path it tried, which is the holder's.
  EXPECT_EQ(second.path(), first.path());
  first.release();
  // The object that was refused can be used again, with no need for a new one.
  EXPECT_EQ(second.acquire(dir_, "headless"), State::Acquired);
}

TEST_F(RuntimeLock, DifferentScreensAreIndependent) {
  InstanceLock a, b, c;
  EXPECT_EQ(a.acquire(dir_, "headless"), State::Acquired);
  // The next two targets share display :0 and differ in the window id alone, so two embedded
  // windows do not block each other.
  EXPECT_EQ(b.acquire(dir_, "x11-:0-0x2a00005"), State::Acquired);
  EXPECT_EQ(c.acquire(dir_, "x11-:0-0x2a00006"), State::Acquired);
  EXPECT_NE(a.path(), b.path());
  EXPECT_NE(b.path(), c.path());
}

TEST_F(RuntimeLock, ReleasedWhenTheHolderEnds) {
  {
    // Goes out of scope without a call to release(), so the destructor has to give up the lock.
    InstanceLock scoped;
    ASSERT_EQ(scoped.acquire(dir_, "headless"), State::Acquired);
  }
  InstanceLock again;
  EXPECT_EQ(again.acquire(dir_, "headless"), State::Acquired);
}

TEST_F(RuntimeLock, HeldByAnotherProcessUntilItExits) {
  // One pipe for each direction. The child reports that it has the lock and the parent later tells
  // it to exit, so the order does not depend on timing.
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    InstanceLock held;
    // The result travels as a byte, because a test assertion that fails in the child would not be
    // counted in the parent.
    char c = held.acquire(dir_, "headless") == State::Acquired ? 'y' : 'n';
    (void)!write(to_parent[1], &c, 1);
    (void)!read(to_child[0], &c, 1);  // hold until told to exit
    _exit(0);                         // no cleanup: the lock goes with the process
  }
  char c = 0;
  // Blocks until the child has tried the lock. Without this wait the parent might take it first.
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  InstanceLock mine;
  EXPECT_EQ(mine.acquire(dir_, "headless"), State::HeldElsewhere);
  ASSERT_EQ(write(to_child[1], "x", 1), 1);
  int status = 0;
  // The child must be gone before the next acquire, since its lock ends with the process and not
  // with the byte written above.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(mine.acquire(dir_, "headless"), State::Acquired);
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
}

TEST_F(RuntimeLock, NamesArePrintableBoundedAndKeepScreensApart) {
  // A slash, a space and a control character are written as an underscore and two hex digits: "/"
  // becomes _2F, " " becomes _20 and \x01 becomes _01. Dots and colons stay as they are.
  const std::string n = InstanceLock::socket_name(dir_, "../x/:0 \x01");
  for (unsigned char c : n) EXPECT_TRUE(c > ' ' && c < 127) << n;
  EXPECT_NE(n.find("-.._2Fx_2F:0_20_01"), std::string::npos) << n;
  // rfind with position 0 matches at the start alone, so this checks the prefix. The effective
  // user id in it keeps the users of one machine apart.
  EXPECT_EQ(n.rfind("zorb-" + std::to_string(geteuid()) + "-", 0), 0u) << n;
  // Escaping keeps different names apart; so do scopes and long names.
  EXPECT_NE(InstanceLock::socket_name(dir_, "a/b"), InstanceLock::socket_name(dir_, "a_b"));
  EXPECT_NE(InstanceLock::socket_name(dir_, "headless"),
            InstanceLock::socket_name(dir_ + "/other", "headless"));
  // A Linux socket address has 108 bytes for the path, and an abstract name spends the first on a
  // zero byte, which leaves 107.
  EXPECT_LE(InstanceLock::socket_name(dir_, std::string(1000, 'q')).size(), 107u);
  // These differ in length alone, far beyond the limit. Cutting the text at 107 bytes would make
  // them equal, so the shortened name must still depend on the whole target.
  EXPECT_NE(InstanceLock::socket_name(dir_, std::string(1000, 'q')),
            InstanceLock::socket_name(dir_, std::string(1001, 'q')));
}

TEST_F(RuntimeLock, OneLockPerDisplayWhateverItsSpelling) {
  struct Case {
    const char* target;
    const char* canonical;
  };
  const Case cases[] = {
      {"x11-:82-screen", "x11-:82.0-screen"},
      {"x11-:82.0-screen", "x11-:82.0-screen"},
      {"x11-unix:82-screen", "x11-:82.0-screen"},
      {"x11-unix:82.0-screen", "x11-:82.0-screen"},
      {"x11-localhost:82-screen", "x11-:82.0-screen"},
      {"x11-127.0.0.1:82.0-screen", "x11-:82.0-screen"},
      {"x11-unix/:082-screen", "x11-:82.0-screen"},
      {"x11-localhost:82-0x2a00005", "x11-:82.0-0x2a00005"},
      // Other displays, screens and hosts stay apart.
      {"x11-:83-screen", "x11-:83.0-screen"},
      {"x11-:82.1-screen", "x11-:82.1-screen"},
      {"x11-far.example-net.org:82-screen", "x11-far.example-net.org:82.0-screen"},
      // What is not an X display is left as it is.
      {"headless", "headless"},
      {"wayland-wayland-0-screen", "wayland-wayland-0-screen"},
      {"x11-nonsense-screen", "x11-nonsense-screen"},
  };
  for (const Case& c : cases) EXPECT_EQ(InstanceLock::canonical_target(c.target), c.canonical) << c.target;

  // Spelt four ways, one display has one lock.
  InstanceLock first;
  ASSERT_EQ(first.acquire(dir_, "x11-:82-screen"), State::Acquired);
  for (const char* other : {"x11-unix:82-screen", "x11-:82.0-screen", "x11-localhost:82-screen"}) {
    // New on each pass, so a refusal comes from the lock held by first and not from something left
    // by the previous spelling.
    InstanceLock second;
    EXPECT_EQ(second.acquire(dir_, other), State::HeldElsewhere) << other;
  }
  InstanceLock elsewhere;
  EXPECT_EQ(elsewhere.acquire(dir_, "x11-:83-screen"), State::Acquired);
}

TEST_F(RuntimeLock, OneLockPerWaylandDisplayWhateverItsSpelling) {
  // libwayland finds a relative WAYLAND_DISPLAY in XDG_RUNTIME_DIR, and takes
  // an absolute one as the socket's path.
  const std::string runtime = dir_ + "/run";
  ASSERT_TRUE(std::filesystem::create_directory(runtime));
  // A second route to the same directory, so that a path through a symbolic link can be compared
  // with the direct one.
  std::filesystem::create_directory_symlink(runtime, dir_ + "/link");
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied before the variable is changed, as the pointer from getenv may not survive setenv.
  const std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  struct Case {
    std::string target, canonical;
  };
  // A socket directly inside the runtime directory is reduced to its bare name, whichever path
  // leads there. In the fourth row the directory x does not exist, so resolving a path must not
  // require each part of it to be present. A socket elsewhere keeps its full, cleaned path.
  const Case cases[] = {
      {"wayland-wayland-1", "wayland-wayland-1"},
      {"wayland-" + runtime + "/wayland-1", "wayland-wayland-1"},
      {"wayland-" + runtime + "//./wayland-1", "wayland-wayland-1"},
      {"wayland-" + dir_ + "/x/../run/wayland-1", "wayland-wayland-1"},
      {"wayland-" + dir_ + "/link/wayland-1", "wayland-wayland-1"},
      {"wayland-./wayland-1", "wayland-wayland-1"},
      // Other sockets stay apart.
      {"wayland-wayland-2", "wayland-wayland-2"},
      {"wayland-" + dir_ + "/wayland-1", "wayland-" + dir_ + "/wayland-1"},
      {"wayland-" + dir_ + "/link/../wayland-1", "wayland-" + dir_ + "/wayland-1"},
  };
  for (const Case& c : cases) EXPECT_EQ(InstanceLock::canonical_target(c.target), c.canonical) << c.target;

  InstanceLock first;
  ASSERT_EQ(first.acquire(dir_, "wayland-wayland-1"), State::Acquired);
  // The table compared texts; this confirms that acquire applies the same reduction before it
  // takes the lock.
  for (const std::string& other : {"wayland-" + runtime + "/wayland-1", "wayland-" + dir_ + "/link/wayland-1"}) {
    InstanceLock second;
    EXPECT_EQ(second.acquire(dir_, other), State::HeldElsewhere) << other;
  }
  InstanceLock elsewhere;
  EXPECT_EQ(elsewhere.acquire(dir_, "wayland-" + dir_ + "/wayland-1"), State::Acquired);
  first.release();
  elsewhere.release();

  // Without XDG_RUNTIME_DIR a relative name is left as it is.
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(InstanceLock::canonical_target("wayland-wayland-1"), "wayland-wayland-1");
  // The path is still cleaned of "/./", but it stays absolute because there is no runtime
  // directory to shorten it against.
  EXPECT_EQ(InstanceLock::canonical_target("wayland-" + runtime + "/./wayland-1"), "wayland-" + runtime + "/wayland-1");
  // If the variable was unset at the start, it already is again, so nothing remains to be done.
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST_F(RuntimeLock, LeavesNothingBehind) {
  for (const char* target : {"headless", "x11-:0-screen", "x11-:0-0x2a00005"}) {
    InstanceLock l;
    ASSERT_EQ(l.acquire(dir_, target), State::Acquired);
    // A second attempt while l is held shows that the lock works, so the empty directory below
    // cannot be explained by a lock that does nothing.
    InstanceLock again;
    EXPECT_EQ(again.acquire(dir_, target), State::HeldElsewhere);
  }
  // The lock is a name held by the kernel and not a file in the directory, so there is nothing to
  // clean up.
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(RuntimeLock, ALockOfAnotherUserCannotStandForOurSaver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string name = InstanceLock::socket_name(dir_, "headless");
  // Another user takes our lock's name and listens on it.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first: once the user id is no longer root's, the process may not change its
    // group. Each failure in the child has its own exit code, which tells the steps apart.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The first byte of sun_path stays zero, which puts the name in Linux's abstract namespace,
    // where no file is created.
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    // The length counts the address up to the last character of the name. Abstract names are
    // compared over their full length, so passing the whole structure would add zero bytes and
    // bind a different name.
    const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 4) != 0)
      _exit(4);
    char c = 1;
    // Sent after listen has succeeded, so the parent meets a socket that accepts connections.
    if (write(ready[1], &c, 1) != 1) _exit(5);
    // Keeps the socket open until the parent has made its attempt.
    if (read(done[0], &c, 1) != 1) _exit(6);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  InstanceLock l;
  EXPECT_EQ(l.acquire(dir_, "headless"), State::Failed);  // not "held elsewhere"
  EXPECT_NE(l.error().find("another user"), std::string::npos) << l.error();
  c = 1;
  ASSERT_EQ(write(done[1], &c, 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  // Exit code 0 shows that the child took the name and held it to the end; otherwise the failure
  // seen above could have another cause.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST_F(RuntimeLock, ANameTakenButNotListenedOnDoesNotStopOurSaver) {
  // Bound by someone (here: us) without listening: its holder cannot be
  // asked, so the lock fails and the saver runs rather than hide.
  const std::string name = InstanceLock::socket_name(dir_, "headless");
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  // With no listen call after this, connecting to the name is refused although the name is in use.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr),
                 socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
            0);
  InstanceLock l;
  EXPECT_EQ(l.acquire(dir_, "headless"), State::Failed);
  EXPECT_NE(l.error().find("cannot be asked"), std::string::npos) << l.error();
  close(fd);
  // Closing the socket frees the name at once, and the object whose first attempt failed can
  // acquire it.
  EXPECT_EQ(l.acquire(dir_, "headless"), State::Acquired);
}

TEST_F(RuntimeLock, AHolderThatDiedLeavesNoStaleLock) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    InstanceLock held;
    if (held.acquire(dir_, "headless") != State::Acquired) _exit(1);
    // SIGKILL cannot be caught, so no destructor or exit handler runs and the kernel alone closes
    // the socket.
    kill(getpid(), SIGKILL);  // dies without any cleanup
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Confirms that the child died from the signal. An ordinary exit would mean that it never got
  // the lock, and the check below would prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status));
  InstanceLock mine;
  EXPECT_EQ(mine.acquire(dir_, "headless"), State::Acquired);
}

TEST(RuntimeLockDir, RuntimeDirectoryThenTemporaryDirectory) {
  // A null pointer stands for an unset variable.
  struct Env {
    const char* xdg;
    const char* tmp;
    const char* expected;
  };
  // XDG_RUNTIME_DIR comes first, then TMPDIR, then /tmp. In the third row a relative
  // XDG_RUNTIME_DIR is passed over, and with TMPDIR unset the result is /tmp.
  const Env cases[] = {
      {"/run/user/1000", "/var/tmp", "/run/user/1000"},
      {nullptr, "/var/tmp", "/var/tmp"},
      {"relative", nullptr, "/tmp"},
      {nullptr, nullptr, "/tmp"},
  };
  const char* old_xdg = std::getenv("XDG_RUNTIME_DIR");
  const char* old_tmp = std::getenv("TMPDIR");
  // Copies are needed because the loop changes both variables, after which the pointers from
  // getenv may no longer be valid.
  const std::string saved_xdg = old_xdg ? old_xdg : "", saved_tmp = old_tmp ? old_tmp : "";
  for (const Env& e : cases) {
    // A null entry removes the variable, so a value set by an earlier row or by the user's session
    // cannot leak into this one.
    if (e.xdg) setenv("XDG_RUNTIME_DIR", e.xdg, 1); else unsetenv("XDG_RUNTIME_DIR");
    if (e.tmp) setenv("TMPDIR", e.tmp, 1); else unsetenv("TMPDIR");
    EXPECT_EQ(InstanceLock::default_dir(), e.expected);
  }
  if (old_xdg) setenv("XDG_RUNTIME_DIR", saved_xdg.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  if (old_tmp) setenv("TMPDIR", saved_tmp.c_str(), 1); else unsetenv("TMPDIR");
}
