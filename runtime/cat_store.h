// The user's own cat pictures: one file a catalogue slot (bmpNN.dib, the
// packed DIB a bitmap resource holds) and a names file in
// $XDG_DATA_HOME/zorb/cats (~/.local/share/zorb/cats). The names file says
// which file is each slot's, so that putting it in place is the one step
// that changes what is stored: a picture that replaces another is written
// under the slot's other name (bmpNN-1.dib, then bmpNN.dib again), and a
// file that the names file does not name is what an interrupted change left
// and is removed by the next one. Every file is written aside, flushed and
// renamed into place; changes are made one at a time under a lock on the
// folder's lock file.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zorb {

// The catalogue slots a user's picture may take, and the one the first
// picture takes ("My Cat").
constexpr int kFirstUserSlot = 2;
constexpr int kLastUserSlot = 25;
constexpr int kMyCatSlot = 24;
// A pet name: at most this many characters of the Windows character set.
constexpr size_t kMaxPetName = 19;

// The catalogue's pet name of a slot (0..25).
const char* catalogue_pet_name(int slot);

struct StoredCat {
  int slot = 0;
  std::string name;    // the user's name (UTF-8), or empty: the catalogue's stands
  std::string source;  // the photograph it was made from
  std::string file;    // its picture's file in the folder: bmpNN.dib or bmpNN-1.dib
  // The name shown and matched: the user's, else the catalogue's.
  std::string shown_name() const { return name.empty() ? catalogue_pet_name(slot) : name; }
};

// The folder, or nothing with the reason when neither XDG_DATA_HOME nor
// the home directory gives one.
std::optional<std::string> cats_dir(std::string& error);

// The names file's entries, in slot order; nothing when there is none.
std::vector<StoredCat> read_cat_list(const std::string& dir);

// The pet name as the program's character set (Windows-1252) spells it,
// or nothing when it cannot be written so, with the reason.
std::optional<std::string> to_windows_charset(const std::string& utf8, std::string& why);

// The commands --add-cat, --list-cats and --remove-cat. Each returns the
// exit code; an error is one line on `err` and changes nothing.
struct CatCommand {
  enum class Kind { None, Add, List, Remove } kind = Kind::None;
  std::string photo;              // --add-cat PHOTO
  std::optional<std::string> name;  // --name NAME
  std::optional<int> slot;        // --slot N
  std::string which;              // --remove-cat N|NAME
};
int run_cat_command(const CatCommand& c, std::ostream& out, std::ostream& err);

// The pictures a run offers the program: listed by list_user_pictures,
// each read and checked by read_user_picture when it is first needed (a
// stored file that fails the checks is skipped with one line on the
// list's `err`); load_user_pictures does both for all of them.
struct UserPicture {
  int slot = 0;
  std::string name;  // Windows-1252; empty: the catalogue's stands
  std::string file;
  std::ostream* err = nullptr;
  std::vector<uint8_t> dib;  // once read
};
std::vector<UserPicture> list_user_pictures(std::ostream& err);
bool read_user_picture(UserPicture& p);
std::vector<UserPicture> load_user_pictures(std::ostream& err);

}  // namespace zorb
