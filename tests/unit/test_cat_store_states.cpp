// The own cats' folder in every state a user, a crash or another user may
// leave it in, each followed by an add, a remove, a list and a saver start:
// what each says and what is left. A names file that cannot be used stops
// every change with one line and nothing touched; a link in the folder is
// never written or read through, its target left as it was; a folder
// another user owns or may write in is not used.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "cat_store.h"
#include "picture_check.h"
#include "saver_harness.h"

using namespace zorb_test;

namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder's entries (the lock file and files written aside left out):
// a name, "/" after a directory's, "@" after a link's, and each file's
// size and hash of its bytes; what "nothing touched" compares.
std::map<std::string, std::string> entries(const std::string& dir) {
  std::map<std::string, std::string> m;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name == ".lock") continue;
    struct stat st;
    if (lstat(e.path().c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) m[name + "@"] = fs::read_symlink(e.path(), ec).string();
    else if (S_ISDIR(st.st_mode)) m[name + "/"] = "";
    else if (S_ISREG(st.st_mode) && (st.st_mode & S_IRUSR))
      m[name] = std::to_string(st.st_size) + " bytes, hash " +
                std::to_string(std::hash<std::string>()(slurp(e.path().string())));
    else m[name] = "<mode " + std::to_string(st.st_mode) + ">";
  }
  return m;
}
std::set<std::string> names_of(const std::map<std::string, std::string>& m) {
  std::set<std::string> s;
  for (const auto& [k, v] : m) s.insert(k);
  return s;
}

struct Said {
  int rc = 0;
  std::string text;  // out and err
  int err_lines = 0;
};

class CatStoreStates : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VIPS_INIT("zorb_tests"), 0);
    data_home_.emplace("XDG_DATA_HOME", data_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(cats_, fs::perms::owner_all, ec);
    data_home_.reset();
  }

  // A photograph of one colour.
  std::string photo(const std::string& name, double red) {
    const std::string path = tmp_.path() + "/" + name;
    VipsImage *black = nullptr, *lin = nullptr, *out = nullptr;
    const double a[3] = {1, 1, 1}, b[3] = {red, 40, 90};
    EXPECT_EQ(vips_black(&black, 120, 90, "bands", 3, NULL), 0);
    EXPECT_EQ(vips_linear(black, &lin, a, b, 3, NULL), 0);
    EXPECT_EQ(vips_cast(lin, &out, VIPS_FORMAT_UCHAR, NULL), 0);
    EXPECT_EQ(vips_image_write_to_file(out, path.c_str(), NULL), 0);
    g_object_unref(black);
    g_object_unref(lin);
    g_object_unref(out);
    return path;
  }

  Said run(zorb::CatCommand c) {
    std::ostringstream out, err;
    Said s;
    s.rc = zorb::run_cat_command(c, out, err);
    s.text = out.str() + err.str();
    for (char ch : err.str()) s.err_lines += ch == '\n';
    return s;
  }
  Said add(int slot) {
    zorb::CatCommand c;
    c.kind = zorb::CatCommand::Kind::Add;
    c.photo = photo_;
    c.slot = slot;
    return run(c);
  }
  Said remove(const std::string& which) {
    zorb::CatCommand c;
    c.kind = zorb::CatCommand::Kind::Remove;
    c.which = which;
    return run(c);
  }
  Said list() {
    zorb::CatCommand c;
    c.kind = zorb::CatCommand::Kind::List;
    return run(c);
  }
  // What a saver's start reads: the pictures it offers, and its lines.
  Said saver(size_t& pictures) {
    std::ostringstream err;
    pictures = zorb::load_user_pictures(err).size();
    Said s;
    s.text = err.str();
    for (char ch : s.text) s.err_lines += ch == '\n';
    return s;
  }

  // The folder holding Tom in slot 24, then put in the state.
  void store(const std::function<void()>& state) {
    std::error_code ec;
    fs::permissions(cats_, fs::perms::owner_all, ec);
    fs::remove_all(data_, ec);
    zorb::CatCommand c;
    c.kind = zorb::CatCommand::Kind::Add;
    c.photo = tom_;
    c.name = "Tom";
    const Said s = run(c);
    ASSERT_EQ(s.rc, 0) << s.text;
    ASSERT_EQ(names_of(entries(cats_)), (std::set<std::string>{"bmp24.dib", "names"}));
    dib_ = slurp(cats_ + "/bmp24.dib");
    names_ = slurp(cats_ + "/names");
    // Another's files the folder's links lead to: copies of what the
    // store holds, so that a store reading through a link would take them.
    std::ofstream(decoy_names_, std::ios::binary) << names_;
    std::ofstream(decoy_dib_, std::ios::binary) << dib_;
    state();
  }
  void decoys_unchanged(const std::string& what) {
    EXPECT_TRUE(slurp(decoy_names_) == names_) << what << ": the link's target was changed";
    EXPECT_TRUE(slurp(decoy_dib_) == dib_) << what << ": the link's target was changed";
  }

  TempDir tmp_;
  std::string data_ = tmp_.path() + "/data";
  std::string cats_ = data_ + "/zorb/cats";
  std::string decoy_names_ = tmp_.path() + "/someone-elses-file";
  std::string decoy_dib_ = tmp_.path() + "/someone-elses-picture";
  std::string tom_ = photo("tom.png", 200);
  std::string photo_ = photo("new.png", 30);
  std::string dib_, names_;
  std::optional<ScopedEnv> data_home_;  // XDG_DATA_HOME while the test runs
};

