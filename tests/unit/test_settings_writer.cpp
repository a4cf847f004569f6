// Writing vozorb.ini: the text, round trips through the reader, and what the
// user and the disk see when writing fails or the program dies mid-way.
#include <sys/stat.h>
#include <sys/wait.h>

#include <memory>

#include "test_settings_fixture.h"

namespace settings_test {
namespace {

using SettingsWriter = SettingsFixture;

// Fields not given stay zero, the active count among them, so a test can tell whether the writer
// has set it.
std::unique_ptr<settings> record(short speed, short speedexp, short option) {
  auto rec = std::make_unique<settings>();
  rec->nspeed = speed;
  rec->nspeedexp = speedexp;
  rec->nssopt = option;
  return rec;
}

TEST_F(SettingsWriter, DefaultsGiveTheDefaultFileByteForByte) {
  auto rec = record(5, 47, 3);
  short flags[2] = {1, 1};
  WriteIniSettings(0, rec.get(), flags);
  std::string got = ini();
  // 113 bytes of text with its CR LF pairs, and the closing NUL. The writer also stores the number
  // of ticked entries in the record, as checked below.
  EXPECT_EQ(got.size(), 114u);
  EXPECT_EQ(got, default_file());
  EXPECT_EQ(rec->nnumactivebmps, 2);
  EXPECT_EQ(error_boxes(), 0);
  EXPECT_EQ(zorb::object_counts().open_files, 0);
  // Nothing but the file is left in the directory.
  EXPECT_EQ(dir_entries(windir_), std::vector<std::string>{"vozorb.ini"});
}

TEST_F(SettingsWriter, NewFileFollowsTheUmaskAndAReplacedOneKeepsItsMode) {
  auto rec = record(5, 47, 3);
  short flags[2] = {1, 0};
  // Fixes the umask so that the expected mode is known: 0666 without 022 is 0644. It belongs to
  // the whole process, hence the call at the end that puts the old one back.
  mode_t old_mask = umask(022);
  WriteIniSettings(0, rec.get(), flags);
  struct stat st {};
  ASSERT_EQ(stat((windir_ / "vozorb.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // 0600 differs from what the umask gives, so a replacement that did not take over the old file's
  // mode would show as 0644.
  ASSERT_EQ(chmod((windir_ / "vozorb.ini").c_str(), 0600), 0);
  WriteIniSettings(0, rec.get(), flags);
  ASSERT_EQ(stat((windir_ / "vozorb.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  umask(old_mask);
  EXPECT_EQ(error_boxes(), 0);
}

TEST_F(SettingsWriter, WritesTheSelectionInIndexOrder) {
  struct Case {
    short flags[2];
    const char* tail;  // from "Number of cats="
    short count;
    short first_flag_after;
  };
  // The flags are both read and written. With no flag equal to 1 the writer falls back to entry 0
  // and sets flags[0] to 1, so {0, 0} gives a count of 1 and "Cats=0 ". {2, 0} goes the same way,
  // and its 2 becomes 1.
  const Case cases[] = {
      {{1, 0}, "Number of cats=1\r\nCats=0 \r\n", 1, 1},
      {{0, 1}, "Number of cats=1\r\nCats=1 \r\n", 1, 0},
      {{1, 1}, "Number of cats=2\r\nCats=0 1 \r\n", 2, 1},
      {{0, 0}, "Number of cats=1\r\nCats=0 \r\n", 1, 1},
      // Only a flag that equals 1 counts as ticked.
      {{2, 0}, "Number of cats=1\r\nCats=0 \r\n", 1, 1},
  };
  for (const Case& c : cases) {
    auto rec = record(12, 3, 1);
    short flags[2] = {c.flags[0], c.flags[1]};
    WriteIniSettings(0, rec.get(), flags);
    std::string expected = std::string("[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=12\r\n"
                                       "Speed Expanding=3\r\nOption=1\r\n") +
                           c.tail + std::string(1, '\0');
    EXPECT_EQ(ini(), expected) << c.flags[0] << c.flags[1];
    EXPECT_EQ(rec->nnumactivebmps, c.count);
    EXPECT_EQ(flags[0], c.first_flag_after);
  }
}

TEST_F(SettingsWriter, EveryReachableStateReadsBack) {
  // {0, 0} is left out because it does not read back as given: the writer turns it into {1, 0}.
  const short selections[3][2] = {{1, 0}, {0, 1}, {1, 1}};
  int written = 0;
  for (short option = 1; option <= 3; ++option) {
    for (short speed = 1; speed <= 50; ++speed) {
      for (short speedexp = 1; speedexp <= 50; ++speedexp) {
        for (const auto& sel : selections) {
          auto rec = record(speed, speedexp, option);
          short flags[2] = {sel[0], sel[1]};
          WriteIniSettings(0, rec.get(), flags);
          ++written;
          std::string text = ini();
          // The length is given because the conversion from a C string would end at the NUL and
          // drop it.
          ASSERT_EQ(text.substr(text.size() - 3), std::string("\r\n\0", 3));

          auto back = std::make_unique<settings>();
          ASSERT_EQ(ReadIniSettings(back.get()), 0) << speed << ' ' << speedexp << ' ' << option;
          EXPECT_EQ(back->nspeed, speed);
          EXPECT_EQ(back->nspeedexp, speedexp);
          EXPECT_EQ(back->nssopt, option);
          EXPECT_EQ(back->nnumactivebmps, sel[0] + sel[1]);
          // n counts the stored entries and i the flags: for {0, 1} the first entry read back has
          // to be 1.
          short n = 0;
          for (short i = 0; i < 2; ++i) {
            if (sel[i] == 1) {
              EXPECT_EQ(back->nactivemaps[n], i);
              ++n;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(written, 3 * 50 * 50 * 3);
  EXPECT_EQ(error_boxes(), 0);
  EXPECT_EQ(dir_entries(windir_), std::vector<std::string>{"vozorb.ini"});
}

TEST_F(SettingsWriter, ReplacesAFileWhoseNameDiffersInCase) {
  // The name has other capitals. The writer has to take it for the same file and keep its
  // spelling; a second file would show in the listing on a host that tells case apart.
  write_host_file(windir_ / "VOZORB.INI", "old");
  auto rec = record(5, 47, 3);
  short flags[2] = {1, 1};
  WriteIniSettings(0, rec.get(), flags);
  EXPECT_EQ(dir_entries(windir_), std::vector<std::string>{"VOZORB.INI"});
  EXPECT_EQ(read_host_file(windir_ / "VOZORB.INI"), default_file());
}

// ---------------------------------------------------------------------------
// Failures: the user is told, the old file stays.

struct FailureCase {
  const char* name;
  zorb::FileFaults faults;
};

class SettingsWriterFailure : public SettingsFixture,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SettingsWriterFailure, ShowsTheErrorBoxAndKeepsTheOldFile) {
  const std::string old = "[Screen Saver.Zorb]\r\nthe old file";
  put_ini(old);
  // The faults stay in force until cleared, so they are lifted before the results are read.
  zorb::set_file_faults(GetParam().faults);
  auto rec = record(9, 9, 1);
  short flags[2] = {0, 1};
  WriteIniSettings(0, rec.get(), flags);
  zorb::clear_file_faults();
  EXPECT_EQ(error_boxes(), 1);
  EXPECT_EQ(ini(), old);
  EXPECT_EQ(dir_entries(windir_), std::vector<std::string>{"vozorb.ini"});
  EXPECT_EQ(zorb::object_counts().open_files, 0);
}

zorb::FileFaults fault_create() {
  zorb::FileFaults f;
  f.fail_create = true;
  return f;
}
zorb::FileFaults fault_capacity(long n) {
  zorb::FileFaults f;
  // The number of bytes taken before writing fails. record(9, 9, 1) with the flags {0, 1} makes
  // 111 bytes, so a capacity of 110 loses just the closing NUL.
  f.write_capacity = n;
  return f;
}
zorb::FileFaults fault_fsync() {
  zorb::FileFaults f;
  f.fail_fsync = true;
  return f;
}
zorb::FileFaults fault_rename() {
  zorb::FileFaults f;
  f.fail_rename = true;
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SettingsWriterFailure,
    ::testing::Values(FailureCase{"CannotCreate", fault_create()},
                      FailureCase{"DiskFullAtOnce", fault_capacity(0)},
                      FailureCase{"DiskFullAfter1", fault_capacity(1)},
                      FailureCase{"DiskFullAfter50", fault_capacity(50)},
                      FailureCase{"DiskFullBeforeTheNul", fault_capacity(110)},
                      FailureCase{"FlushFails", fault_fsync()},
                      FailureCase{"RenameFails", fault_rename()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsWriter, DiskFullAtEveryByteKeepsTheOldFile) {
  put_ini(default_file());
  auto rec = record(9, 9, 1);
  short flags[2] = {0, 1};
  // A run without faults gives the new text and its length; the old file is then put back as the
  // starting point.
  WriteIniSettings(0, rec.get(), flags);
  const std::string fresh = ini();
  put_ini(default_file());
  for (long n = 0; n < long(fresh.size()); ++n) {
    zorb::set_file_faults(fault_capacity(n));
    WriteIniSettings(0, rec.get(), flags);
    zorb::clear_file_faults();
    ASSERT_EQ(ini(), default_file()) << n;
    // The boxes add up over the loop, one for each failed write: 1 after capacity 0, 111 after
    // capacity 110.
    ASSERT_EQ(error_boxes(), int(n) + 1) << n;
  }
  zorb::set_file_faults(fault_capacity(long(fresh.size())));
  WriteIniSettings(0, rec.get(), flags);
  EXPECT_EQ(ini(), fresh);
  EXPECT_EQ(dir_entries(windir_), std::vector<std::string>{"vozorb.ini"});
}

TEST_F(SettingsWriter, MissingDirectoryShowsTheErrorBox) {
  start("C:\\WINDOWS", (root_ / "gone").string());
  auto rec = record(5, 47, 3);
  short flags[2] = {1, 0};
  WriteIniSettings(0, rec.get(), flags);
  EXPECT_EQ(error_boxes(), 1);
  // Nothing was composed: the record and the flags are as they were.
  EXPECT_EQ(rec->nnumactivebmps, 0);
  EXPECT_FALSE(fs::exists(root_ / "gone"));
}

TEST_F(SettingsWriter, WindowsDirectoryNameTooLongShowsTheErrorBox) {
  // 253 characters, and 11 for the backslash and file name, are 264, more than the 255 that fit.
  // The host directory exists, so the failure comes from the name.
  start("C:\\" + std::string(250, 'W'), windir_.string());
  auto rec = record(5, 47, 3);
  short flags[2] = {1, 1};
  WriteIniSettings(0, rec.get(), flags);
  EXPECT_EQ(error_boxes(), 1);
  EXPECT_TRUE(dir_entries(windir_).empty());
}

// Writes as an ordinary user (root cannot be refused) and expects the error
// box, with the old default file still there byte for byte and nothing else.
class SettingsWriterUnwritable : public SettingsWriter {
 protected:
  void expect_box_and_old_file_as_ordinary_user() {
    int status = run_unprivileged([&] {
      auto rec = record(9, 9, 1);
      short flags[2] = {1, 0};
      WriteIniSettings(0, rec.get(), flags);
      // The checks run inside the callback and come back as one status: 1 for a wrong number of
      // boxes, 2 for a changed file, 3 for both.
      return (error_boxes() == 1 ? 0 : 1) | (ini() == default_file() ? 0 : 2);
    });
    // The skip returns from this helper and not from the test that called it, so the call has to
    // stay the last step there.
    if (status < 0) GTEST_SKIP() << "cannot run as an ordinary user";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ini(), default_file());
    EXPECT_EQ(dir_entries(windir_), std::vector<std::string>{"vozorb.ini"});
  }
};

TEST_F(SettingsWriterUnwritable, ReadOnlyDirectoryShowsTheErrorBox) {
  put_ini(default_file());
  // Without write permission on the directory no new file can be made beside the old one.
  fs::permissions(windir_, fs::perms::owner_read | fs::perms::owner_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  expect_box_and_old_file_as_ordinary_user();
}

TEST_F(SettingsWriterUnwritable, ReadOnlyFileShowsTheErrorBox) {
  put_ini(default_file());
  // The directory is open to all, so a rename over the file would succeed by the directory's
  // rights alone; the writer has to heed the file's own read-only mode.
  fs::permissions(windir_, fs::perms::all);
  fs::permissions(ini_path(), fs::perms::owner_read | fs::perms::others_read);
  expect_box_and_old_file_as_ordinary_user();
}

// ---------------------------------------------------------------------------
// Dying in the middle: the writer runs in a child process that really ends
// at the chosen moment; the directory then holds the old file or the new.

class SettingsWriterCrash : public SettingsFixture {
 protected:
  // Runs the writer in a child that dies as `faults` say; returns its status.
  int write_and_die(const zorb::FileFaults& faults) {
    pid_t pid = fork();
    if (pid == 0) {
      // Set after the fork, so the faults stay in the child and the parent goes on with a working
      // file layer.
      zorb::set_file_faults(faults);
      auto rec = record(9, 9, 1);
      short flags[2] = {0, 1};
      WriteIniSettings(0, rec.get(), flags);
      // Reached when no fault ended the child. _exit skips the exit handlers and stream buffers
      // inherited from the test runner, whose pending output could otherwise appear twice.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string new_file() {
    // Works out what the child will write, then puts the default file back, so a crash starts from
    // the old file.
    auto rec = record(9, 9, 1);
    short flags[2] = {0, 1};
    WriteIniSettings(0, rec.get(), flags);
    std::string text = ini();
    put_ini(default_file());
    return text;
  }

  // The settings file as the next run reads it.
  short read_back(settings* rec) { return ReadIniSettings(rec); }
};

TEST_F(SettingsWriterCrash, AtEveryByteLeavesTheOldFile) {
  const std::string fresh = new_file();
  ASSERT_EQ(fresh.size(), 111u);
  // The loop includes n = 111: there the limit is not passed, the child gets to its own exit with
  // 0, and the new file is in place.
  for (long n = 0; n <= long(fresh.size()); ++n) {
    zorb::FileFaults f;
    f.crash_after_bytes = n;
    int status = write_and_die(f);
    if (n < long(fresh.size())) {
      ASSERT_EQ(status, f.crash_status) << n;
      ASSERT_EQ(ini(), default_file()) << n;
    } else {
      // All bytes were taken before the limit: the write completes.
      ASSERT_EQ(status, 0);
      ASSERT_EQ(ini(), fresh);
    }
    auto rec = std::make_unique<settings>();
    ASSERT_EQ(read_back(rec.get()), 0) << n;
  }
}

TEST_F(SettingsWriterCrash, AroundTheRenameLeavesOneWholeFile) {
  const std::string fresh = new_file();
  zorb::FileFaults before;
  before.crash_before_rename = true;
  EXPECT_EQ(write_and_die(before), before.crash_status);
  // The old file is still there, so the second crash starts from the same state as the first.
  EXPECT_EQ(ini(), default_file());

  zorb::FileFaults after;
  after.crash_after_rename = true;
  EXPECT_EQ(write_and_die(after), after.crash_status);
  EXPECT_EQ(ini(), fresh);
  auto rec = std::make_unique<settings>();
  EXPECT_EQ(read_back(rec.get()), 0);
  EXPECT_EQ(rec->nspeed, 9);
  EXPECT_EQ(rec->nactivemaps[0], 1);
}

}  // namespace
}  // namespace settings_test
