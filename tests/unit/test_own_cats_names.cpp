// What a first day with one's own cats is told: the name a new picture
// takes, --list-cats in columns, a --cats slot that holds nothing, and a
// folder that cannot be made.
#include <filesystem>
#include <fstream>

#include "cat_store.h"
#include "saver_harness.h"

using namespace zorb_test;

namespace {

namespace fs = std::filesystem;

class OwnCatNames : public ::testing::Test {
 protected:
  void SetUp() override {
    data_home_.emplace("XDG_DATA_HOME", data_);
  }
  void TearDown() override {
    data_home_.reset();
  }
  zorb::RunResult zorb_(std::vector<std::string> args) {
    zorb::RunHooks hooks;
    hooks.lock_dir = tmp_.sub("run");
    return zorb::run_program(zorb::linked_program, args, hooks);
  }
  // A photograph (the test data's picture of Fluffy) under `name`.
  std::string photo(const std::string& name) {
    const std::string path = tmp_.sub("photos") + "/" + name;
    fs::copy_file(std::string(ZORB_SOURCE_DIR) + "/tests/data/bmp01_ref.png", path,
                  fs::copy_options::overwrite_existing);
    return path;
  }

  TempDir tmp_;
  std::string data_ = tmp_.sub("data");
  std::optional<ScopedEnv> data_home_;  // XDG_DATA_HOME while the test runs
};

}  // namespace

// The file's name where it makes a pet name no other picture shows; the
// slot's name in the catalogue where it does not (it would not fit, would
// read as a slot or split --cats, or is another picture's).
TEST_F(OwnCatNames, ANewPictureIsNamedAfterItsFile) {
  ASSERT_EQ(zorb_({"--add-cat", photo("Tom.jpg"), "--slot", "3"}).exit_code, 0);
  struct Case {
    const char* file;
    int slot;
    const char* shown;
  } cases[] = {
      {"Coffee Cup.png", 4, "Say Yes"},  // the catalogue's, were it not for the file's name...
      {"Ginger.cat.png", 5, "Ginger.cat"},
      {"no-extension", 6, "no-extension"},
      {"Fl\xc3\xa9" "chette.png", 7, "Fl\xc3\xa9" "chette"},
      {"a name much too long for a pet.png", 8, "Tommy"},
      {"Tom,Kit.png", 9, "Lucy"},
      {"12.png", 10, "Blizzard"},
      {"SUSHI.png", 11, "Spencer"},
      {"tom.png", 12, "Milky"},
      {" spaced .png", 13, "Sam"},
      {"\xe7\x8c\xab.png", 14, "Cloudy"},
  };
  cases[0].shown = "Coffee Cup";  // ...which makes a name.
  for (const Case& c : cases) {
    const zorb::RunResult r = zorb_({"--add-cat", photo(c.file), "--slot", std::to_string(c.slot)});
    ASSERT_EQ(r.exit_code, 0) << c.file << ": " << r.err;
    EXPECT_EQ(r.out.rfind("added slot " + std::to_string(c.slot) + " (" + c.shown + "): ", 0), 0u)
        << c.file << ": " << r.out;
  }
  // The name chosen is the picture's: --cats finds it.
  std::string why;
  const std::vector<zorb::StoredCat> cats = zorb::read_cat_list(data_ + "/zorb/cats");
  ASSERT_EQ(cats.size(), std::size(cases) + 1);
  EXPECT_EQ(cats[1].shown_name(), "Coffee Cup");
  EXPECT_EQ(zorb_({"--cats", "coffee cup,ginger.cat", "--headless", "--for", "1", "/s"}).exit_code, 0);
  // --name still wins over the file's name.
  const zorb::RunResult named = zorb_({"--add-cat", photo("IMG_0001.jpg"), "--name", "Boots"});
  EXPECT_EQ(named.out.rfind("added slot 24 (Boots): ", 0), 0u) << named.out;
}

// Names of every length and slots of one and two digits line up.
TEST_F(OwnCatNames, ListLinesUpItsColumns) {
  ASSERT_EQ(zorb_({"--add-cat", photo("Tom.png"), "--slot", "5"}).exit_code, 0);
  ASSERT_EQ(zorb_({"--add-cat", photo("Mister Fluffypants.png"), "--slot", "12"}).exit_code, 0);
  ASSERT_EQ(zorb_({"--add-cat", photo("Fl\xc3\xa9" "chette.png"), "--slot", "24"}).exit_code, 0);
  const std::string dir = tmp_.path() + "/photos/";
  EXPECT_EQ(zorb_({"--list-cats"}).out,
            " 5  Tom                 316 x 269  " + dir + "Tom.png\n"
            "12  Mister Fluffypants  316 x 269  " + dir + "Mister Fluffypants.png\n"
            "24  Fl\xc3\xa9" "chette" + std::string(9, ' ') + "  316 x 269  " + dir + "Fl\xc3\xa9" "chette.png\n");
}

// --cats with a slot of one's own that holds no picture says so; a number
// that is no slot gets the list of what --cats takes.
TEST_F(OwnCatNames, CatsNamesASlotThatHoldsNoPicture) {
  ASSERT_EQ(zorb_({"--add-cat", photo("Tom.png")}).exit_code, 0);
  const struct {
    const char* value;
    const char* said;
  } cases[] = {
      {"8", "bad value '8' for --cats: slot 8 holds no picture (zorb --list-cats shows yours; "
            "zorb --add-cat PHOTO adds one)"},
      {"sushi,02", "bad value 'sushi,02' for --cats: slot 2 holds no picture (zorb --list-cats "
                   "shows yours; zorb --add-cat PHOTO adds one)"},
      {"26", "bad value '26' for --cats: expected one or two of sushi (0), fluffy (1) and your "
             "own pictures (zorb --list-cats), by name or slot number, separated by a comma"},
  };
  for (const auto& c : cases) {
    const zorb::RunResult r = zorb_({"--cats", c.value, "--headless", "/s"});
    EXPECT_EQ(r.exit_code, 2) << c.value;
    EXPECT_EQ(r.err, std::string("zorb: ") + c.said + "\n");
  }
  EXPECT_EQ(zorb_({"--cats", "24", "--headless", "--for", "1", "/s"}).exit_code, 0);
}

// A folder for the cats that cannot be made is named, with the reason.
TEST_F(OwnCatNames, AddSaysWhichFolderItCouldNotMake) {
  std::ofstream(tmp_.path() + "/plain") << "a file, not a folder\n";
  setenv("XDG_DATA_HOME", (tmp_.path() + "/plain").c_str(), 1);
  const zorb::RunResult r = zorb_({"--add-cat", photo("Tom.png")});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "zorb: cannot make " + tmp_.path() + "/plain/zorb/cats, the folder for your cats (" +
                       tmp_.path() + "/plain/zorb: Not a directory)\n");
}
