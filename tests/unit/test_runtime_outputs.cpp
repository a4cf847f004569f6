// The run's own files under faults: a refused run (exit 2) makes, cuts or
// changes nothing; a run whose outputs cannot be written whole says so in
// one line, exits 1 and leaves every file as it was; words from the user
// reach the messages escaped.
#include <gtest/gtest.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "output_faults.h"
#include "output_file.h"
#include "printable.h"
#include "run.h"
#include "saver_harness.h"

namespace {

namespace fs = std::filesystem;
using zorb_test::SaverRun;

// One entry of a directory: a file's bytes, a link's target or a directory.
struct Entry {
  enum class Kind { File, Link, Dir } kind = Kind::File;
  std::string bytes;  // the file's bytes or the link's target
  // Compares kind and bytes together, so a link whose target text equals a file's contents still
  // counts as a different entry.
  bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

Entry file(std::string bytes) { return {Entry::Kind::File, std::move(bytes)}; }
Entry link(std::string to) { return {Entry::Kind::Link, std::move(to)}; }
// A directory carries no bytes, so two directories of the same name compare equal whatever they
// hold; their contents are entries of their own.
Entry dir() { return {Entry::Kind::Dir, {}}; }

// Gives an empty string for a file that cannot be opened, so a missing file and an empty one look
// alike here. On a FIFO it blocks until a writer has come and gone.
std::string read_all(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Everything under `root`, hidden files too, by relative name.
Tree snapshot(const fs::path& root) {
  // The iterator does not descend into linked directories, so a link inside the tree cannot pull
  // in files from outside it or make a loop.
  Tree t;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().lexically_relative(root).string();
    // The link test has to come first: is_directory() follows links, so a link to a directory
    // would be noted as a directory, and a dangling link would fall through to be read as an empty
    // file.
    if (it->is_symlink())
      t[name] = link(fs::read_symlink(it->path()).string());
    else if (it->is_directory())
      t[name] = dir();
    else
      t[name] = file(read_all(it->path()));
  }
  return t;
}

// Builds on disk what snapshot() reads back. Parent directories are made as needed, so a tree may
// name "a/b" without an entry for "a"; snapshot() will then list "a" as well.
void make(const fs::path& root, const Tree& t) {
  for (const auto& [name, e] : t) {
    const fs::path p = root / name;
    fs::create_directories(p.parent_path());
    if (e.kind == Entry::Kind::Dir)
      fs::create_directories(p);
    else if (e.kind == Entry::Kind::Link)
      fs::create_symlink(e.bytes, p);
    else
      zorb_test::write_file(p.string(), e.bytes);
  }
}

// Used for failure messages. File bytes pass through zorb::printable, so a picture's binary data
// does not spill into the test log.
std::string show(const Tree& t) {
  std::string s;
  for (const auto& [name, e] : t)
    s += "  " + name + (e.kind == Entry::Kind::Dir    ? "/"
                        : e.kind == Entry::Kind::Link ? " -> " + e.bytes
                                                      : ": " + std::to_string(e.bytes.size()) +
                                                            " bytes " +
                                                            zorb::printable(e.bytes, 24)) +
         "\n";
  return s;
}

// "@" in a case stands for the directory of the files under test.
std::string place(std::string s, const std::string& at) {
  // The index steps over the inserted text, so an '@' inside the directory's own path is not
  // expanded again. With at = "/tmp/x", "@/t.json" becomes "/tmp/x/t.json" and the search goes on
  // from index 6.
  for (size_t i = 0; (i = s.find('@', i)) != std::string::npos; i += at.size()) s.replace(i, 1, at);
  return s;
}

// The old contents of an output. No run would write these bytes itself, so finding them afterwards
// means the file was left alone, and finding others means it was replaced.
const std::string kPrecious = "precious\n";
const std::string kMiB(1 << 20, 'a');

// One run: `before` is built, `faults` are set, zorb runs with `args`, and then exit code,
// standard error and the whole directory are compared. Entries not named in `written` must be
// exactly as they were, so an empty `written` demands an unchanged directory.
struct OutputCase {
  const char* what;
  std::vector<std::string> args;
  // Names are relative to the directory under test and are used as they stand; "@" is expanded in
  // the bytes and link targets, not in the names.
  Tree before;
  zorb::OutputFaults faults;
  int exit_code;
  std::string message;  // all of standard error
  // What differs afterwards: a new entry or one whose bytes are new (with
  // any bytes but the old ones: a picture, a trace).
  std::vector<std::string> written = {};
};

// All three outputs exist beforehand, so a case that faults one of them also shows what becomes of
// the other two.
const Tree kThree = {{"t.json", file(kPrecious)}, {"r.gif", file(kPrecious)},
                     {"s.png", file(kPrecious)}};
const std::vector<std::string> kThreeArgs = {"--trace", "@/t.json", "--record", "@/r.gif",
                                             "--screenshot", "@/s.png"};

// The second list goes after the first, which is how a case puts a bad option behind three good
// outputs and checks that those were not touched first.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Map insertion keeps the entry of `a` when both trees hold a name, so `b` can add entries but not
// override them.
Tree with_tree(Tree a, const Tree& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// A disk that is full after `bytes` bytes; 0 leaves no room from the start. `only` limits the
// fault to one file name, and left empty it applies to every output, as the case where all flushes
// fail relies on.
zorb::OutputFaults capacity(long bytes, std::string only = {}) {
  zorb::OutputFaults f;
  f.capacity = bytes;
  f.only = std::move(only);
  return f;
}
// The bytes can be written but the flush fails, so the error comes up after the run has produced
// its output and before the old file may be replaced.
zorb::OutputFaults fsync_fails(std::string only = {}) {
  zorb::OutputFaults f;
  f.fail_fsync = true;
  f.only = std::move(only);
  return f;
}
// Fails the last step, when the finished file would take the old one's name. With `only` set, the
// other outputs could still be put in place, so these cases check that they are not.
zorb::OutputFaults rename_fails(std::string only = {}) {
  zorb::OutputFaults f;
  f.fail_rename = true;
  f.only = std::move(only);
  return f;
}
// No new file can be created at all. This shows before the program starts, so the case using it
// expects exit 2 and not 1.
zorb::OutputFaults no_inode() {
  zorb::OutputFaults f;
  f.fail_create = true;
  return f;
}

// The exit code tells when a fault was met: 2 before the program ran, 1 after it, 0 for success. A
// refusal names a single problem, even where the fault would hit all three outputs. A failed run
// joins its problems in one line with "; ", the screenshot first, then the recording, then the
// trace, whatever the order of the options. One failed output also holds back those that could
// have been written, so these rows list nothing in `written`.
const OutputCase kCases[] = {
    // Refused: everything is checked before any output is opened.
    {"windir not a directory, recording given",
     {"--record", "@/r.gif", "--windir", "/etc/passwd", "/s"}, {{"r.gif", file(kPrecious)}}, {},
     2, "zorb: bad value '/etc/passwd' for --windir: not a directory\n"},
    {"windir not a directory, new trace", {"--trace", "@/t.json", "--windir", "/etc/passwd", "/s"},
     {}, {}, 2, "zorb: bad value '/etc/passwd' for --windir: not a directory\n"},
    {"windir a dangling link", with(kThreeArgs, {"--windir", "@/win", "/s"}),
     with_tree(kThree, {{"win", link("@/nothing")}}), {}, 2,
     "zorb: bad value '@/win' for --windir: a symbolic link to @/nothing, which does not exist\n"},
    {"windir under a dangling link", {"--windir", "@/win/sub", "/s"}, {{"win", link("nothing")}},
     {}, 2,
     "zorb: bad value '@/win/sub' for --windir: @/win is a symbolic link to nothing, which does "
     "not exist\n"},
    {"windir under a file", {"--windir", "@/plain/sub", "/s"}, {{"plain", file("x")}}, {}, 2,
     "zorb: bad value '@/plain/sub' for --windir: Not a directory\n"},
    {"bad option after the outputs", with(kThreeArgs, {"--for", "soon", "/s"}), kThree, {}, 2,
     "zorb: bad value 'soon' for --for: expected seconds, more than 0 and at most 1000000\n"},
    {"bad script line", with(kThreeArgs, {"--input", "@/in.txt", "/s"}),
     with_tree(kThree, {{"in.txt", file("10 bogus\n")}}), {}, 2,
     "zorb: --input @/in.txt: line 1: unknown event 'bogus' (keydown, keyup, move, down or up)\n"},
    {"trace in a missing directory", {"--record", "@/r.gif", "--trace", "@/no/t.json", "/s"},
     {{"r.gif", file(kPrecious)}}, {}, 2,
     "zorb: --trace @/no/t.json: cannot be written (No such file or directory)\n"},
    {"screenshot is a directory", {"--trace", "@/t.json", "--screenshot", "@/d.png", "/s"},
     {{"t.json", file(kPrecious)}, {"d.png", dir()}}, {}, 2,
     "zorb: --screenshot @/d.png: cannot be written (Is a directory)\n"},
    {"trace a dangling link", {"--record", "@/r.gif", "--trace", "@/t.json", "/s"},
     {{"r.gif", file(kPrecious)}, {"t.json", link("gone.json")}}, {}, 2,
     "zorb: --trace @/t.json: cannot be written (a symbolic link to a file that does not "
     "exist)\n"},
    {"one file for two outputs", {"--trace", "@/x.gif", "--record", "@/./x.gif", "/s"},
     {{"x.gif", file(kPrecious)}}, {}, 2, "zorb: --trace and --record name the same file @/./x.gif\n"},
    {"one new file for two outputs", {"--trace", "@/x.png", "--screenshot", "@/d/../x.png", "/s"},
     {{"d", dir()}}, {}, 2, "zorb: --trace and --screenshot name the same file @/d/../x.png\n"},
    {"an output over the script", {"--input", "@/in.txt", "--trace", "@/link", "/s"},
     {{"in.txt", file("10 move 1 1\n")}, {"link", link("in.txt")}}, {}, 2,
     "zorb: --input and --trace name the same file @/link\n"},
    {"a device as the trace", {"--for", "1", "--trace", "/dev/null", "/s"}, {}, {}, 0, ""},
    {"no free inode beside the trace", with(kThreeArgs, {"/s"}), kThree, no_inode(), 2,
     "zorb: --record @/r.gif: cannot be written (No space left on device)\n"},
    {"unreadable script", with(kThreeArgs, {"--input", "/proc/self/mem", "/s"}), kThree, {}, 2,
     "zorb: --input /proc/self/mem: cannot be read (Input/output error)\n"},
    {"endless script", with(kThreeArgs, {"--input", "/dev/zero", "/s"}), kThree, {}, 2,
     "zorb: --input /dev/zero: longer than 1048576 bytes (an input script may hold at most 1 "
     "MiB)\n"},
    {"script is a directory", {"--trace", "@/t.json", "--input", "@", "/s"},
     {{"t.json", file(kPrecious)}}, {}, 2, "zorb: --input @: cannot be read (Is a directory)\n"},
    {"script line too long", {"--trace", "@/t.json", "--input", "@/in.txt", "/s"},
     {{"t.json", file(kPrecious)}, {"in.txt", file("# " + std::string(5000, 'x') + "\n")}}, {}, 2,
     "zorb: --input @/in.txt: line 1: longer than 4096 bytes\n"},

    // Escaped words.
    {"escape sequence in an option", {"--trace", "@/t.json", "--x\x1b[31mred\x01", "/s"},
     {{"t.json", file(kPrecious)}}, {}, 2,
     "zorb: unknown option '--x\\x1B[31mred\\x01' (see zorb --help)\n"},
    {"NUL and bad UTF-8 in a value", {"--for", std::string("1\0\xff\xfe", 4), "/s"}, {}, {}, 2,
     "zorb: bad value '1\\x00\\xFF\\xFE' for --for: expected seconds, more than 0 and at most "
     "1000000\n"},
    {"a mebibyte option", {"--" + kMiB, "/s"}, {}, {}, 2,
     "zorb: unknown option '--" + std::string(62, 'a') + "...' (see zorb --help)\n"},
    {"escape sequence in a script line", {"--input", "@/in.txt", "/s"},
     {{"in.txt", file("10 keydown \x1b]0;owned\x07\n")}}, {}, 2,
     "zorb: --input @/in.txt: line 1: unknown key '\\x1B]0;owned\\x07'\n"},
    {"C1 control and text direction in a value", {"--scale", "\xc2\x9b" "2\xe2\x80\xae", "/s"},
     {}, {}, 2,
     "zorb: bad value '\\xC2\\x9B2\\xE2\\x80\\xAE' for --scale: expected a whole number from 1 "
     "to 16\n"},

    // Failed: the run went ahead, an output could not be written whole.
    {"disk full under the trace", {"--for", "600", "--trace", "@/t.json", "/s"},
     {{"t.json", file(kPrecious)}}, capacity(4096), 1,
     "zorb: --trace @/t.json: cannot be written (No space left on device)\n"},
    {"disk full under a new trace", {"--for", "600", "--trace", "@/t.json", "/s"}, {},
     capacity(0), 1, "zorb: --trace @/t.json: cannot be written (No space left on device)\n"},
    {"disk full under the recording only", with(kThreeArgs, {"--for", "5", "/s"}), kThree,
     capacity(100, "r.gif"), 1,
     "zorb: --record @/r.gif: cannot be written (No space left on device)\n"},
    {"flush of the screenshot fails", with(kThreeArgs, {"--for", "2", "/s"}), kThree,
     fsync_fails("s.png"), 1,
     "zorb: --screenshot @/s.png: cannot be written (Input/output error)\n"},
    {"every flush fails", with(kThreeArgs, {"--for", "2", "/s"}), kThree, fsync_fails(), 1,
     "zorb: --screenshot @/s.png: cannot be written (Input/output error); --record @/r.gif: "
     "cannot be written (Input/output error); --trace @/t.json: cannot be written (Input/output "
     "error)\n"},
    {"putting the trace in place fails", with(kThreeArgs, {"--for", "2", "/s"}), kThree,
     rename_fails("t.json"), 1,
     "zorb: --trace @/t.json: cannot be written (Input/output error)\n"},
    {"putting a new trace in place fails", with(kThreeArgs, {"--for", "2", "/s"}),
     {{"r.gif", file(kPrecious)}}, rename_fails("t.json"), 1,
     "zorb: --trace @/t.json: cannot be written (Input/output error)\n"},
    {"putting the screenshot in place fails", with(kThreeArgs, {"--for", "2", "/s"}), kThree,
     rename_fails("s.png"), 1,
     "zorb: --screenshot @/s.png: cannot be written (Input/output error)\n"},
    {"trace into a full device", {"--for", "60", "--trace", "/dev/full", "/s"}, {}, {}, 1,
     "zorb: --trace /dev/full: cannot be written (No space left on device)\n"},

    // Written: every output replaces the old file.
    {"all three written", with(kThreeArgs, {"--for", "2", "/s"}), kThree, {}, 0, "",
     {"t.json", "r.gif", "s.png"}},
    {"through a link to a file", {"--for", "2", "--trace", "@/link", "/s"},
     {{"link", link("real.json")}, {"real.json", file(kPrecious)}}, {}, 0, "", {"real.json"}},
    {"new windir and outputs", {"--for", "1", "--windir", "@/w/in", "--trace", "@/t.json", "/s"},
     {}, {}, 0, "", {"t.json", "w", "w/in"}},
};

class RuntimeOutputs : public ::testing::TestWithParam<OutputCase> {
 protected:
  // The faults are set through a free function and outlast a test, so they are cleared here too,
  // in case a test is left before its own call to clear them.
  void TearDown() override { zorb::clear_output_faults(); }
};

// Takes the directory before and after the run and allows no difference but those in the case's
// `written` list.
TEST_P(RuntimeOutputs, FilesAfterAreAsTheCaseSays) {
  const OutputCase& c = GetParam();
  SaverRun run;
  const std::string at = run.dir.sub("out");
  Tree before;
  for (const auto& [name, e] : c.before) {
    Entry f = e;
    // Links such as "@/nothing" need the real directory in their target, since a link's text is
    // stored as given. File contents go the same way and are unchanged when they hold no '@'.
    f.bytes = place(f.bytes, at);
    before[name] = f;
  }
  make(at, before);
  // Read back from the disk and not taken from `before`, so parent directories made on the way are
  // counted as old entries.
  const Tree old = snapshot(at);
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(place(a, at));

  // Set after the starting files are in place and cleared straight after the run, so that the
  // faults meet the run's own files and not the test's.
  zorb::set_output_faults(c.faults);
  const zorb::RunResult& r = run.run(args);
  zorb::clear_output_faults();

  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  // The whole of standard error is compared, so a second line or an extra warning fails the case
  // as surely as a wrong message.
  EXPECT_EQ(r.err, place(c.message, at));
  if (c.exit_code == 2) {
    EXPECT_FALSE(r.ran);
  }
  const Tree after = snapshot(at);
  // Starts from the old state and takes over from `after` just the entries the case names. A
  // temporary file left behind, an output that vanished or a changed script is then still a
  // difference in the final comparison.
  Tree expected = old;
  for (const std::string& name : c.written) {
    auto it = after.find(name);
    ASSERT_NE(it, after.end()) << name << " was not written:\n" << show(after);
    // A name that was there before must have new contents; a new name need only exist. For the run
    // through a link this is asked of "real.json", while "link" itself must remain the same link.
    if (old.count(name)) {
      EXPECT_NE(it->second, old.at(name)) << name << " is unchanged:\n" << show(after);
    }
    expected[name] = it->second;
  }
  EXPECT_EQ(after, expected) << "before:\n" << show(old) << "after:\n" << show(after);
}

INSTANTIATE_TEST_SUITE_P(Cases, RuntimeOutputs, ::testing::ValuesIn(kCases));

}  // namespace

namespace {

mode_t mode_of(const std::string& p) {
  struct stat st;
  // The mask drops the file type and keeps the permission bits. A failed stat gives 0, which
  // matches none of the modes expected below, so a missing file fails the check.
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(RuntimeOutputFiles, NewFilesFollowTheUmaskAndReplacedOnesKeepTheirMode) {
  SaverRun run;
  const std::string at = run.dir.sub("out");
  zorb_test::write_file(at + "/t.json", kPrecious);
  zorb_test::write_file(at + "/r.gif", kPrecious);
  // 0600 differs from the 0640 a new file gets under the umask set below, so a t.json made afresh
  // without its old mode would be noticed.
  chmod((at + "/t.json").c_str(), 0600);
  chmod((at + "/r.gif").c_str(), 0640);
  // The umask belongs to the whole process, so it is put back right after the run, before a check
  // can fail and before other tests create files.
  const mode_t old_mask = umask(027);
  const zorb::RunResult& r = run.run({"--for", "1", "--trace", at + "/t.json", "--record",
                                      at + "/r.gif", "--screenshot", at + "/s.png", "/s"});
  umask(old_mask);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Without this, the mode checks would also pass for a file the run had not touched.
  EXPECT_NE(read_all(at + "/t.json"), kPrecious);
  EXPECT_EQ(mode_of(at + "/t.json"), 0600u);
  EXPECT_EQ(mode_of(at + "/r.gif"), 0640u);
  EXPECT_EQ(mode_of(at + "/s.png"), 0640u);  // 0666 under umask 027
}

TEST(RuntimeOutputFiles, TraceIntoAFifoIsWrittenAsItComes) {
  SaverRun run;
  const std::string fifo = run.dir.path() + "/trace.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  // Opening a FIFO blocks until the other end is opened too, so reader and run need threads of
  // their own; in a single thread the first open would hang.
  std::thread reader([&] { got = read_all(fifo); });
  const zorb::RunResult& r = run.run({"--for", "2", "--trace", fifo, "/s"});
  // Should the run never have opened it, the reader is let go.
  const int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (release >= 0) close(release);
  // The reader thread writes `got`, so it may be looked at only after the join.
  reader.join();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(r.trace.empty());
  EXPECT_EQ(got, r.trace);
  // A FIFO must be written directly. Were the trace written aside and renamed over it, the path
  // would now be a regular file and the reader would have got nothing.
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(RuntimeOutputFiles, ScriptFromAFifoIsReadAsAStream) {
  SaverRun run;
  const std::string fifo = run.dir.path() + "/input.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The thread blocks in opening the FIFO until the run opens it for reading. The stream closes at
  // the end of the lambda, which gives the run its end of file.
  std::thread writer([&] {
    std::ofstream f(fifo);
    f << "# from a pipe\n1500 keydown Space\n";
  });
  const zorb::RunResult& r = run.run({"--for", "10", "--input", fifo, "/s"});
  writer.join();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.end_ms, 1500u);  // the key from the pipe ended the saver
}

TEST(RuntimeOutputFiles, ScriptOfExactlyTheLargestSizeIsRead) {
  SaverRun run;
  std::string text = "1500 keydown Space\n";
  const std::string comment = "#" + std::string(4094, 'c') + "\n";  // 4095 bytes with its newline
  while (text.size() + comment.size() <= zorb::kMaxScriptBytes) text += comment;
  while (text.size() < zorb::kMaxScriptBytes) text += "\n";
  ASSERT_EQ(text.size(), zorb::kMaxScriptBytes);
  const std::string path = run.dir.path() + "/big.txt";
  zorb_test::write_file(path, text);
  const zorb::RunResult& r = run.run({"--for", "10", "--input", path, "/s"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The key stands in the first line, so ending at 1500 and not at 10000 shows that the script was
  // read and used, not just accepted.
  EXPECT_EQ(r.end_ms, 1500u);
  // One newline more passes the limit. It adds no event, so the size alone is the reason for the
  // refusal.
  zorb_test::write_file(path, text + "\n");
  EXPECT_EQ(run.run({"--for", "10", "--input", path, "/s"}).exit_code, 2);
}

// A small tmpfs of this test's own, in a mount namespace of its own (as
// root); the run goes on in a child process that reports back.
class RuntimeOutputsTmpfs : public ::testing::Test {
 protected:
  // What the child found out, as told through the pipe. The defaults match no expected result, so
  // a report that never came cannot pass for a good one.
  struct Report {
    int exit_code = -1;
    bool old_kept = false;
    bool only_old = false;  // nothing else in the directory
    std::string err;
  };

  // Mounts a tmpfs with `options` on a fresh directory holding t.json,
  // then runs zorb with `args` ("@" for the directory) in the child.
  // False when this machine does not allow it.
  bool run_on_tmpfs(const std::string& options, bool read_only,
                    const std::vector<std::string>& args, Report& out) {
    SaverRun run;
    // Made before the fork, so both processes know the path. The tmpfs covers it in the child's
    // namespace alone; the parent sees the plain directory beneath.
    const std::string at = run.dir.sub("small");
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
      // From here on the child leaves by _exit, so that destructors and the test framework's own
      // ending run once, in the parent.
      close(pipe_fds[0]);
      // A message is its length followed by its bytes, so an empty standard error or one with
      // newlines arrives intact.
      auto say = [&](const std::string& s) {
        const size_t n = s.size();
        if (write(pipe_fds[1], &n, sizeof n) < 0 || write(pipe_fds[1], s.data(), n) < 0) _exit(99);
      };
      // The order matters: first a mount namespace of its own, then every mount in it made
      // private, then the tmpfs. On systems where "/" is shared, leaving out the middle step would
      // let the new mount spread to the rest of the machine.
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("zorb-test", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        say("skip");
        _exit(0);
      }
      zorb_test::write_file(at + "/t.json", kPrecious);
      // The read-only state comes by a remount because t.json has to be written first, while the
      // place still takes files.
      if (read_only &&
          mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, options.c_str()) != 0) {
        say("skip");
        _exit(0);
      }
      std::vector<std::string> a;
      for (const std::string& s : args) a.push_back(place(s, at));
      const zorb::RunResult& r = run.run(a);
      // Looked at in the child, since the parent cannot see into this tmpfs, and it is gone once
      // the child has ended.
      const Tree after = snapshot(at);
      // The parent reads these messages by position, so their number and order must match the
      // calls of hear() below.
      say("ran");
      say(std::to_string(r.exit_code));
      say(after.count("t.json") && after.at("t.json") == file(kPrecious) ? "1" : "0");
      // The snapshot does not list the directory itself, so a size of 1 together with the check
      // above means t.json and nothing else.
      say(after.size() == 1 ? "1" : "0");
      say(r.err);
      _exit(0);
    }
    // As long as the parent holds a write end, its reads would not see an end of file, and a child
    // that died early would leave hear() waiting for ever.
    close(pipe_fds[1]);
    auto hear = [&] {
      size_t n = 0;
      // A child that ended without a word gives an end of file here and so the answer "?", which
      // is neither "skip" nor "ran".
      if (read(pipe_fds[0], &n, sizeof n) != ssize_t(sizeof n)) return std::string("?");
      std::string s(n, '\0');
      size_t got = 0;
      // A read from a pipe may return less than was asked for, so it is repeated until the
      // announced length is there or the pipe ends.
      while (got < n) {
        const ssize_t k = read(pipe_fds[0], s.data() + got, n - got);
        if (k <= 0) break;
        got += size_t(k);
      }
      return s;
    };
    const std::string first = hear();
    if (first == "ran") {
      out.exit_code = std::stoi(hear());
      out.old_kept = hear() == "1";
      out.only_old = hear() == "1";
      out.err = place(hear(), "@");
    }
    close(pipe_fds[0]);
    int status = 0;
    // Reaps the child. As the last process of its mount namespace it takes the tmpfs with it, so
    // the directory needs no unmounting here.
    waitpid(pid, &status, 0);
    if (first == "skip") return false;
    // Tells a crash from a machine that does not allow mounts: the second skips the test quietly,
    // the first is recorded as a failure before false is returned.
    EXPECT_EQ(first, "ran");
    at_ = at;
    return first == "ran";
  }
  // The directory of the last run, kept because the tests need the real path for the message they
  // expect.
  std::string at_;
};

// The same promise as the injected full disk, with the kernel giving the error: 600 seconds of
// trace do not fit in 64 KiB. The run had gone ahead, hence exit 1, and the file written aside
// must be gone too.
TEST_F(RuntimeOutputsTmpfs, FullDiskUnderALongTrace) {
  Report r;
  if (!run_on_tmpfs("size=64k", false, {"--for", "600", "--trace", "@/t.json", "/s"}, r))
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root and a mount namespace of its own)";
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "zorb: --trace " + at_ + "/t.json: cannot be written (No space left on device)\n");
  EXPECT_TRUE(r.old_kept);
  EXPECT_TRUE(r.only_old);
}

TEST_F(RuntimeOutputsTmpfs, NoFreeInodeBesideTheTrace) {
  Report r;
  // The root directory and t.json take the only two inodes.
  if (!run_on_tmpfs("size=1m,nr_inodes=2", false, {"--for", "1", "--trace", "@/t.json", "/s"}, r))
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root and a mount namespace of its own)";
  // A new trace is first written to a file beside the old one, which would need a third inode.
  // That file is made before the program starts, so this is a refusal and not a failed run.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "zorb: --trace " + at_ + "/t.json: cannot be written (No space left on device)\n");
  EXPECT_TRUE(r.old_kept);
  EXPECT_TRUE(r.only_old);
}

// t.json could not be replaced here however well the run went, and this is found out beforehand,
// so exit 2 is expected and not 1.
TEST_F(RuntimeOutputsTmpfs, ReadOnlyPlace) {
  Report r;
  if (!run_on_tmpfs("size=1m", true, {"--for", "1", "--trace", "@/t.json", "/s"}, r))
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root and a mount namespace of its own)";
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "zorb: --trace " + at_ + "/t.json: cannot be written (Read-only file system)\n");
  EXPECT_TRUE(r.old_kept);
  EXPECT_TRUE(r.only_old);
}

}  // namespace

