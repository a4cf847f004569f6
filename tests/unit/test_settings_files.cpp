// The file layer under the settings file: which DOS paths reach which host
// files, reading, and creating a file whole.
#include <sys/stat.h>

#include "test_settings_fixture.h"

namespace settings_test {
namespace {

using SettingsFiles = SettingsFixture;

// The OFSTRUCT is dropped here, so a test that checks nErrCode calls OpenFile itself.
HFILE open_dos(const std::string& path, UINT style) {
  OFSTRUCT ofs;
  return OpenFile(path.c_str(), &ofs, style);
}

std::string read_all(HFILE h) {
  // Seeking 0 bytes from the end (origin 2) returns the size, and the second seek goes back to the
  // start before reading. Callers check the handle against HFILE_ERROR first, since a failed seek
  // would give -1 as the size.
  LONG size = _llseek(h, 0, 2);
  _llseek(h, 0, 0);
  std::string out(size_t(size), '\0');
  UINT got = _lread(h, out.data(), UINT(size));
  // Cutting to the count really read makes a short read show up as a shorter string, not as
  // padding of NULs.
  out.resize(got);
  return out;
}

TEST_F(SettingsFiles, WindowsDirectoryIsTheConfiguredName) {
  char buf[256] = {};
  EXPECT_EQ(GetWindowsDirectory(buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "C:\\WINDOWS");

  // A buffer too small gets nothing and learns the size it needs.
  char small[8] = {};
  // The 10 characters of the name plus the closing NUL make 11. The successful call above returns
  // 10, without the NUL.
  EXPECT_EQ(GetWindowsDirectory(small, sizeof small), 11);
  EXPECT_STREQ(small, "");
}

TEST_F(SettingsFiles, NamesMatchWithoutRegardToCase) {
  // The host name is in mixed case, so on a case-sensitive host most of these spellings match only
  // if the lookup itself ignores case. One path also uses forward slashes.
  write_host_file(windir_ / "VoZoRb.InI", "hello");
  for (const char* path : {"C:\\WINDOWS\\vozorb.ini", "c:\\windows\\VOZORB.INI",
                           "C:/Windows/Vozorb.Ini", "C:\\WINDOWS\\VoZoRb.InI"}) {
    HFILE h = open_dos(path, OF_READ);
    ASSERT_NE(h, HFILE_ERROR) << path;
    EXPECT_EQ(read_all(h), "hello") << path;
    EXPECT_EQ(_lclose(h), 0);
  }
  EXPECT_EQ(zorb::object_counts().open_files, 0);
}

TEST_F(SettingsFiles, MissingFileCannotBeRead) {
  OFSTRUCT ofs;
  EXPECT_EQ(OpenFile("C:\\WINDOWS\\vozorb.ini", &ofs, OF_READ), HFILE_ERROR);
  // DOS error 2 is "file not found".
  EXPECT_EQ(ofs.nErrCode, 2);
  EXPECT_FALSE(fs::exists(ini_path()));
}

// Paths that leave the mapped directory, or name something that is no file
// there, open nothing and create nothing anywhere.
TEST_F(SettingsFiles, PathsOutsideTheWindowsDirectoryOpenNothing) {
  // Files of the same name sit above, in and below the mapped directory, each with its own text,
  // so a path resolved wrongly would find a real file and the open would succeed.
  write_host_file(root_ / "vozorb.ini", "outside");
  write_host_file(windir_ / "vozorb.ini", "inside");
  fs::create_directory(windir_ / "SYSTEM");
  write_host_file(windir_ / "SYSTEM" / "vozorb.ini", "below");
  // In order: names without a full drive path, wrong drives, other directories, dot and empty
  // components, subdirectories, the directory itself, device names with or without an extension,
  // names with a leading or trailing dot or a trailing space, and characters that DOS names may
  // not hold.
  const char* paths[] = {
      "",
      "vozorb.ini",
      "\\WINDOWS\\vozorb.ini",
      "C:vozorb.ini",
      "C:WINDOWS\\vozorb.ini",
      "D:\\WINDOWS\\vozorb.ini",
      "1:\\WINDOWS\\vozorb.ini",
      "C:\\vozorb.ini",
      "C:\\OTHER\\vozorb.ini",
      "C:\\WINDOWSX\\vozorb.ini",
      "C:\\WINDOWS\\..\\vozorb.ini",
      "C:\\WINDOWS\\.\\vozorb.ini",
      "C:\\WINDOWS\\\\vozorb.ini",
      "C:\\WINDOWS\\SYSTEM\\vozorb.ini",
      "C:\\WINDOWS\\SYSTEM\\..\\vozorb.ini",
      "C:\\WINDOWS\\vozorb.ini\\",
      "C:\\WINDOWS\\",
      "C:\\WINDOWS",
      "C:\\WINDOWS\\..",
      "C:\\WINDOWS\\CON",
      "C:\\WINDOWS\\con.ini",
      "C:\\WINDOWS\\NUL",
      "C:\\WINDOWS\\PRN.TXT",
      "C:\\WINDOWS\\AUX",
      "C:\\WINDOWS\\COM1",
      "C:\\WINDOWS\\LPT3",
      "C:\\WINDOWS\\CLOCK$",
      "C:\\WINDOWS\\.vozorb.ini",
      "C:\\WINDOWS\\vozorb.ini.",
      "C:\\WINDOWS\\vozorb.ini ",
      "C:\\WINDOWS\\voz*rb.ini",
      "C:\\WINDOWS\\voz?rb.ini",
      "C:\\WINDOWS\\a:b",
      "C:\\WINDOWS\\a\tb",
      "C:\\WINDOWS\\a|b",
  };
  // Taken after the setup, so any entry added by an OF_CREATE below makes the listings differ.
  const auto before_root = dir_entries(root_);
  const auto before_windir = dir_entries(windir_);
  for (const char* path : paths) {
    EXPECT_EQ(open_dos(path, OF_READ), HFILE_ERROR) << '"' << path << '"';
    EXPECT_EQ(open_dos(path, OF_CREATE), HFILE_ERROR) << '"' << path << '"';
  }
  EXPECT_EQ(dir_entries(root_), before_root);
  EXPECT_EQ(dir_entries(windir_), before_windir);
  // A listing does not show a file that was emptied or overwritten in place, so the contents are
  // compared too.
  EXPECT_EQ(read_host_file(root_ / "vozorb.ini"), "outside");
  EXPECT_EQ(read_host_file(windir_ / "SYSTEM" / "vozorb.ini"), "below");
  EXPECT_EQ(zorb::object_counts().open_files, 0);
}

TEST_F(SettingsFiles, LinksAndOtherNonFilesAreNotFiles) {
  write_host_file(root_ / "secret", "outside");
  // Following this link would read or overwrite a file outside the mapped directory.
  fs::create_symlink(root_ / "secret", windir_ / "vozorb.ini");
  fs::create_directory(windir_ / "dir.ini");
  // A plain blocking open of a FIFO for reading waits for a writer, so code that opened it before
  // checking its type could hang here.
  ASSERT_EQ(mkfifo((windir_ / "fifo.ini").c_str(), 0600), 0);
  for (const char* path :
       {"C:\\WINDOWS\\vozorb.ini", "C:\\WINDOWS\\dir.ini", "C:\\WINDOWS\\fifo.ini"}) {
    EXPECT_EQ(open_dos(path, OF_READ), HFILE_ERROR) << path;
    EXPECT_EQ(open_dos(path, OF_CREATE), HFILE_ERROR) << path;
  }
  EXPECT_EQ(read_host_file(root_ / "secret"), "outside");
  // Putting a new file in place by renaming would leave the secret intact but replace the link,
  // which the check above would miss.
  EXPECT_TRUE(fs::is_symlink(windir_ / "vozorb.ini"));
}

TEST_F(SettingsFiles, NoWindowsDirectoryOpensNothing) {
  write_host_file(ini_path(), "x");
  // The file exists in both halves, so only the mapping can make the open fail: first there is no
  // host directory, then the DOS name has no drive.
  start("C:\\WINDOWS", "");
  EXPECT_EQ(open_dos("C:\\WINDOWS\\vozorb.ini", OF_READ), HFILE_ERROR);
  start("WINDOWS", windir_.string());
  EXPECT_EQ(open_dos("C:\\WINDOWS\\vozorb.ini", OF_READ), HFILE_ERROR);
}

// A file held in memory is read as any file, hides the one on the disk and
// can never be written; other names still reach the disk.
TEST_F(SettingsFiles, MemoryFilesAreReadOnly) {
  put_ini("on the disk");
  write_host_file(windir_ / "other.ini", "other");
  // The second directory does not exist, which shows that a file in memory needs no host directory
  // behind it.
  for (const std::string& host_dir : {windir_.string(), (root_ / "missing").string()}) {
    zorb::platform_stop();
    zorb::PlatformConfig cfg;
    cfg.host = &host_;
    cfg.trace = &trace_;
    cfg.windows_dir_host = host_dir;
    // The explicit length 10 keeps the NUL after the 9 visible characters. Built from the bare
    // literal, the string would end at 9 and the test would not show that NUL bytes survive.
    cfg.memory_files.emplace_back("vozorb.ini", std::string("in memory\0", 10));
    zorb::platform_start(cfg);
    for (const char* path : {"C:\\WINDOWS\\vozorb.ini", "c:\\windows\\VOZORB.INI"}) {
      HFILE h = open_dos(path, OF_READ);
      ASSERT_NE(h, HFILE_ERROR) << path;
      EXPECT_EQ(read_all(h), std::string("in memory\0", 10)) << path;
      EXPECT_EQ(_lwrite(h, "x", 1), UINT(HFILE_ERROR));
      EXPECT_EQ(_lclose(h), 0);
      OFSTRUCT ofs;
      EXPECT_EQ(OpenFile(path, &ofs, OF_CREATE), HFILE_ERROR) << path;
      // DOS error 5 is "access denied": the name is found but may not be written, unlike error 2
      // for a missing file.
      EXPECT_EQ(ofs.nErrCode, 5);
    }
    HFILE h = open_dos("C:\\WINDOWS\\other.ini", OF_READ);
    if (host_dir == windir_.string()) {
      ASSERT_NE(h, HFILE_ERROR);
      EXPECT_EQ(read_all(h), "other");
      _lclose(h);
    } else {
      EXPECT_EQ(h, HFILE_ERROR);
    }
    EXPECT_EQ(zorb::object_counts().open_files, 0);
  }
  EXPECT_EQ(ini(), "on the disk");
  EXPECT_EQ(dir_entries(windir_), (std::vector<std::string>{"other.ini", "vozorb.ini"}));
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

TEST_F(SettingsFiles, RootWindowsDirectoryMapsItsFiles) {
  write_host_file(ini_path(), "root");
  // This directory name already ends in its backslash, so the file name follows it directly,
  // unlike with C:\WINDOWS.
  start("D:\\", windir_.string());
  HFILE h = open_dos("d:\\VOZORB.INI", OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(read_all(h), "root");
  _lclose(h);
  EXPECT_EQ(open_dos("C:\\VOZORB.INI", OF_READ), HFILE_ERROR);
}

TEST_F(SettingsFiles, SeekReadAndHandles) {
  write_host_file(ini_path(), "0123456789");
  HFILE h = open_dos("C:\\WINDOWS\\vozorb.ini", OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(zorb::object_counts().open_files, 1);
  // Origins are 0 for the start, 1 for the current position and 2 for the end: the end is 10, then
  // 3, then 3 + 2 = 5.
  EXPECT_EQ(_llseek(h, 0, 2), 10);
  EXPECT_EQ(_llseek(h, 3, 0), 3);
  EXPECT_EQ(_llseek(h, 2, 1), 5);
  // 5 - 20 would land before the start of the file, which is an error and not a move to 0.
  EXPECT_EQ(_llseek(h, -20, 1), HFILE_ERROR);
  EXPECT_EQ(_llseek(h, 0, 3), HFILE_ERROR);
  char buf[16] = {};
  EXPECT_EQ(_llseek(h, 5, 0), 5);
  // Only 5 of the 16 bytes asked for are left. The buffer was zeroed, so the text read is
  // terminated for the comparison below.
  EXPECT_EQ(_lread(h, buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "56789");
  // At the end of the file a read returns 0, which is distinct from the HFILE_ERROR a closed
  // handle gives below.
  EXPECT_EQ(_lread(h, buf, sizeof buf), 0u);
  // A file opened for reading takes no writes.
  EXPECT_EQ(_lwrite(h, "x", 1), UINT(HFILE_ERROR));
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(_lclose(h), HFILE_ERROR);
  EXPECT_EQ(_lread(h, buf, 1), UINT(HFILE_ERROR));
  EXPECT_EQ(_llseek(h, 0, 0), HFILE_ERROR);
  EXPECT_EQ(_lclose(0), HFILE_ERROR);
  EXPECT_EQ(_lclose(12345), HFILE_ERROR);
  EXPECT_EQ(zorb::object_counts().open_files, 0);
}

TEST_F(SettingsFiles, OpenFilesAreCountedAndBounded) {
  write_host_file(ini_path(), "x");
  std::vector<HFILE> open;
  // Opens the same file until it is refused. The limit of 100 ends the loop if the platform never
  // refuses.
  for (;;) {
    HFILE h = open_dos("C:\\WINDOWS\\vozorb.ini", OF_READ);
    if (h == HFILE_ERROR) break;
    open.push_back(h);
    ASSERT_LT(open.size(), 100u);
  }
  EXPECT_GE(open.size(), 8u);
  EXPECT_EQ(zorb::object_counts().open_files, int(open.size()));
  // The handles are distinct.
  std::vector<HFILE> sorted = open;
  std::sort(sorted.begin(), sorted.end());
  // std::unique only drops equal neighbours, hence the sort; it returns the end of the range when
  // there was nothing to drop.
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (HFILE h : open) EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(zorb::object_counts().open_files, 0);
}

TEST_F(SettingsFiles, CreatedFileAppearsWholeAtClose) {
  write_host_file(ini_path(), "old contents");
  HFILE h = open_dos("C:\\WINDOWS\\VOZORB.INI", OF_CREATE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_lwrite(h, "new ", 4), 4u);
  EXPECT_EQ(_lwrite(h, "contents", 8), 8u);
  // Until it is closed the old file is what a reader finds.
  EXPECT_EQ(ini(), "old contents");
  HFILE r = open_dos("C:\\WINDOWS\\vozorb.ini", OF_READ);
  ASSERT_NE(r, HFILE_ERROR);
  EXPECT_EQ(read_all(r), "old contents");
  _lclose(r);
  // A created file can be read back and cut with a zero-length write.
  EXPECT_EQ(_llseek(h, 0, 0), 0);
  char buf[4] = {};
  EXPECT_EQ(_lread(h, buf, 3), 3u);
  EXPECT_STREQ(buf, "new");
  // The two writes made 4 + 8 = 12 bytes, and the read in between has not changed that.
  EXPECT_EQ(_llseek(h, 0, 2), 12);
  EXPECT_EQ(_llseek(h, 9, 0), 9);
  // A zero-length write cuts the file at the current position, here 9: "new " is 4 bytes and
  // "conte" 5, so "new conte" remains.
  EXPECT_EQ(_lwrite(h, "", 0), 0u);
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(ini(), "new conte");
  // The file keeps its lower-case name on the disk though it was opened as VOZORB.INI, and no
  // second file is left beside it.
  EXPECT_EQ(dir_entries(windir_), std::vector<std::string>{"vozorb.ini"});
}

TEST_F(SettingsFiles, CreateMakesAMissingFileAndKeepsPermissions) {
  HFILE h = open_dos("C:\\WINDOWS\\Vozorb.ini", OF_CREATE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_lclose(h), 0);
  // With no file to match, the new one takes its spelling from the path. The second create below
  // uses another case and must find this same file.
  EXPECT_EQ(dir_entries(windir_), std::vector<std::string>{"Vozorb.ini"});
  EXPECT_EQ(read_host_file(windir_ / "Vozorb.ini"), "");

  fs::permissions(windir_ / "Vozorb.ini", fs::perms::owner_read | fs::perms::owner_write);
  h = open_dos("C:\\WINDOWS\\vozorb.ini", OF_CREATE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_lwrite(h, "abc", 3), 3u);
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(read_host_file(windir_ / "Vozorb.ini"), "abc");
  // The replacement must take over the old file's mode, not the default one for new files.
  EXPECT_EQ(fs::status(windir_ / "Vozorb.ini").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SettingsFiles, ShortWriteFailsTheClose) {
  write_host_file(ini_path(), "old");
  zorb::FileFaults f;
  f.write_capacity = 5;
  zorb::set_file_faults(f);
  HFILE h = open_dos("C:\\WINDOWS\\vozorb.ini", OF_CREATE);
  ASSERT_NE(h, HFILE_ERROR);
  // With room for 5 bytes the first write stores 5 of its 10 and the second none. The close then
  // has to fail, so that the incomplete file never replaces the old one.
  EXPECT_EQ(_lwrite(h, "0123456789", 10), 5u);
  EXPECT_EQ(_lwrite(h, "0123456789", 10), UINT(HFILE_ERROR));
  EXPECT_EQ(_lclose(h), HFILE_ERROR);
  EXPECT_EQ(ini(), "old");
  EXPECT_EQ(dir_entries(windir_), std::vector<std::string>{"vozorb.ini"});
}

TEST_F(SettingsFiles, AbandonedCreateLeavesNothing) {
  write_host_file(ini_path(), "old");
  HFILE h = open_dos("C:\\WINDOWS\\vozorb.ini", OF_CREATE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_lwrite(h, "new", 3), 3u);
  // Unlike _lclose, this drops a file being created without putting it in place.
  zorb::close_all_files();
  EXPECT_EQ(zorb::object_counts().open_files, 0);
  EXPECT_EQ(ini(), "old");
  EXPECT_EQ(dir_entries(windir_), std::vector<std::string>{"vozorb.ini"});
}

TEST_F(SettingsFiles, ReadOnlyDirectoryCannotCreate) {
  write_host_file(ini_path(), "old");
  // Nobody may write to the directory, while the bits for others let the child, which may run as
  // "nobody", still read from it. TearDown gives the owner write access back so that the tree can
  // be removed.
  fs::permissions(windir_, fs::perms::owner_read | fs::perms::owner_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  // The child does the opens because root is not held back by permission bits. It returns 1 if
  // reading failed, 2 if the create was let through and 0 if both went as expected.
  int status = run_unprivileged([] {
    HFILE r = open_dos("C:\\WINDOWS\\vozorb.ini", OF_READ);
    if (r == HFILE_ERROR) return 1;
    _lclose(r);
    return open_dos("C:\\WINDOWS\\vozorb.ini", OF_CREATE) == HFILE_ERROR ? 0 : 2;
  });
  if (status < 0) GTEST_SKIP() << "cannot run as an ordinary user";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ini(), "old");
}

TEST_F(SettingsFiles, OnlyReadingAndCreatingAreOffered) {
  write_host_file(ini_path(), "x");
  for (UINT style : {UINT(OF_WRITE), UINT(OF_READWRITE), UINT(OF_EXIST)})
    EXPECT_EQ(open_dos("C:\\WINDOWS\\vozorb.ini", style), HFILE_ERROR) << style;
  EXPECT_EQ(ini(), "x");
}

TEST_F(SettingsFiles, EveryOpenIsTraced) {
  write_host_file(ini_path(), "x");
  HFILE h = open_dos("C:\\WINDOWS\\vozorb.ini", OF_READ);
  _lclose(h);
  // Failed opens are traced as well, so this call and the one with a null path bring the count to
  // 3.
  open_dos("D:\\x", OF_CREATE);
  OpenFile(nullptr, nullptr, OF_READ);
  std::vector<std::string> lines = trace_calls("OpenFile");
  ASSERT_EQ(lines.size(), 3u);
  // The trace doubles each backslash as JSON does, and the C++ literal doubles it again, so four
  // here stand for one in the path.
  EXPECT_NE(lines[0].find("\"path\": \"C:\\\\WINDOWS\\\\vozorb.ini\", \"mode\": 0, \"result\": " +
                          std::to_string(h)),
            std::string::npos)
      << lines[0];
  // 4096 is 0x1000, the value of OF_CREATE, and -1 is HFILE_ERROR.
  EXPECT_NE(lines[1].find("\"path\": \"D:\\\\x\", \"mode\": 4096, \"result\": -1"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("\"path\": null"), std::string::npos) << lines[2];
}

TEST_F(SettingsFiles, HostPathOfFollowsTheMapping) {
  write_host_file(windir_ / "VOZORB.INI", "x");
  // An existing file gives its spelling on the disk. A missing one, as in the next line, gives the
  // path's own spelling, and a path outside the mapping gives no value.
  EXPECT_EQ(zorb::host_path_of("C:\\WINDOWS\\vozorb.ini"), (windir_ / "VOZORB.INI").string());
  EXPECT_EQ(zorb::host_path_of("C:\\WINDOWS\\new.ini"), (windir_ / "new.ini").string());
  EXPECT_EQ(zorb::host_path_of("C:\\WINDOWS\\..\\x"), std::nullopt);
}

}  // namespace
}  // namespace settings_test