// What an operation in a state must say (a part of its words) and leave.
struct Expect {
  int rc;
  const char* says;                 // in its output; "" for nothing at all
  std::set<std::string> left;       // the folder's entries after it; empty: all as they were
};
struct StateCase {
  const char* what;
  std::function<void(const std::string& cats, const std::string& decoy_names, const std::string& decoy_dib)> make;
  bool needs_root = false;
  bool not_as_root = false;  // root reads a file of mode 0 all the same
  Expect add, remove, list;
  const char* saver_says;  // "" for no line
  size_t saver_pictures;
};

TEST_F(CatStoreStates, EveryStateFollowedByAnAddARemoveAListAndASaverStart) {
  const bool root = geteuid() == 0;
  const std::set<std::string> unchanged;
  const StateCase cases[] = {
      {"names absent",
       [](const std::string& d, auto&, auto&) { fs::remove(d + "/names"); },
       false, false,
       {0, "added slot 24", {"bmp24.dib", "names"}},
       {2, "no picture of your own in that slot", unchanged},
       {0, "no pictures of your own", unchanged},
       "", 0},
      {"names of mode 0",
       [](const std::string& d, auto&, auto&) { chmod((d + "/names").c_str(), 0); },
       false, true,
       {2, "names: cannot be read (Permission denied); nothing is changed", unchanged},
       {2, "names: cannot be read (Permission denied); nothing is changed", unchanged},
       {2, "names: cannot be read (Permission denied)", unchanged},
       "your own cats are not shown", 0},
      {"names over the limit",
       [](const std::string& d, auto&, auto&) {
         std::ofstream(d + "/names", std::ios::app) << std::string(1 << 20, '#') << "\n";
       },
       false, false,
       {2, "names: is larger than the store makes its files; nothing is changed", unchanged},
       {2, "names: is larger than the store makes its files; nothing is changed", unchanged},
       {2, "names: is larger than the store makes its files", unchanged},
       "your own cats are not shown", 0},
      {"names a link to another's file",
       [](const std::string& d, const std::string& decoy, auto&) {
         fs::remove(d + "/names");
         fs::create_symlink(decoy, d + "/names");
       },
       false, false,
       {2, "names: is a symbolic link, which the store never follows; nothing is changed", unchanged},
       {2, "names: is a symbolic link, which the store never follows; nothing is changed", unchanged},
       {2, "names: is a symbolic link", unchanged},
       "your own cats are not shown", 0},
      {"names a FIFO",
       [](const std::string& d, auto&, auto&) {
         fs::remove(d + "/names");
         mkfifo((d + "/names").c_str(), 0600);
       },
       false, false,
       {2, "names: is not a regular file; nothing is changed", unchanged},
       {2, "names: is not a regular file; nothing is changed", unchanged},
       {2, "names: is not a regular file", unchanged},
       "your own cats are not shown", 0},
      {"names a directory",
       [](const std::string& d, auto&, auto&) {
         fs::remove(d + "/names");
         fs::create_directory(d + "/names");
       },
       false, false,
       {2, "names: is a directory; nothing is changed", unchanged},
       {2, "names: is a directory; nothing is changed", unchanged},
       {2, "names: is a directory", unchanged},
       "your own cats are not shown", 0},
      {"a picture a link to another's file",
       [](const std::string& d, auto&, const std::string& decoy) {
         fs::remove(d + "/bmp24.dib");
         fs::create_symlink(decoy, d + "/bmp24.dib");
       },
       false, false,
       {0, "replaced slot 24", {"bmp24-1.dib", "names"}},
       {0, "removed slot 24 (Tom)", {"names"}},
       {0, "24  Tom  (unusable: is a symbolic link, which the store never follows)", unchanged},
       "bmp24.dib: is a symbolic link, which the store never follows", 0},
      {"a picture a directory",
       [](const std::string& d, auto&, auto&) {
         fs::remove(d + "/bmp24.dib");
         fs::create_directory(d + "/bmp24.dib");
       },
       false, false,
       {0, "replaced slot 24", {"bmp24-1.dib", "bmp24.dib/", "names"}},
       {0, "removed slot 24 (Tom)", {"bmp24.dib/", "names"}},
       {0, "24  Tom  (unusable: is a directory)", unchanged},
       "bmp24.dib: is a directory", 0},
      {"the folder writable by others",
       [](const std::string& d, auto&, auto&) { chmod(d.c_str(), 0777); },
       false, false,
       {2, "not used: others may write in it (mode 0777)", unchanged},
       {2, "not used: others may write in it (mode 0777)", unchanged},
       {2, "not used: others may write in it (mode 0777)", unchanged},
       "your own cats are not shown", 0},
      {"the folder another user's",
       [](const std::string& d, auto&, auto&) {
         EXPECT_EQ(chown(d.c_str(), 65534, 65534), 0);
       },
       true, false,
       {2, "not used: a folder of another user (uid 65534)", unchanged},
       {2, "not used: a folder of another user (uid 65534)", unchanged},
       {2, "not used: a folder of another user (uid 65534)", unchanged},
       "your own cats are not shown", 0},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && !root) {
      std::printf("skipped \"%s\": only root may give a folder to another user\n", c.what);
      continue;
    }
    if (c.not_as_root && root) {
      std::printf("skipped \"%s\": root reads a file of mode 0\n", c.what);
      continue;
    }
    auto make = [&] { c.make(cats_, decoy_names_, decoy_dib_); };
    auto check = [&](const char* op, const Said& s, const Expect& e,
                     const std::map<std::string, std::string>& before) {
      EXPECT_EQ(s.rc, e.rc) << op << ": " << s.text;
      if (*e.says) {
        EXPECT_NE(s.text.find(e.says), std::string::npos) << op << " said: " << s.text;
      }
      EXPECT_LE(s.err_lines, 1) << op << " said: " << s.text;
      if (e.left.empty()) {
        EXPECT_EQ(entries(cats_), before) << op << " changed the folder";
      } else {
        EXPECT_EQ(names_of(entries(cats_)), e.left) << op;
      }
      decoys_unchanged(op);
    };
    store(make);
    auto before = entries(cats_);
    check("the add", add(24), c.add, before);
    store(make);
    before = entries(cats_);
    check("the remove", remove("24"), c.remove, before);
    store(make);
    before = entries(cats_);
    check("the list", list(), c.list, before);
    store(make);
    before = entries(cats_);
    size_t pictures = 99;
    const Said s = saver(pictures);
    EXPECT_EQ(pictures, c.saver_pictures) << s.text;
    if (*c.saver_says) {
      EXPECT_NE(s.text.find(c.saver_says), std::string::npos) << "the saver said: " << s.text;
    } else {
      EXPECT_EQ(s.text, "");
    }
    EXPECT_LE(s.err_lines, 1) << s.text;
    EXPECT_EQ(entries(cats_), before) << "the saver changed the folder";
    decoys_unchanged("the saver");
  }
}