namespace {

// A program that never ends: it takes every message and lets none end it.
int PASCAL stubborn_main(HINSTANCE, HINSTANCE, LPSTR, int) {
  MSG msg;
  for (;;) {
    // GetMessage returns 0 for WM_QUIT, on which a well-behaved program would leave its loop.
    // Going on here swallows it, so neither a close request nor a quit message ends this one.
    if (!GetMessage(&msg, 0, 0, 0)) continue;
    DispatchMessage(&msg);
  }
}

TEST(RuntimeOutputFiles, AbandonedRunLeavesEveryOutputAsItWas) {
  // The linked program's image and instance function with another main function, so the loader
  // meets a normal module whose code will not stop.
  const zorb::Program stubborn = {zorb::linked_program.module_image, &stubborn_main,
                                  zorb::linked_program.new_instance};
  SaverRun run;
  const std::string at = run.dir.sub("out");
  make(at, kThree);
  const Tree old = snapshot(at);
  zorb::RunHooks hooks;
  // run_program is called directly, not through the harness, so the lock directory and --windir
  // have to be passed by hand.
  hooks.lock_dir = run.lockdir;
  const zorb::RunResult r = zorb::run_program(
      stubborn, with({"--headless", "--windir", run.windir, "--for", "1"},
                     {"--trace", at + "/t.json", "--record", at + "/r.gif", "--screenshot",
                      at + "/s.png", "/s"}),
      hooks);
  // The program did run and its time was up, so outputs existed to be written; the loader still
  // has to drop them all once it gives up asking.
  EXPECT_TRUE(r.ran);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "zorb: the program was asked to close 10 times and did not end; the run's files are "
            "left as they were\n");
  EXPECT_EQ(snapshot(at), old) << show(snapshot(at));
}

}  // namespace

