/*
 * Keeps the user's own cat pictures in one folder: a text file of names with a line per slot, and
 * a picture file for each line. The commands add, list and remove go through run_cat_command,
 * while the running program fetches pictures through list_user_pictures and read_user_picture. A
 * change opens and checks the folder, takes its lock, reads the names file, writes any new
 * picture, and then replaces the names file. That last replacement is what makes the change count;
 * picture files it does not name are cleared afterwards. Folder and files are checked again at
 * each reading, and failures come back as a text in `why` that the caller prints.
 */
#include "cat_store.h"

#include <fcntl.h>
#include <iconv.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "import_loader.h"
#include "output_file.h"
#include "picture_check.h"
#include "printable.h"

namespace zorb {

namespace {

constexpr const char* kNamesFile = "names";
constexpr const char* kLockFile = ".lock";
// Upper bounds for read_small_file_at, 1,048,576 bytes each; a larger file is refused whole
// instead of being cut short.
constexpr size_t kMaxNamesFile = 1 << 20;
constexpr size_t kMaxPictureFile = 1 << 20;

// Indexed by slot number, so the order must not change: a stored cat without a name of its own
// shows the entry of its slot. The first two entries are the program's own cats, whose names
// add_cat refuses for any user picture.
const char* const kCatalogue[kLastUserSlot + 1] = {
    "Sushi",   "Fluffy",   "Silver",  "Spike",    "Say Yes", "Happy",       "Comfy",
    "Junior",  "Tommy",    "Lucy",    "Blizzard", "Spencer", "Milky",       "Sam",
    "Cloudy",  "Princess", "Lazy",    "Midnight", "Friends", "Socks",       "Flower",
    "Lil Bit", "Caterpillar", "Edwin", "My Cat",  "Oscar"};

// Good for 0 to 99 only: 7 gives "07". Both the picture file names and the names file rely on this
// fixed width.
std::string two_digits(int slot) {
  return std::string(1, char('0' + slot / 10)) + char('0' + slot % 10);
}

// The two names a slot's picture file may have.
std::string picture_name(int slot, bool second) {
  // Slot 7 gives bmp07.dib or bmp07-1.dib. Having two names lets add_cat write a replacement
  // beside the picture still in use.
  return "bmp" + two_digits(slot) + (second ? "-1" : "") + ".dib";
}
bool is_picture_name(const std::string& name, int slot) {
  return name == picture_name(slot, false) || name == picture_name(slot, true);
}

// Compares byte by byte, ignoring case. The casts are needed because tolower is undefined for
// negative char values, which bytes from 0x80 up would become where char is signed.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The source path in one field of a line: backslash, tab and line end escaped.
std::string escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '\\') o += "\\\\";
    else if (c == '\t') o += "\\t";
    else if (c == '\n') o += "\\n";
    else o += c;
  }
  return o;
}
// Reverses escape. A backslash before any character other than t or n yields that character, which
// covers the doubled backslash; a lone backslash at the very end is kept as it is.
std::string unescape(const std::string& s) {
  std::string o;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      o += n == 't' ? '\t' : n == 'n' ? '\n' : n;
    } else {
      o += s[i];
    }
  }
  return o;
}

// What a stored file is when it cannot be read: the reason, in words.
std::string unreadable_reason(int err) {
  // EISDIR, EINVAL and EFBIG are also set by read_small_file_at itself, for files that open well
  // but are of the wrong kind or size.
  switch (err) {
    case ENOENT: return "is missing";
    case ELOOP: return "is a symbolic link, which the store never follows";
    case EISDIR: return "is a directory";
    case EINVAL: return "is not a regular file";
    case EFBIG: return "is larger than the store makes its files";
    default: return std::string("cannot be read (") + std::strerror(err) + ")";
  }
}

// Reads `name` in the folder `dir_fd`: never through a link, never from a
// FIFO or a device (which could hang the run), never more than `limit`.
bool read_small_file_at(int dir_fd, const std::string& name, size_t limit, std::string& out, int& err) {
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    err = errno;
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > limit) {
    err = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? EFBIG : EINVAL;
    ::close(fd);
    return false;
  }
  // The size found at opening is what gets read. Should the file shrink meanwhile, read returns 0
  // early and the result is EIO, not a buffer with a blank tail.
  out.resize(size_t(st.st_size));
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      ::close(fd);
      return false;
    }
    got += size_t(n);
  }
  ::close(fd);
  return true;
}