// An unnamed picture shows its slot's name; another picture given that
// name before would make two of one name.
TEST_F(CatStoreStates, NoTwoPicturesOfOneName) {
  zorb::CatCommand c;
  c.kind = zorb::CatCommand::Kind::Add;
  c.photo = tom_;
  c.name = "Silver";
  ASSERT_EQ(run(c).rc, 0);
  const auto before = entries(cats_);
  const Said s = add(2);  // slot 2 is the catalogue's Silver
  EXPECT_EQ(s.rc, 2) << s.text;
  EXPECT_NE(s.text.find("the picture in slot 24 has slot 2's name Silver"), std::string::npos) << s.text;
  EXPECT_EQ(entries(cats_), before);
}

// A damaged stored picture is told by what disagrees, with numbers that
// differ.
TEST_F(CatStoreStates, ADamagedPictureSaysWhatDisagrees) {
  zorb::CatCommand c;
  c.kind = zorb::CatCommand::Kind::Add;
  c.photo = tom_;
  ASSERT_EQ(run(c).rc, 0);
  std::string dib = slurp(cats_ + "/bmp24.dib");
  ASSERT_GT(dib.size(), 40u);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* says;
  };
  const Case cases[] = {
      {"a byte more", [](std::string& b) { b.push_back('\0'); }, "its length 44265 disagrees with its header (44264)"},
      {"its image size", [](std::string& b) { b[20] = char(b[20] + 1); },
       "its header's image size 43201 disagrees with its rows (43200 bytes)"},
  };
  for (const Case& k : cases) {
    std::string bytes = dib;
    k.damage(bytes);
    std::string why;
    EXPECT_FALSE(zorb::import::check_picture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), why));
    EXPECT_EQ(why, k.says) << k.what;
  }
}

}  // namespace