namespace {

// Lists the files aside that belong to `base`: for "t.json", names beginning with ".t.json.part-".
// They are sorted because a directory is listed in no fixed order.
std::vector<std::string> parts_of(const std::string& dir, const std::string& base) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("." + base + ".part-", 0) == 0) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(RuntimeOutputFiles, WhatAKilledRunLeftAsideIsRemovedByTheNextNeverWhatALiveOneWrites) {
  SaverRun run;
  const std::string at = run.dir.sub("out");
  zorb_test::write_file(at + "/t.json", kPrecious);
  // Not of the pattern (or not a file): never removed.
  const std::vector<std::string> foreign = {".t.json.part-1-ABCDEFGH", ".t.json.part-abcdefgh",
                                            ".t.json.part-1-abcdefg", ".u.json.part-1-abcdefgh"};
  // They differ from a real file aside in one respect each: capital letters, no number, seven
  // letters where there should be eight, and another output's name.
  for (const std::string& n : foreign) zorb_test::write_file(at + "/" + n, "x");

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // A real process is needed, because the test is about one that dies by SIGKILL and has no chance
  // to clean up.
  const pid_t writer = fork();
  if (writer == 0) {
    close(ready[0]);
    zorb::OutputFile f;
    std::string error;
    // Opens the file aside and puts some bytes in it without finishing, the state in which a run
    // is when it gets killed. If this fails the child exits, and the parent's read ends without
    // its byte.
    if (!f.open(at + "/t.json", error) || !f.write("{\"t\": 0", 8)) _exit(3);
    const char c = 1;
    // Sent after the write, so once the parent has the byte, the file aside is sure to exist.
    if (write(ready[1], &c, 1) != 1) _exit(4);
    for (;;) pause();
  }
  // With the parent's own write end open, the read below would block for ever if the writer had
  // exited early.
  close(ready[1]);
  // Whatever fails below, the writer does not outlive the test.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      // The test for a positive pid matters twice: 0 marks a writer already reaped, and kill()
      // with 0 or -1 would signal a whole group of processes.
      if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
  } reaper{writer};
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  std::vector<std::string> its;
  for (const std::string& n : parts_of(at, "t.json"))
    if (std::find(foreign.begin(), foreign.end(), n) == foreign.end()) its.push_back(n);
  // What is left after taking out the planted names must be the writer's single file, whose name
  // the rest of the test follows.
  ASSERT_EQ(its.size(), 1u) << "the writer's file aside";
  const std::string its_name = its[0];

  // A run while it writes: its file aside stays.
  const std::vector<std::string> args = {"--for", "1", "--trace", at + "/t.json", "/s"};
  EXPECT_EQ(run.run(args).exit_code, 0) << run.result.err;
  std::vector<std::string> expected = foreign;
  expected.push_back(its_name);
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> left = parts_of(at, "t.json");
  for (const std::string& n : parts_of(at, "u.json")) left.push_back(n);
  std::sort(left.begin(), left.end());
  // Compares complete lists, so it shows three things: the live writer's file stays, the planted
  // names stay, and the run that just ended left no file aside of its own.
  EXPECT_EQ(left, expected);

  // Killed, it leaves the file aside; the next run removes it.
  kill(writer, SIGKILL);
  // Waits until the writer is really gone; until then the next run could still find it alive and
  // rightly spare its file.
  waitpid(writer, nullptr, 0);
  // Disarms the guard, since the number may by now belong to some other process.
  reaper.pid = 0;
  // Shows that the kill itself did not remove the file, so that its absence after the next run is
  // that run's doing.
  EXPECT_TRUE(fs::exists(at + "/" + its_name));
  EXPECT_EQ(run.run(args).exit_code, 0) << run.result.err;
  EXPECT_FALSE(fs::exists(at + "/" + its_name));
  for (const std::string& n : foreign) EXPECT_TRUE(fs::exists(at + "/" + n)) << n;
  EXPECT_NE(read_all(at + "/t.json"), kPrecious);
}

}  // namespace