// The folder, opened (not through a link) and checked as a place of the
// user's own: a directory this user owns that no one else may write in.
// -1 with the reason; with `missing` set when it does not exist.
int open_store_dir(const std::string& dir, std::string& why, bool* missing = nullptr) {
  const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (d < 0) {
    // Saved at once, since the lstat below may overwrite errno.
    const int e = errno;
    if (missing) *missing = e == ENOENT;
    struct stat lst;
    // The lstat is there because opening a link with both O_DIRECTORY and O_NOFOLLOW can fail with
    // ENOTDIR, which would otherwise be reported as "not a directory".
    why = printable(dir, kPathShown) + ": " +
          (e == ELOOP || (lstat(dir.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode))
               ? std::string("a symbolic link, which the store does not follow")
           : e == ENOTDIR ? std::string("not a directory")
                          : std::string("cannot be opened (") + std::strerror(e) + ")");
    return -1;
  }
  struct stat st;
  // The checks use the open descriptor, not the path, so they hold for the very folder that later
  // calls work in, even if the path is renamed meanwhile.
  if (fstat(d, &st) != 0) {
    why = printable(dir, kPathShown) + ": cannot be opened (" + std::strerror(errno) + ")";
    ::close(d);
    return -1;
  }
  if (st.st_uid != geteuid()) {
    why = printable(dir, kPathShown) + ": not used: a folder of another user (uid " +
          std::to_string(st.st_uid) + ")";
    ::close(d);
    return -1;
  }
  // Mode 0755 passes; 0775 is refused for its group write bit, and the message shows it as four
  // octal digits.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    why = printable(dir, kPathShown) + ": not used: others may write in it (mode " + mode +
          "); chmod go-w it to use it";
    ::close(d);
    return -1;
  }
  return d;
}

// The names file of the folder `dir_fd`: true with its entries (none when
// there is no names file), false with why when there is one that cannot
// be used, which no change may then touch.
bool read_names_at(int dir_fd, const std::string& dir, std::vector<StoredCat>& cats, std::string& why,
                   bool changing = false);

// Writes `bytes` as `name` in the folder `dir_fd`: aside under a hidden
// name of its own, flushed, then renamed into place, so that a link or
// anything else at `name` is replaced itself, never written through.
bool write_file_at(int dir_fd, const std::string& dir, const std::string& name, const std::string& bytes,
                   std::string& why) {
  const std::string path = dir + "/" + name;
  std::string temp;
  int fd = -1;
  // O_EXCL refuses a name that already exists, so a clash just draws another random number, up to
  // 100 times. Any other error ends the loop at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = "." + name + ".part-" + std::to_string(getpid()) + "-" + std::to_string(std::rand() % 1000000);
    fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    why = cannot_write(path, errno);
    return false;
  }
  int err = 0;
  // write may take only part of the bytes, so `done` advances by what was accepted. An interrupted
  // call is repeated and a result of 0 counts as EIO, which keeps the loop from spinning.
  for (size_t done = 0; done < bytes.size() && !err;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = n < 0 ? errno : EIO;
    else done += size_t(n);
  }
  // Flushed before the rename: otherwise a crash could leave the final name on a file whose
  // contents never reached the disk.
  if (!err && fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err && errno != EINTR) err = errno;
  if (!err && renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) err = errno;
  // On any failure up to here the file already at `name` is untouched, and only the temporary one
  // is removed.
  if (err) {
    unlinkat(dir_fd, temp.c_str(), 0);
    why = err == EISDIR ? printable(path, kPathShown) + ": cannot be written (a directory has its name)"
                        : cannot_write(path, err);
    return false;
  }
  // Makes the rename itself last through a crash. The result is not looked at, because the new
  // file is already in place.
  fsync(dir_fd);
  return true;
}

