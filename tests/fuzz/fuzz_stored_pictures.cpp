// Feeds arbitrary bytes to the own cats' folder, as its names file and its
// picture files, and takes them the way a saver's start does: the names
// read, each picture read and checked, the pictures that pass made into
// the program's resources, and each one painted by the program's own
// painting, still and expanding. Nothing may fault or leak, and whatever
// is offered to the program passed the checks.
//
// The input: the names file, then (after a NUL byte) the bytes of
// bmp24.dib, then (after "\0\xFF\0") those of bmp02.dib and bmp02-1.dib;
// the other picture files are missing.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "cat_store.h"
#include "fake_host.h"
#include "picture_check.h"
#include "ssmulti.h"
#include "user_pictures.h"
#include "zorb/handles.h"
#include "zorb/host.h"
#include "zorb/kernel.h"
#include "zorb/module.h"
#include "zorb/module_image.h"
#include "zorb/platform.h"

namespace {

std::string g_cats;

void fail(const char* what) {
  std::fprintf(stderr, "fuzz_stored_pictures: %s\n", what);
  abort();
}

void put(const std::string& name, std::string_view bytes) {
  const std::string path = g_cats + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fail("cannot write an input file");
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) fail("short write");
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static zorb_test::FakeHost host(400, 300, "fuzz");
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  static std::string dir = std::string(base) + "/zorb-fuzz-XXXXXX";
  if (!mkdtemp(dir.data())) fail("mkdtemp");
  const std::string zorb = dir + "/zorb";
  g_cats = zorb + "/cats";
  if (mkdir(zorb.c_str(), 0700) != 0 || mkdir(g_cats.c_str(), 0700) != 0) fail("mkdir");
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  atexit([] {
    for (int slot = zorb::kFirstUserSlot; slot <= zorb::kLastUserSlot; ++slot)
      for (const char* tail : {".dib", "-1.dib"}) {
        char name[32];
        std::snprintf(name, sizeof name, "/bmp%02d%s", slot, tail);
        unlink((g_cats + name).c_str());
      }
    unlink((g_cats + "/names").c_str());
    rmdir(g_cats.c_str());
    rmdir((dir + "/zorb").c_str());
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
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t nul = in.find('\0');
  const std::string_view names = in.substr(0, nul);
  std::string_view first, other;
  if (nul != std::string_view::npos) {
    const std::string_view rest = in.substr(nul + 1);
    const size_t cut = rest.find(std::string_view("\0\xFF\0", 3));
    first = rest.substr(0, cut);
    if (cut != std::string_view::npos) other = rest.substr(cut + 3);
  }
  put("names", names);
  put("bmp24.dib", first);
  for (int slot = zorb::kFirstUserSlot; slot <= zorb::kLastUserSlot; ++slot)
    for (const char* tail : {".dib", "-1.dib"}) {
      if (slot == 24 && tail[0] == '.') continue;
      char name[32];
      std::snprintf(name, sizeof name, "bmp%02d%s", slot, tail);
      if (slot == 2) put(name, other);
      else unlink((g_cats + "/" + name).c_str());
    }

  const int palettes = zorb::handles().count(zorb::ObjKind::Palette);
  const int dcs = zorb::handles().count(zorb::ObjKind::DC);
  std::ostringstream err;
  std::vector<zorb::UserPicture> pics = zorb::load_user_pictures(err);
  for (const zorb::UserPicture& p : pics) {
    std::string why;
    if (p.slot < zorb::kFirstUserSlot || p.slot > zorb::kLastUserSlot) fail("a slot out of range");
    if (!zorb::import::check_picture(p.dib.data(), p.dib.size(), why)) fail("a picture that fails the checks");
    if (p.name.size() > zorb::kMaxPetName) fail("a name too long");
  }
  const std::vector<zorb::UserPicture> offered = pics;

  zorb::UserPictureImage image;
  HINSTANCE inst = zorb::load_module(image.make(zorb::program_module_image(), std::move(pics)));
  HDC hdc = GetDC(0);
  for (const zorb::UserPicture& p : offered) {
    char name[8];
    std::snprintf(name, sizeof name, "Bmp%02d", p.slot);
    short colours = 0;
    HPALETTE pal = GetPalette(inst, name, &colours);
    if (!pal) fail("a picture offered has no palette");
    HPALETTE old = paintbmp(inst, 10, 10, colours, name, pal, hdc);
    if (old) SelectPalette(hdc, old, FALSE);
    for (short ratio : {short(1), short(37), short(100)}) {
      old = paintexpbmp(inst, 200, 150, ratio, colours, name, pal, hdc);
      if (old) SelectPalette(hdc, old, FALSE);
    }
    DeleteObject(pal);
  }
  ReleaseDC(0, hdc);
  zorb::unload_module(inst);

  if (zorb::open_file_count() != 0) fail("a file was left open");
  if (zorb::handles().count(zorb::ObjKind::Global) != 0) fail("a memory block was left");
  if (zorb::handles().count(zorb::ObjKind::ResourceData) != 0) fail("a resource was left loaded");
  if (zorb::handles().count(zorb::ObjKind::Palette) != palettes) fail("a palette was left");
  if (zorb::handles().count(zorb::ObjKind::DC) != dcs) fail("a DC was left");
  if (zorb::handles().count(zorb::ObjKind::Instance) != 0) fail("a module was left loaded");
  return 0;
}
