// Feeds arbitrary bytes to the settings reader as vozorb.ini, through the real
// file layer, and checks the record: either exactly the file's values (as an
// independent reading of the rules gives them) or exactly the defaults.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ssmulti.h"
#include "zorb/faults.h"
#include "zorb/kernel.h"
#include "fake_host.h"
#include "zorb/host.h"
#include "zorb/handles.h"
#include "zorb/platform.h"

namespace {

// The reader's rules, written afresh over a string_view.
struct Expected {
  // Stays false on every early return of expected_of, which means the defaults are expected; the
  // other fields are compared only when it is true.
  bool used = false;
  int speed = 0, speedexp = 0, option = 0, count = 0;
  std::vector<int> maps;
};

constexpr size_t kLargestFile = 32767;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The '\0' also covers the end of the text, because the at() helper in expected_of returns it for
// any index past the end.
bool ends_list(char c) { return c == '\0' || c == '\n' || c == '\r' || c == ' ' || c == '['; }

// Only the first "[" or first character of the key from `from` is tried.
std::optional<size_t> key_end(std::string_view text, size_t from, std::string_view key) {
  const char stops[] = {'[', key[0], '\0'};
  // There is no second try further on. Looking for "Speed Flashing=" in "Sound=1 Speed Flashing=5"
  // stops at the S of "Sound" and fails. A "[" met first also fails, which keeps a search for an
  // ordinary key inside its section.
  size_t at = text.find_first_of(stops, from);
  if (at == std::string_view::npos || text[at] != key[0]) return std::nullopt;
  if (text.compare(at, key.size(), key) != 0) return std::nullopt;
  return at + key.size();
}

Expected expected_of(const uint8_t* data, size_t size) {
  Expected e;
  if (size > kLargestFile) return e;
  std::string_view whole(reinterpret_cast<const char*>(data), size);
  // A zero byte ends the text, so whatever follows it in the input has no effect.
  std::string_view text = whole.substr(0, whole.find('\0'));
  auto at = [&](size_t i) { return i < text.size() ? text[i] : '\0'; };

  auto section = key_end(text, 0, "[Screen Saver.Zorb]");
  // The version mark only has to be found; the search for the speed starts again from the
  // section's end, not from the mark. The later keys each start where the one before ended, so
  // their order is fixed.
  if (!section || !key_end(text, *section, "A.04")) return e;
  auto speed = key_end(text, *section, "Speed Flashing=");
  if (!speed) return e;
  auto speedexp = key_end(text, *speed, "Speed Expanding=");
  if (!speedexp) return e;
  auto option = key_end(text, *speedexp, "Option=");
  if (!option) return e;
  auto count = key_end(text, *option, "Number of cats=");
  if (!count) return e;
  auto list = key_end(text, *count, "Cats=");
  if (!list) return e;

  auto run = [&](size_t p) -> int {
    size_t end = p;
    while (is_digit(at(end))) ++end;
    std::string_view digits = text.substr(p, end - p);
    size_t first = digits.find_first_not_of('0');
    // No digits, or only zeros, give 0. Leading zeros do not count, so "007" is 7, while "123"
    // becomes 100. Both 0 and 100 fall outside the 1 to 50 checked below, and stoi gets two digits
    // at most.
    if (first == std::string_view::npos) return 0;
    digits.remove_prefix(first);
    if (digits.size() > 2) return 100;
    return std::stoi(std::string(digits));
  };
  auto one_or_two = [&](size_t p) -> int {
    // -1 marks a missing number and fails both range checks. A third digit is not looked at: "123"
    // reads as 12.
    if (!is_digit(at(p))) return -1;
    return is_digit(at(p + 1)) ? (at(p) - '0') * 10 + (at(p + 1) - '0') : at(p) - '0';
  };

  e.speed = run(*speed);
  e.speedexp = run(*speedexp);
  e.option = one_or_two(*option);
  e.count = one_or_two(*count);
  if (e.speed < 1 || e.speed > 50 || e.speedexp < 1 || e.speedexp > 50) return e;
  if (e.option < 1 || e.option > 3 || e.count < 0 || e.count > 2) return e;

  size_t p = *list;
  for (;;) {
    if (ends_list(at(p))) break;
    if (!is_digit(at(p))) return e;
    int v = at(p) - '0';
    // A one-digit entry must be followed by a character that ends_list accepts; the character
    // after a two-digit entry is not checked. So "12,3" gives 12 and 3, but "1,2" is unusable.
    if (!ends_list(at(p + 1))) {
      if (!is_digit(at(p + 1))) return e;
      v = v * 10 + (at(p + 1) - '0');
    }
    if (v > 98) return e;
    e.maps.push_back(v);
    if (int(e.maps.size()) > e.count) return e;
    // The step follows the value, not the digits read. "12 3" moves on by 3 to the "3", but "07 1"
    // moves by 2, lands on the space and ends the list after 7.
    size_t step = v > 9 ? 3 : 2;
    if (p + step - 1 >= text.size()) break;
    p += step;
  }
  // A list shorter than the count is unusable too. Count 0 with an empty list is a usable file.
  e.used = int(e.maps.size()) == e.count;
  return e;
}

std::string g_file;
settings g_rec;

void fail(const char* what) {
  std::fprintf(stderr, "fuzz_ini_reader: %s\n", what);
  // The abort is what makes the fuzzer report the current input as a failure.
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static zorb_test::FakeHost host(64, 48, "fuzz");
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  static std::string dir = std::string(base) + "/zorb-fuzz-XXXXXX";
  if (!mkdtemp(dir.data())) fail("mkdtemp");
  g_file = dir + "/VOZORB.INI";
  // Registered after dir is built, so the handler runs before dir is destroyed at exit. The file
  // goes first because rmdir needs an empty directory.
  atexit([] {
    unlink(g_file.c_str());
    rmdir(dir.c_str());
  });
  zorb::PlatformConfig cfg;
  cfg.host = &host;
  cfg.windows_dir_name = "C:\\WINDOWS";
  cfg.windows_dir_host = dir;
  zorb::platform_start(cfg);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(g_file.c_str(), "wb");
  if (!f) fail("cannot write the input file");
  if (size && std::fwrite(data, 1, size, f) != size) fail("short write of the input file");
  std::fclose(f);

  std::memset(&g_rec, 0, sizeof g_rec);
  // 777 and -5 are marks the checks can recognise: list entries lie in 0 to 98, so a slot still
  // holding -5 was not written.
  g_rec.nnumberdisplayed = 777;
  for (short& m : g_rec.nactivemaps) m = -5;
  GetIniSettings(0, &g_rec);
  const Expected e = expected_of(data, size);

  if (e.used) {
    if (g_rec.nspeed != e.speed) fail("nspeed is not the file's");
    if (g_rec.nspeedexp != e.speedexp) fail("nspeedexp is not the file's");
    if (g_rec.nssopt != e.option) fail("nssopt is not the file's");
    if (g_rec.nnumactivebmps != e.count) fail("nnumactivebmps is not the file's");
    if (g_rec.nnumberdisplayed != 777) fail("nnumberdisplayed was touched");
    for (int i = 0; i < MAXBITMAPS; ++i) {
      int want = i < e.count ? e.maps[size_t(i)] : -5;
      if (g_rec.nactivemaps[i] != want) fail("nactivemaps is not the file's");
    }
  } else {
    // The defaults set nnumberdisplayed to 2, whereas a usable file must leave the 777 in place.
    if (g_rec.nspeed != 5 || g_rec.nspeedexp != 47 || g_rec.nssopt != 3 ||
        g_rec.nnumactivebmps != 2 || g_rec.nnumberdisplayed != 2)
      fail("an unusable file did not give the defaults");
    if (g_rec.nactivemaps[0] != 0 || g_rec.nactivemaps[1] != 1) fail("default pictures");
    // A list one entry too long has its third entry stored before the count
    // check fails; nothing beyond it is ever touched.
    if (g_rec.nactivemaps[2] != -5 && (g_rec.nactivemaps[2] < 0 || g_rec.nactivemaps[2] > 98))
      fail("a third entry out of range");
    for (int i = 3; i < MAXBITMAPS; ++i)
      if (g_rec.nactivemaps[i] != -5) fail("nactivemaps touched beyond the third entry");
  }
  // The catalogue must be filled in whichever way the file was judged; entry 26 has an empty name.
  if (std::strcmp(g_rec.Bitmaps[0].nname, "Bmp00") != 0 ||
      std::strcmp(g_rec.Bitmaps[25].pscutename, "Oscar") != 0 || g_rec.Bitmaps[26].nname[0])
    fail("catalogue");

  // Checked after each input, so a leak is pinned to the input that caused it.
  if (zorb::open_file_count() != 0) fail("a file was left open");
  if (zorb::handles().count(zorb::ObjKind::Global) != 0) fail("a memory block was left");
  return 0;
}