// Writes the format read_names_at parses, with tabs between the fields. Only the source is
// escaped: to_windows_charset refuses control characters in names, and the file names are built by
// picture_name.
std::string names_text(const std::vector<StoredCat>& cats) {
  std::string s = "# zorb's own cats: slot, name (empty: the catalogue's), file, source\n";
  for (const StoredCat& c : cats)
    s += two_digits(c.slot) + "\t" + c.name + "\t" + c.file + "\t" + escape(c.source) + "\n";
  return s;
}

// Makes the folder (and those above it) for the user alone.
bool make_dir(const std::string& dir, std::string& why) {
  // Makes each leading part in turn: "/a/b" gives "/a" at i = 2 and "/a/b" at i = 4. A part that
  // exists already is accepted with the mode it has.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    const std::string part = dir.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      why = printable(part, kPathShown) + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat st;
  // EEXIST is also what mkdir reports for an ordinary file of that name, so the end result is
  // checked once more.
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = printable(dir, kPathShown) + ": not a directory";
    return false;
  }
  return true;
}

// Holds the folder's lock file, so that changes come one at a time.
class FolderLock {
 public:
  // Waits until the lock is free. It must be held before the names file is read for a change, or
  // two runs could both start from the same list and the later one would drop the other's cat.
  // Call it once per object, as a second call would lose the first descriptor.
  bool take(int dir_fd, const std::string& dir, std::string& why) {
    fd_ = ::openat(dir_fd, kLockFile, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
      const int e = fd_ < 0 || fstat(fd_, &st) != 0 ? errno : 0;
      why = printable(dir, kPathShown) + ": cannot take the lock (" +
            (e == ELOOP ? std::string(".lock is a symbolic link")
             : e        ? std::string(std::strerror(e))
             : !S_ISREG(st.st_mode) ? std::string(".lock is not a regular file")
                                    : ".lock is another user's (uid " + std::to_string(st.st_uid) + ")") +
            ")";
      return false;
    }
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // The lock belongs to this open of the file, not to the process, so closing some other
    // descriptor of the lock file does not release it.
    while (fcntl(fd_, F_OFD_SETLKW, &fl) != 0) {
      if (errno == EINTR) continue;
      why = printable(dir, kPathShown) + ": cannot take the lock (" + std::strerror(errno) + ")";
      return false;
    }
    return true;
  }
  // Closing the descriptor gives up the lock. The lock file stays in the folder for the next run.
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

// A descriptor closed at the end of its scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Removes the picture files that the names file does not name: what an
// interrupted change left, or the file a change replaced. Called only
// once the names file that leaves them out is in place. A link is removed
// itself, a directory left alone.
void remove_strays(int dir_fd, const std::vector<StoredCat>& cats) {
  // Tries both possible names of each slot: with slot 7 stored as bmp07-1.dib, bmp07.dib goes.
  // Most names will not exist, so the result of unlinkat is ignored.
  for (int slot = kFirstUserSlot; slot <= kLastUserSlot; ++slot)
    for (bool second : {false, true}) {
      const std::string name = picture_name(slot, second);
      const bool named = std::any_of(cats.begin(), cats.end(), [&](const StoredCat& c) { return c.file == name; });
      if (!named) unlinkat(dir_fd, name.c_str(), 0);
    }
}

// False for an empty string, so a caller that goes on to std::stoi always has a digit to read.
// Callers limit the length themselves.
bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The name another picture than slot's shows that is `name` (in any case),
// or null.
const char* taken_name(const std::string& name, int slot, const std::vector<StoredCat>& cats) {
  for (int s = 0; s < 2; ++s)
    if (same_name(name, kCatalogue[s])) return kCatalogue[s];
  // The slot's own present picture is passed over, so a replacement may keep the name it had.
  for (const StoredCat& s : cats)
    if (s.slot != slot && same_name(name, s.shown_name())) return catalogue_pet_name(s.slot);
  return nullptr;
}

// "Tom" for ~/Pictures/Tom.jpg, when that is a pet name (the Windows
// character set, short enough, not digits alone...) no other picture
// shows; else empty, and the catalogue's name stands.
std::string name_from_file(const std::string& photo, int slot, const std::vector<StoredCat>& cats) {
  std::string stem = photo.substr(photo.rfind('/') == std::string::npos ? 0 : photo.rfind('/') + 1);
  // Only the last extension goes: Tom.v2.jpg gives "Tom.v2". A leading dot is not an extension, so
  // ".jpg" stays whole.
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.erase(dot);
  std::string why;
  if (!to_windows_charset(stem, why) || taken_name(stem, slot, cats)) return {};
  return stem;
}

// Columns as wide as a Windows-1252 name shows: its characters, not bytes.
size_t shown_width(const std::string& utf8) {
  // In UTF-8 each byte after a character's first has the form 10xxxxxx and is skipped: "Zoë" is 4
  // bytes and counts 3.
  return size_t(std::count_if(utf8.begin(), utf8.end(), [](char ch) { return (ch & 0xC0) != 0x80; }));
}

// Returns 0 when the picture is stored and 2 on any failure, after printing the reason. The name
// stays in UTF-8 here; to_windows_charset serves only as a check, and the conversion proper is
// done in list_user_pictures.
int add_cat(const CatCommand& c, std::ostream& out, std::ostream& err) {
  std::string why;
  std::string name;
  if (c.name) {
    if (!to_windows_charset(*c.name, why)) {
      err << "zorb: --name '" << printable(*c.name) << "': " << why << "\n";
      return 2;
    }
    name = *c.name;
  }
  const import::ImportModule* importer = load_import_module(why);
  if (!importer) {
    err << "zorb: " << why << "\n";
    return 2;
  }
  import::Picture pic;
  // The photograph is converted before the folder is made or locked, so an unusable one leaves
  // nothing behind and other runs do not wait for the conversion.
  if (!importer->import_picture(c.photo, pic, why)) {
    err << "zorb: " << printable(c.photo, kPathShown) << ": " << why << "\n";
    return 2;
  }
  const std::optional<std::string> dir = cats_dir(why);
  if (!dir) {
    err << "zorb: " << why << "\n";
    return 2;
  }
  FolderLock lock;
  if (!make_dir(*dir, why)) {
    err << "zorb: cannot make " << printable(*dir, kPathShown) << ", the folder for your cats ("
        << why << ")\n";
    return 2;
  }
  Fd d;
  std::vector<StoredCat> cats;
  // The order counts: the descriptor is needed for the lock, and the names are read only under the
  // lock. The first step to fail skips the rest and has set `why`.
  if ((d.fd = open_store_dir(*dir, why)) < 0 || !lock.take(d.fd, *dir, why) ||
      !read_names_at(d.fd, *dir, cats, why, true)) {
    err << "zorb: " << why << "\n";
    return 2;
  }
  auto taken = [&](int slot) {
    return std::any_of(cats.begin(), cats.end(), [&](const StoredCat& s) { return s.slot == slot; });
  };
  int slot = 0;
  // A slot asked for is taken even when it holds a picture, which is then replaced. Otherwise the
  // slot of My Cat comes first, then the lowest free one; 0 stands for none found.
  if (c.slot) {
    slot = *c.slot;
  } else if (!taken(kMyCatSlot)) {
    slot = kMyCatSlot;
  } else {
    for (int s = kFirstUserSlot; s <= kLastUserSlot && !slot; ++s)
      if (!taken(s)) slot = s;
  }
  if (!slot) {
    err << "zorb: " << printable(c.photo, kPathShown) << ": no free slot (slots " << kFirstUserSlot
        << " to " << kLastUserSlot << " all hold pictures; free one with --remove-cat)\n";
    return 2;
  }
  // Without --name, the photograph's file name where it makes a name no
  // other picture shows, else the slot's in the catalogue.
  if (!c.name) name = name_from_file(c.photo, slot, cats);
  // A name that another picture shows already would make --cats ambiguous.
  if (c.name) {
    for (int s = 0; s < 2; ++s)
      if (same_name(name, kCatalogue[s])) {
        err << "zorb: --name '" << printable(name) << "': the program's own " << kCatalogue[s]
            << " has that name\n";
        return 2;
      }
    for (const StoredCat& s : cats)
      if (s.slot != slot && same_name(name, s.shown_name())) {
        err << "zorb: --name '" << printable(name) << "': the picture in slot " << s.slot
            << " has that name\n";
        return 2;
      }
  } else {
    // Nor may the catalogue's name of the slot, when a picture of another
    // slot was given it.
    for (const StoredCat& s : cats)
      if (s.slot != slot && same_name(kCatalogue[slot], s.shown_name())) {
        err << "zorb: " << printable(c.photo, kPathShown) << ": the picture in slot " << s.slot
            << " has slot " << slot << "'s name " << kCatalogue[slot] << " (give this one --name NAME)\n";
        return 2;
      }
  }
  // The full path is recorded so that --list-cats shows a source that does not depend on the
  // directory the command was run in. If realpath fails, the path stays as given. Its result is
  // allocated and must be freed.
  std::string source = c.photo;
  if (char* real = realpath(c.photo.c_str(), nullptr)) {
    source = real;
    std::free(real);
  }
  const bool replaced = taken(slot);
  // The slot's other file name when it holds a picture: the old one stays
  // until the names file no longer names it.
  bool second = false;
  // With slot 7 in bmp07.dib, `second` turns true and the new picture goes to bmp07-1.dib; the
  // next replacement goes back to bmp07.dib. An empty slot starts with the plain name.
  for (const StoredCat& s : cats)
    if (s.slot == slot) second = s.file == picture_name(slot, false);
  std::erase_if(cats, [&](const StoredCat& s) { return s.slot == slot; });
  // The fields of StoredCat run slot, name, source, file, while a line of the names file has the
  // file before the source.
  cats.push_back({slot, name, source, picture_name(slot, second)});
  std::sort(cats.begin(), cats.end(), [](const StoredCat& a, const StoredCat& b) { return a.slot < b.slot; });
  const std::string dib(pic.dib.begin(), pic.dib.end());
  const std::string file = picture_name(slot, second);
  // The picture goes first, so that the names file never names one that is not yet written. If
  // this fails, the names file and the slot's old picture are as they were.
  if (!write_file_at(d.fd, *dir, file, dib, why)) {
    err << "zorb: " << why << "\n";
    return 2;
  }
  if (!write_file_at(d.fd, *dir, kNamesFile, names_text(cats), why)) {
    // The names file names it not: it is no slot's yet.
    unlinkat(d.fd, file.c_str(), 0);
    err << "zorb: " << why << "\n";
    return 2;
  }
  // Only now may the replaced picture go: until the new names file was in place, the old one still
  // pointed to it.
  remove_strays(d.fd, cats);
  out << (replaced ? "replaced slot " : "added slot ") << slot << " ("
      << (name.empty() ? kCatalogue[slot] : name) << "): " << pic.width << " x " << pic.height
      << " from " << printable(c.photo, kPathShown) << "\n";
  return 0;
}

// Takes no lock: the names file is replaced by a rename, so a reader finds either the old list or
// the new one, whole. A folder that does not exist counts as an empty list, not as an error.
int list_cats(std::ostream& out, std::ostream& err) {
  std::string why;
  const std::optional<std::string> dir = cats_dir(why);
  if (!dir) {
    err << "zorb: " << why << "\n";
    return 2;
  }
  std::vector<StoredCat> cats;
  bool missing = false;
  Fd d;
  d.fd = open_store_dir(*dir, why, &missing);
  if (d.fd < 0 && !missing) {
    err << "zorb: " << why << "\n";
    return 2;
  }
  if (d.fd >= 0 && !read_names_at(d.fd, *dir, cats, why)) {
    err << "zorb: " << why << "\n";
    return 2;
  }
  if (cats.empty()) {
    out << "no pictures of your own in " << printable(*dir, kPathShown)
        << " (add one with zorb --add-cat PHOTO)\n";
    return 0;
  }
  // Each column as wide as its widest entry, so that they line up.
  std::vector<std::string> sizes;
  size_t name_w = 0, size_w = 0;
  for (const StoredCat& c : cats) {
    std::string bytes;
    int e = 0;
    std::string size;
    // A picture that cannot be used still gets its row, with the reason where the size would
    // stand, so the user can see which slot to mend or remove.
    if (!read_small_file_at(d.fd, c.file, kMaxPictureFile, bytes, e)) {
      size = "(unusable: " + unreadable_reason(e) + ")";
    } else if (!import::check_picture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), why)) {
      size = "(damaged: " + why + ")";
    } else {
      // Width and height are read from the raw bytes only after check_picture has accepted them.
      const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
      size = std::to_string(import::picture_width(d)) + " x " + std::to_string(import::picture_height(d));
    }
    sizes.push_back(size);
    name_w = std::max(name_w, shown_width(c.shown_name()));
    size_w = std::max(size_w, size.size());
  }
  for (size_t i = 0; i < cats.size(); ++i) {
    const StoredCat& c = cats[i];
    out << (c.slot < 10 ? " " : "") << c.slot << "  " << c.shown_name()
        << std::string(name_w - shown_width(c.shown_name()), ' ') << "  " << sizes[i]
        << std::string(size_w - sizes[i].size(), ' ') << "  " << printable(c.source, kPathShown)
        << "\n";
  }
  return 0;
}