namespace {

// The built program, as a shell runs it: what bash hands it (process
// substitution, a terminal's escape sequences) included.
struct BinaryCase {
  const char* what;
  std::string command;  // "Z" for zorb with its lock and Windows directory, "@" for the directory
  // The status of the command as a whole: with "&&" or a pipe this is the last command's, so in
  // those cases grep decides.
  int exit_code;
  std::string message;
  bool precious_kept;  // @/r.gif and @/t.json hold their old bytes
};

class RuntimeOutputsBinary : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(RuntimeOutputsBinary, AsTheShellRunsIt) {
  const BinaryCase& c = GetParam();
  SaverRun run;
  const std::string at = run.dir.sub("out");
  zorb_test::write_file(at + "/r.gif", kPrecious);
  zorb_test::write_file(at + "/t.json", kPrecious);
  // The environment setting stands before the program's name, so it holds for that command alone
  // and keeps its lock apart from a saver running on the machine.
  const std::string zorb = std::string("XDG_RUNTIME_DIR='") + run.lockdir + "' '" + ZORB_BINARY +
                           "' --headless --windir '" + run.windir + "'";
  std::string cmd = c.command;
  // The search goes on behind the inserted command, so a capital Z in one of its paths is not
  // expanded in turn.
  for (size_t i = 0; (i = cmd.find('Z', i)) != std::string::npos; i += zorb.size())
    cmd.replace(i, 1, zorb);
  cmd = place(cmd, at);
  const std::string script = run.dir.path() + "/cmd.sh";
  // The redirection is appended to the end and so belongs to the last command of a line. Going
  // through a script file spares the command a second round of quoting by the shell that system()
  // starts.
  zorb_test::write_file(script, cmd + " 2>'" + run.dir.path() + "/err'\n");
  // Bash is named explicitly because the cases use <(...) and $'...', which a plain sh need not
  // know.
  const int status = std::system(("bash '" + script + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status)) << cmd;
  EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << cmd;
  EXPECT_EQ(read_all(run.dir.path() + "/err"), place(c.message, at)) << cmd;
  EXPECT_EQ(read_all(at + "/r.gif") == kPrecious && read_all(at + "/t.json") == kPrecious,
            c.precious_kept)
      << cmd;
  // Asked of every case, though one names this file: a refused run must not leave even an empty
  // new trace behind.
  EXPECT_EQ(fs::exists(at + "/none.json"), false) << cmd;
}

// The process substitution hands the script over as a pipe, and its grep finds the key's time in
// the finished trace. That case alone replaces an old file. In the last one grep succeeds if at
// least one line of the trace arrives whole through standard output.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeOutputsBinary,
    ::testing::Values(
        BinaryCase{"refused run with a recording", "Z --record @/r.gif --windir /etc/passwd /s", 2,
                   "zorb: bad value '/etc/passwd' for --windir: not a directory\n", true},
        BinaryCase{"refused run with a new trace", "Z --trace @/none.json --windir /etc/passwd /s",
                   2, "zorb: bad value '/etc/passwd' for --windir: not a directory\n", true},
        BinaryCase{"unreadable script", "Z --for 2 --trace @/t.json --input /proc/self/mem /s", 2,
                   "zorb: --input /proc/self/mem: cannot be read (Input/output error)\n", true},
        BinaryCase{"endless script", "Z --for 2 --record @/r.gif --input /dev/zero /s", 2,
                   "zorb: --input /dev/zero: longer than 1048576 bytes (an input script may hold "
                   "at most 1 MiB)\n",
                   true},
        BinaryCase{"script from a process substitution",
                   "Z --for 10 --trace @/t.json --input <(printf '1500 keydown Space\\n') /s && "
                   "grep -q '\"t\": 1500' @/t.json",
                   0, "", false},
        BinaryCase{"escape sequence in an option", "Z $'--\\e[2J\\e]0;x\\a' /s", 2,
                   "zorb: unknown option '--\\x1B[2J\\x1B]0;x\\x07' (see zorb --help)\n", true},
        BinaryCase{"trace into a full device", "Z --for 60 --trace /dev/full /s", 1,
                   "zorb: --trace /dev/full: cannot be written (No space left on device)\n", true},
        BinaryCase{"trace through a pipe", "Z --for 2 --trace /dev/stdout /s | grep -c '^{.*}$' >/dev/null",
                   0, "", true}));

}  // namespace