int remove_cat(const CatCommand& c, std::ostream& out, std::ostream& err) {
  std::string why;
  const std::optional<std::string> dir = cats_dir(why);
  if (!dir) {
    err << "zorb: " << why << "\n";
    return 2;
  }
  FolderLock lock;
  bool missing = false;
  Fd d;
  std::vector<StoredCat> cats;
  d.fd = open_store_dir(*dir, why, &missing);
  // A folder that does not exist is let through with no descriptor and an empty list, so the
  // search below fails and the user reads that there is no such picture. Nothing is created for a
  // removal.
  if ((d.fd < 0 && !missing) || (d.fd >= 0 && (!lock.take(d.fd, *dir, why) || !read_names_at(d.fd, *dir, cats, why, true)))) {
    err << "zorb: " << why << "\n";
    return 2;
  }
  auto it = std::find_if(cats.begin(), cats.end(), [&](const StoredCat& s) {
    // Digits alone mean a slot, which is unambiguous because to_windows_charset refuses such
    // names. "7" and "07" both find slot 7; three digits or more match nothing and never reach
    // std::stoi, which throws on numbers too large.
    return all_digits(c.which) ? c.which.size() <= 2 && s.slot == std::stoi(c.which)
                               : same_name(c.which, s.shown_name());
  });
  if (it == cats.end()) {
    err << "zorb: --remove-cat '" << printable(c.which) << "': "
        << (all_digits(c.which) ? "no picture of your own in that slot" : "no picture of your own has that name")
        << " (see zorb --list-cats)\n";
    return 2;
  }
  // Copied before the erase, which ends the iterator's validity; the closing message still needs
  // the slot and name.
  const StoredCat gone = *it;
  cats.erase(it);
  // If this fails, the old names file stands and the picture's file has not been touched, so the
  // cat is still there.
  if (!write_file_at(d.fd, *dir, kNamesFile, names_text(cats), why)) {
    err << "zorb: " << why << "\n";
    return 2;
  }
  // Named no more, the picture's file goes too.
  remove_strays(d.fd, cats);
  out << "removed slot " << gone.slot << " (" << gone.shown_name() << ")\n";
  return 0;
}

}  // namespace

// An empty string, never null, for a slot outside the catalogue.
const char* catalogue_pet_name(int slot) {
  return slot >= 0 && slot <= kLastUserSlot ? kCatalogue[slot] : "";
}

// Finds the path without making the folder. An absolute XDG_DATA_HOME wins and need not exist yet;
// a relative one is ignored. HOME comes next, then the password database, and that directory must
// exist. HOME=/home/tom/ gives /home/tom/.local/share/zorb/cats.
std::optional<std::string> cats_dir(std::string& error) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/zorb/cats";
  const char* h = std::getenv("HOME");
  std::string home;
  if (h && h[0] == '/') {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    home = pw->pw_dir;
  }
  struct stat st;
  if (home.empty() || stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "no place for your cats: set XDG_DATA_HOME or HOME to a directory of yours";
    return std::nullopt;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home + "/.local/share/zorb/cats";
}

namespace {

bool read_names_at(int dir_fd, const std::string& dir, std::vector<StoredCat>& cats, std::string& why,
                   bool changing) {
  cats.clear();
  std::string text;
  int err = 0;
  if (!read_small_file_at(dir_fd, kNamesFile, kMaxNamesFile, text, err)) {
    // No names file yet is the normal state of a new folder, and the list is simply empty.
    if (err == ENOENT) return true;
    why = printable(dir + "/" + kNamesFile, kPathShown) + ": " + unreadable_reason(err);
    if (changing) why += "; nothing is changed until it is mended or removed";
    return false;
  }
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Lines that do not parse are passed over without a message. The next change writes the file
    // anew from the entries kept, so skipped lines and comments do not outlive it.
    if (line.empty() || line[0] == '#') continue;
    // In "07", "Tom", "bmp07.dib" and a source, joined by tabs, the tabs are at 2, 6 and 16. Once
    // one is not found, npos carries through to t3, so a single test covers a line with too few
    // fields.
    const size_t t1 = line.find('\t');
    const size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    const size_t t3 = t2 == std::string::npos ? t2 : line.find('\t', t2 + 1);
    if (t3 == std::string::npos) continue;
    const std::string num = line.substr(0, t1);
    // At most two digits, which also keeps std::stoi within range.
    if (!all_digits(num) || num.size() > 2) continue;
    const int slot = std::stoi(num);
    if (slot < kFirstUserSlot || slot > kLastUserSlot) continue;
    StoredCat c{slot, line.substr(t1 + 1, t2 - t1 - 1), unescape(line.substr(t3 + 1)),
                line.substr(t2 + 1, t3 - t2 - 1)};
    // Only a name of the slot's own: the names file leads nowhere else.
    if (!is_picture_name(c.file, slot)) continue;
    std::string bad;
    // A name that would not pass today is dropped, not the cat: the slot falls back to its
    // catalogue name.
    if (!c.name.empty() && !to_windows_charset(c.name, bad)) c.name.clear();
    // When two lines give the same slot the later one wins, so the list holds at most one entry
    // per slot.
    std::erase_if(cats, [&](const StoredCat& s) { return s.slot == slot; });
    cats.push_back(std::move(c));
  }
  std::sort(cats.begin(), cats.end(), [](const StoredCat& a, const StoredCat& b) { return a.slot < b.slot; });
  return true;
}

}  // namespace

// Reports nothing: a folder or names file that cannot be used gives an empty list, just as one
// without cats does.
std::vector<StoredCat> read_cat_list(const std::string& dir) {
  std::vector<StoredCat> cats;
  std::string why;
  Fd d;
  d.fd = open_store_dir(dir, why);
  if (d.fd >= 0) read_names_at(d.fd, dir, cats, why);
  return cats;
}

// Decides what may be a pet name and returns it in Windows-1252. On refusal `why` completes a
// message; on success it is left alone. Typed names, names from photographs and names read back
// from the folder all pass through here, so one rule holds for them all.
std::optional<std::string> to_windows_charset(const std::string& utf8, std::string& why) {
  if (utf8.empty()) {
    why = "a name cannot be empty";
    return std::nullopt;
  }
  iconv_t cd = iconv_open("WINDOWS-1252", "UTF-8");
  if (cd == iconv_t(-1)) {
    why = "the Windows character set is not available";
    return std::nullopt;
  }
  // Windows-1252 takes one byte per character, so the output cannot outgrow this buffer.
  std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == size_t(-1) || il != 0) {
    why = "it has a character the Windows character set does not have (or is not UTF-8)";
    return std::nullopt;
  }
  // `ol` is the room left over: "Zoë" comes in as 4 bytes with a buffer of 12, leaves 9 and so
  // becomes 3 bytes. From here on, bytes and characters are the same count.
  out.resize(out.size() - ol);
  if (out.size() > kMaxPetName) {
    why = "at most " + std::to_string(kMaxPetName) + " characters fit";
    return std::nullopt;
  }
  // The loop variable is unsigned because bytes from 0x80 up could otherwise be negative and fail
  // the test against 0x20.
  for (unsigned char ch : out)
    if (ch < 0x20 || ch == 0x7F || ch == 0x81 || ch == 0x8D || ch == 0x8F || ch == 0x90 || ch == 0x9D) {
      why = "it has a control character";
      return std::nullopt;
    }
  if (out.find(',') != std::string::npos) {
    why = "a comma separates the names of --cats; it cannot be part of one";
    return std::nullopt;
  }
  if (out.front() == ' ' || out.back() == ' ') {
    why = "it cannot begin or end with a space";
    return std::nullopt;
  }
  // remove_cat takes digits alone for a slot, so a cat with such a name could not be removed by
  // name.
  if (all_digits(out)) {
    why = "a name of digits alone would read as a slot number";
    return std::nullopt;
  }
  return out;
}

// The result is the command's status: 0 for success, 2 for failure. With no command given it does
// nothing and returns 0.
int run_cat_command(const CatCommand& c, std::ostream& out, std::ostream& err) {
  switch (c.kind) {
    case CatCommand::Kind::Add: return add_cat(c, out, err);
    case CatCommand::Kind::List: return list_cats(out, err);
    case CatCommand::Kind::Remove: return remove_cat(c, out, err);
    case CatCommand::Kind::None: break;
  }
  return 0;
}

// Reads the names only and leaves the picture bytes to read_user_picture. A folder that does not
// exist, or no place for one, passes in silence, since a user without own cats is nothing to
// report; other failures print a line and give an empty list.
std::vector<UserPicture> list_user_pictures(std::ostream& err) {
  std::vector<UserPicture> pics;
  std::string why;
  const std::optional<std::string> dir = cats_dir(why);
  if (!dir) return pics;
  bool missing = false;
  Fd d;
  d.fd = open_store_dir(*dir, why, &missing);
  std::vector<StoredCat> cats;
  if (d.fd < 0 || !read_names_at(d.fd, *dir, cats, why)) {
    if (!missing) err << "zorb: your own cats are not shown: " << why << "\n";
    return pics;
  }
  for (const StoredCat& c : cats) {
    UserPicture p;
    p.slot = c.slot;
    // Here the name changes from UTF-8 to Windows-1252. An empty one stays empty.
    if (!c.name.empty()) p.name = to_windows_charset(c.name, why).value_or("");
    p.file = *dir + "/" + c.file;
    // Only a pointer is kept, so the stream must live as long as the entry may still be read.
    p.err = &err;
    pics.push_back(std::move(p));
  }
  return pics;
}

// Expects an entry from list_user_pictures, with `err` set and a full path in `file`. On failure
// it prints why the picture is skipped and leaves `dib` as it was.
bool read_user_picture(UserPicture& p) {
  std::string bytes;
  std::string why;
  int e = 0;
  // Read as the list was: through the folder, checked again, never a link.
  const size_t slash = p.file.rfind('/');
  Fd d;
  // The path is split again at its last slash, and the folder goes through the same checks as
  // before, as it may have changed since the list was made.
  d.fd = open_store_dir(p.file.substr(0, slash), why);
  if (d.fd < 0) {
    *p.err << "zorb: skipping " << printable(p.file, kPathShown) << ": " << why << "\n";
    return false;
  }
  if (!read_small_file_at(d.fd, p.file.substr(slash + 1), kMaxPictureFile, bytes, e)) {
    *p.err << "zorb: skipping " << printable(p.file, kPathShown) << ": " << unreadable_reason(e) << "\n";
    return false;
  }
  if (!import::check_picture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), why)) {
    *p.err << "zorb: skipping " << printable(p.file, kPathShown) << ": " << why << "\n";
    return false;
  }
  p.dib.assign(bytes.begin(), bytes.end());
  return true;
}

// Reads all pictures at once and leaves out those that fail, each of which has already printed its
// own line. The order by slot is kept.
std::vector<UserPicture> load_user_pictures(std::ostream& err) {
  std::vector<UserPicture> pics;
  for (UserPicture& p : list_user_pictures(err))
    if (read_user_picture(p)) pics.push_back(std::move(p));
  return pics;
}

}  // namespace zorb
