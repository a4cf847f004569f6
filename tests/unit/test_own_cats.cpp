// The user's own cats: photographs of every kind made into pictures of the
// program's form (or refused with one line and nothing changed), the folder
// they are kept in, and the program showing them: the saver paints them as
// it paints its own, the setup window pages over them and keeps to two.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "cat_store.h"
#include "picture_check.h"
#include "saver_harness.h"

extern char** environ;

using namespace zorb_test;

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file of a folder with its bytes: what "nothing changed" compares.
std::map<std::string, std::string> contents(const std::string& dir) {
  std::map<std::string, std::string> m;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return m;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    m[e.path().string()] = e.is_regular_file() ? read_bytes(e.path().string()) : "<dir>";
  return m;
}

// XDG_DATA_HOME set to a folder of the test's own while it runs.
class OwnCats : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VIPS_INIT("zorb_tests"), 0);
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
  std::string photo(const std::string& name) const { return tmp_.path() + "/" + name; }

  TempDir tmp_;
  std::string data_ = tmp_.sub("data");
  std::string cats_ = data_ + "/zorb/cats";
  std::optional<ScopedEnv> data_home_;  // XDG_DATA_HOME while the test runs
};

// --- photographs made with libvips -----------------------------------------

using Img = std::unique_ptr<VipsImage, void (*)(gpointer)>;
Img own(VipsImage* i) { return Img(i, g_object_unref); }

// A w x h picture of one colour (bands from the colour's size; 0..255).
Img solid(int w, int h, std::vector<double> c, VipsBandFormat format = VIPS_FORMAT_UCHAR) {
  VipsImage *black = nullptr, *lin = nullptr, *out = nullptr;
  EXPECT_EQ(vips_black(&black, w, h, "bands", int(c.size()), NULL), 0);
  std::vector<double> one(c.size(), 1.0);
  EXPECT_EQ(vips_linear(black, &lin, one.data(), c.data(), int(c.size()), NULL), 0);
  EXPECT_EQ(vips_cast(lin, &out, format, NULL), 0);
  g_object_unref(black);
  g_object_unref(lin);
  return own(out);
}

// `top` over `bottom`.
Img stacked(Img top, Img bottom) {
  VipsImage* out = nullptr;
  EXPECT_EQ(vips_join(top.get(), bottom.get(), &out, VIPS_DIRECTION_VERTICAL, NULL), 0);
  return own(out);
}

const std::vector<double> kRed = {220, 20, 20}, kBlue = {20, 20, 220}, kGreen = {20, 200, 40};

bool save(VipsImage* i, const std::string& path) {
  const bool ok = vips_image_write_to_file(i, path.c_str(), NULL) == 0;
  if (!ok) ADD_FAILURE() << vips_error_buffer();
  return ok;
}

void put32be(std::string& s, uint32_t v) {
  for (int k = 3; k >= 0; --k) s.push_back(char(v >> (8 * k)));
}
void chunk(std::string& png, const char* type, const std::string& data) {
  put32be(png, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32be(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}
// A PNG whose header says w x h (grey, 8 bits) and whose data hold only a
// few rows: a file of a few kilobytes that would decode to gigabytes.
std::string bomb_png(uint32_t w, uint32_t h) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32be(ihdr, w);
  put32be(ihdr, h);
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);
  chunk(png, "IHDR", ihdr);
  std::string rows(size_t(w + 1) * 4, '\0');
  uLongf n = compressBound(uLong(rows.size()));
  std::string z(n, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()));
  z.resize(n);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

// --- reading a stored picture ----------------------------------------------

struct Rgb {
  int r, g, b;
};
struct Dib {
  std::string bytes;
  int w() const { return zorb::import::picture_width(data()); }
  int h() const { return zorb::import::picture_height(data()); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes.data()); }
  // The colour at (x, y), y counted from the top as it shows.
  Rgb at(int x, int y) const {
    const size_t stride = (size_t(w()) + 3) / 4 * 4;
    const uint8_t index = data()[40 + 1024 + size_t(h() - 1 - y) * stride + size_t(x)];
    const uint8_t* q = data() + 40 + 4 * index;
    return {q[2], q[1], q[0]};
  }
  // The mean colour of a row band from y0 to y1 (exclusive), all across.
  Rgb mean(int y0, int y1) const {
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < w(); ++x) {
        const Rgb c = at(x, y);
        r += c.r, g += c.g, b += c.b, ++n;
      }
    return {int(r / n), int(g / n), int(b / n)};
  }
};

bool near(Rgb a, Rgb b, int tol = 40) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}
Rgb rgb(const std::vector<double>& c) { return {int(c[0]), int(c[1]), int(c[2])}; }

// --- the table of photographs ------------------------------------------------

struct PhotoCase {
  const char* name;  // the file made, in the test's folder
  // Makes the file; false: the machine cannot make this kind of file.
  std::function<bool(const std::string& path)> make;
  // Taken: the upright aspect (width / height) and what the picture shows.
  double aspect = 0;
  std::function<void(const Dib&)> looks;
  // Refused: what the one line says.
  const char* refused = nullptr;
};

void PrintTo(const PhotoCase& c, std::ostream* os) { *os << c.name; }

const PhotoCase kPhotos[] = {
    {"exif6.jpg",
     [](const std::string& p) {
       // Upright: red over blue, 120 x 240. The camera stored it turned a
       // quarter to the left and wrote orientation 6 (turn right to show).
       Img up = stacked(solid(120, 120, kRed), solid(120, 120, kBlue));
       VipsImage* turned = nullptr;
       EXPECT_EQ(vips_rot(up.get(), &turned, VIPS_ANGLE_D270, NULL), 0);
       Img t = own(turned);
       vips_image_set_int(t.get(), "orientation", 6);
       return save(t.get(), p);
     },
     0.5,
     [](const Dib& d) {
       EXPECT_TRUE(near(d.mean(0, d.h() / 4), rgb(kRed))) << "red shows at the top";
       EXPECT_TRUE(near(d.mean(d.h() * 3 / 4, d.h()), rgb(kBlue))) << "blue at the bottom";
     }},
    {"alpha.png",
     [](const std::string& p) {
       // White, the left half transparent.
       Img white = solid(200, 100, {255, 255, 255});
       VipsImage *a = nullptr, *rgba = nullptr;
       Img left = solid(100, 100, {0}), right = solid(100, 100, {255});
       EXPECT_EQ(vips_join(left.get(), right.get(), &a, VIPS_DIRECTION_HORIZONTAL, NULL), 0);
       EXPECT_EQ(vips_bandjoin2(white.get(), a, &rgba, NULL), 0);
       g_object_unref(a);
       Img out = own(rgba);
       return save(out.get(), p);
     },
     2.0,
     [](const Dib& d) {
       EXPECT_TRUE(near(d.at(5, d.h() / 2), {0, 0, 0}, 10)) << "transparent shows black";
       EXPECT_TRUE(near(d.at(d.w() - 5, d.h() / 2), {255, 255, 255}, 10));
     }},
    {"deep.png",
     [](const std::string& p) {
       Img c = solid(160, 120, {65535, 32768, 0}, VIPS_FORMAT_USHORT);
       VipsImage* tagged = nullptr;
       EXPECT_EQ(vips_copy(c.get(), &tagged, "interpretation", VIPS_INTERPRETATION_RGB16, NULL), 0);
       Img t = own(tagged);
       return vips_pngsave(t.get(), p.c_str(), "bitdepth", 16, NULL) == 0;
     },
     160.0 / 120,
     [](const Dib& d) { EXPECT_TRUE(near(d.mean(0, d.h()), {255, 128, 0}, 20)) << "16 bits a sample"; }},
    {"grey.jpg",
     [](const std::string& p) {
       Img g = solid(300, 150, {128});
       return save(g.get(), p);
     },
     2.0,
     [](const Dib& d) {
       const Rgb m = d.mean(0, d.h());
       EXPECT_TRUE(near(m, {128, 128, 128}, 12));
     }},
    {"cmyk.jpg",
     [](const std::string& p) {
       Img red = solid(200, 200, kRed);
       VipsImage* cmyk = nullptr;
       if (vips_colourspace(red.get(), &cmyk, VIPS_INTERPRETATION_CMYK, NULL) != 0) return false;
       Img c = own(cmyk);
       return save(c.get(), p);
     },
     1.0,
     [](const Dib& d) {
       const Rgb m = d.mean(0, d.h());
       EXPECT_GT(m.r, 150) << "CMYK red is red";
       EXPECT_LT(m.g, 110);
       EXPECT_LT(m.b, 110);
     }},
    {"photo.webp",
     [](const std::string& p) {
       Img g = solid(640, 480, kGreen);
       return save(g.get(), p);
     },
     640.0 / 480,
     [](const Dib& d) { EXPECT_TRUE(near(d.mean(0, d.h()), rgb(kGreen), 25)); }},
    {"photo.avif",
     [](const std::string& p) {
       Img g = solid(400, 300, kBlue);
       return vips_heifsave(g.get(), p.c_str(), "compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1,
                            NULL) == 0;
     },
     400.0 / 300,
     [](const Dib& d) { EXPECT_TRUE(near(d.mean(0, d.h()), rgb(kBlue), 30)); }},
    {"photo.heic",
     [](const std::string& p) {
       Img g = solid(400, 300, kRed);
       return vips_heifsave(g.get(), p.c_str(), NULL) == 0;
     },
     400.0 / 300,
     [](const Dib& d) { EXPECT_TRUE(near(d.mean(0, d.h()), rgb(kRed), 30)); }},
    {"two.gif",
     [](const std::string& p) {
       // Two frames of 200 x 160: red, then blue.
       Img both = stacked(solid(200, 160, kRed), solid(200, 160, kBlue));
       VipsImage* paged = nullptr;
       EXPECT_EQ(vips_copy(both.get(), &paged, NULL), 0);
       Img t = own(paged);
       vips_image_set_int(t.get(), "page-height", 160);
       return save(t.get(), p);
     },
     100.0 / 80,
     [](const Dib& d) { EXPECT_TRUE(near(d.mean(0, d.h()), rgb(kRed), 30)) << "the first frame"; }},
    {"strip.png",
     [](const std::string& p) {
       Img s = solid(1, 2000, kGreen);
       return save(s.get(), p);
     },
     0,
     [](const Dib& d) {
       EXPECT_EQ(d.w(), 1);
       EXPECT_EQ(d.h(), zorb::import::kMaxPictureHeight);
     }},
    {"bomb.png", [](const std::string& p) { write_file(p, bomb_png(20000, 20000)); return true; },
     0, nullptr, "is 20000 x 20000 pixels; at most 100 megapixels and 30000 pixels a side"},
    {"wide.png", [](const std::string& p) { write_file(p, bomb_png(40000, 10)); return true; },
     0, nullptr, "is 40000 x 10 pixels"},
    {"cut.jpg",
     [](const std::string& p) {
       VipsImage* noise = nullptr;
       EXPECT_EQ(vips_gaussnoise(&noise, 400, 300, "mean", 128.0, "sigma", 40.0, NULL), 0);
       Img n = own(noise);
       void* buf = nullptr;
       size_t len = 0;
       EXPECT_EQ(vips_jpegsave_buffer(n.get(), &buf, &len, NULL), 0);
       write_file(p, std::string(static_cast<char*>(buf), len / 2));
       g_free(buf);
       return true;
     },
     0, nullptr, "is truncated or corrupt"},
    {"cut.png",
     [](const std::string& p) {
       VipsImage* noise = nullptr;
       EXPECT_EQ(vips_gaussnoise(&noise, 300, 300, "mean", 128.0, "sigma", 40.0, NULL), 0);
       Img n = own(noise);
       void* buf = nullptr;
       size_t len = 0;
       EXPECT_EQ(vips_pngsave_buffer(n.get(), &buf, &len, NULL), 0);
       write_file(p, std::string(static_cast<char*>(buf), len * 2 / 3));
       g_free(buf);
       return true;
     },
     0, nullptr, "is truncated or corrupt"},
    {"empty.jpg", [](const std::string& p) { write_file(p, ""); return true; }, 0, nullptr,
     "is empty (0 bytes)"},
    {"notes.jpg", [](const std::string& p) { write_file(p, "my cat's vet is on Tuesday\n"); return true; },
     0, nullptr, "is not a picture zorb can read"},
    {"drawing.png",
     [](const std::string& p) {
       write_file(p, "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
                     "<rect width='40' height='40' fill='red'/></svg>");
       return true;
     },
     0, nullptr, "is a kind of picture zorb does not take (Svg)"},
    {"missing.jpg", [](const std::string&) { return true; }, 0, nullptr, "no such file"},
    {"folder.png", [](const std::string& p) { return fs::create_directory(p); }, 0, nullptr,
     "is a directory"},
};

class OwnCatPhotos : public OwnCats, public ::testing::WithParamInterface<PhotoCase> {};

TEST_P(OwnCatPhotos, TakenUprightWithItsAspectOrRefusedWithOneLineAndNothingChanged) {
  const PhotoCase& c = GetParam();
  // A picture is in the folder already: "nothing changed" has something to keep.
  Img first = solid(50, 50, kGreen);
  ASSERT_TRUE(save(first.get(), photo("first.png")));
  ASSERT_EQ(zorb_({"--add-cat", photo("first.png"), "--slot", "7"}).exit_code, 0);
  const auto before = contents(cats_);

  if (!c.make(photo(c.name))) GTEST_SKIP() << "this machine's libvips cannot write " << c.name;
  const zorb::RunResult r = zorb_({"--add-cat", photo(c.name)});
  if (c.refused) {
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.rfind("zorb: " + photo(c.name) + ": ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(photo(c.name) + ": " + c.refused), std::string::npos) << r.err;
    EXPECT_EQ(contents(cats_), before) << "the folder changed";
    EXPECT_TRUE(r.out.empty());
    return;
  }
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  // Named after its file.
  const std::string stem = std::string(c.name).substr(0, std::string(c.name).rfind('.'));
  EXPECT_NE(r.out.find("added slot 24 (" + stem + ")"), std::string::npos) << r.out;
  const Dib d{read_bytes(cats_ + "/bmp24.dib")};
  std::string why;
  ASSERT_TRUE(zorb::import::check_picture(d.data(), d.bytes.size(), why)) << why;
  EXPECT_LE(d.w(), zorb::import::kMaxPictureWidth);
  EXPECT_LE(d.h(), zorb::import::kMaxPictureHeight);
  // It fills the box one way or the other (none of these is so small that
  // twice its size would not).
  EXPECT_TRUE(d.w() == zorb::import::kMaxPictureWidth || d.h() == zorb::import::kMaxPictureHeight)
      << d.w() << " x " << d.h();
  if (c.aspect > 0) {
    EXPECT_NEAR(double(d.w()) / d.h(), c.aspect, 0.02) << d.w() << " x " << d.h();
  }
  // The header as the program's own pictures have it.
  EXPECT_EQ(d.bytes.size(), 40u + 1024u + (size_t(d.w()) + 3) / 4 * 4 * size_t(d.h()));
  const uint8_t* h = d.data();
  EXPECT_EQ(h[0], 40);
  EXPECT_EQ(h[14], 8);
  EXPECT_EQ(h[32], 0) << "biClrUsed 0: 256 colours";
  // The static colours at both ends of the table, as in the carried pictures.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h) + 40, 8), std::string("\0\0\0\0\0\0\x80\0", 8));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h) + 40 + 255 * 4, 4), std::string("\xff\xff\xff\0", 4));
  c.looks(d);
}

INSTANTIATE_TEST_SUITE_P(Photos, OwnCatPhotos, ::testing::ValuesIn(kPhotos),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), '.', '_');
                           return n;
                         });

// --- the folder ---------------------------------------------------------------

TEST_F(OwnCats, SlotsFillFromMyCatThenInOrderUntilNoneIsFree) {
  Img p = solid(40, 30, kRed);
  ASSERT_TRUE(save(p.get(), photo("p.png")));
  std::vector<int> slots;
  for (int k = 0; k < 24; ++k) {
    const zorb::RunResult r = zorb_({"--add-cat", photo("p.png")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    slots.push_back(std::stoi(r.out.substr(r.out.find("slot ") + 5)));
  }
  std::vector<int> want = {24};
  for (int s = 2; s <= 25; ++s)
    if (s != 24) want.push_back(s);
  EXPECT_EQ(slots, want);
  const auto before = contents(cats_);
  const zorb::RunResult full = zorb_({"--add-cat", photo("p.png")});
  EXPECT_EQ(full.exit_code, 2);
  EXPECT_EQ(full.err, "zorb: " + photo("p.png") +
                          ": no free slot (slots 2 to 25 all hold pictures; free one with --remove-cat)\n");
  EXPECT_EQ(contents(cats_), before);
}

TEST_F(OwnCats, ListReplaceAndRemoveBySlotOrName) {
  Img p = solid(80, 60, kRed), q = solid(60, 80, kBlue);
  ASSERT_TRUE(save(p.get(), photo("tom.png")));
  ASSERT_TRUE(save(q.get(), photo("kit.jpg")));
  EXPECT_EQ(zorb_({"--list-cats"}).out,
            "no pictures of your own in " + cats_ + " (add one with zorb --add-cat PHOTO)\n");
  ASSERT_EQ(zorb_({"--add-cat", photo("tom.png"), "--name", "Tom"}).exit_code, 0);
  ASSERT_EQ(zorb_({"--add-cat", photo("kit.jpg"), "--slot", "5"}).exit_code, 0);
  // Small ones are enlarged, at most twice.
  EXPECT_EQ(zorb_({"--list-cats"}).out, " 5  kit  120 x 160  " + photo("kit.jpg") +
                                            "\n24  Tom  160 x 120  " + photo("tom.png") + "\n");
  // --slot replaces what is there.
  const zorb::RunResult again = zorb_({"--add-cat", photo("tom.png"), "--slot", "5", "--name", "Kit"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, "replaced slot 5 (Kit): 160 x 120 from " + photo("tom.png") + "\n");
  // Under the slot's other file name, which the names file then names: the
  // one step that changes what is stored. The old file is gone after it.
  EXPECT_TRUE(fs::exists(cats_ + "/bmp05-1.dib"));
  EXPECT_FALSE(fs::exists(cats_ + "/bmp05.dib"));
  EXPECT_NE(read_bytes(cats_ + "/names").find("05\tKit\tbmp05-1.dib\t"), std::string::npos);
  // What an interrupted add leaves (a picture the names file does not name)
  // is offered to no one, and the next change removes it.
  fs::copy_file(cats_ + "/bmp24.dib", cats_ + "/bmp09.dib");
  {
    SaverRun run;
    run.settings(ini_text(1, 1, 47, {9}));
    run.run({"--screen", "640x480", "--for", "3", "/s"});
    EXPECT_EQ(run.result.exit_code, 0);
    for (const Rec& f : run.of("FindResource")) EXPECT_EQ(f.str("found"), "false") << f.str("name");
  }
  // Removing: by name in any case, by number; what is not there is refused.
  EXPECT_EQ(zorb_({"--remove-cat", "tom"}).out, "removed slot 24 (Tom)\n");
  EXPECT_FALSE(fs::exists(cats_ + "/bmp24.dib"));
  EXPECT_FALSE(fs::exists(cats_ + "/bmp09.dib"));
  const auto before = contents(cats_);
  for (const char* gone : {"24", "tom", "Sushi", "3"}) {
    const zorb::RunResult r = zorb_({"--remove-cat", gone});
    EXPECT_EQ(r.exit_code, 2) << gone;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(contents(cats_), before) << gone;
  }
  EXPECT_EQ(zorb_({"--remove-cat", "5"}).out, "removed slot 5 (Kit)\n");
  EXPECT_EQ(zorb_({"--list-cats"}).exit_code, 0);
  EXPECT_TRUE(zorb::read_cat_list(cats_).empty());
}

TEST_F(OwnCats, NamesThatDoNotFitAreRefusedBeforeAnythingIsRead) {
  Img p = solid(40, 30, kRed);
  ASSERT_TRUE(save(p.get(), photo("p.png")));
  ASSERT_EQ(zorb_({"--add-cat", photo("p.png"), "--name", "Tom"}).exit_code, 0);
  const auto before = contents(cats_);
  struct Bad {
    std::string name, says;
  };
  const Bad bad[] = {
      {std::string(20, 'x'), "at most 19 characters fit"},
      {"\xe7\x8c\xab", "a character the Windows character set does not have"},  // a CJK cat
      {"Tom\tCat", "a control character"},
      {"12", "digits alone"},
      {"Tom,Kit", "a comma"},
      {" Tom", "begin or end with a space"},
      {"sushi", "the program's own Sushi has that name"},
      {"TOM", "the picture in slot 24 has that name"},
  };
  for (const Bad& b : bad) {
    const zorb::RunResult r = zorb_({"--add-cat", photo("p.png"), "--name", b.name});
    EXPECT_EQ(r.exit_code, 2) << b.name;
    EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(contents(cats_), before) << b.name;
  }
  // 19 characters of the Windows character set fit, accents and all.
  const std::string nineteen = "Mademoiselle Zo\xc3\xa9 II";  // "Zoé", 19 in Windows-1252
  const zorb::RunResult ok = zorb_({"--add-cat", photo("p.png"), "--name", nineteen});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  // Out of range and misplaced options are the command line's errors.
  for (std::vector<std::string> args : {std::vector<std::string>{"--add-cat", photo("p.png"), "--slot", "1"},
                                        {"--add-cat", photo("p.png"), "--slot", "26"},
                                        {"--name", "Tom", "/s"},
                                        {"--list-cats", "--remove-cat", "2"}}) {
    const zorb::RunResult r = zorb_(args);
    EXPECT_EQ(r.exit_code, 2) << args[2];
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_F(OwnCats, NoHomeMeansNoFolderNeverASharedOne) {
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", (tmp_.path() + "/nowhere").c_str(), 1);
  Img p = solid(40, 30, kRed);
  ASSERT_TRUE(save(p.get(), photo("p.png")));
  const zorb::RunResult r = zorb_({"--add-cat", photo("p.png")});
  if (home) setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("no place for your cats"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(tmp_.path() + "/nowhere"));
}

// Two adds at once: each waits for the folder's lock, and they take two slots.
TEST_F(OwnCats, TwoAddsAtOnceTakeTwoSlots) {
  Img p = solid(40, 30, kRed);
  ASSERT_TRUE(save(p.get(), photo("p.png")));
  fs::create_directories(cats_);
  const int lock = open((cats_ + "/.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(lock, F_OFD_SETLK, &fl), 0);

  pid_t pids[2];
  for (pid_t& pid : pids) {
    const std::string path = photo("p.png");
    char* argv[] = {const_cast<char*>(ZORB_BINARY), const_cast<char*>("--add-cat"),
                    const_cast<char*>(path.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&pid, ZORB_BINARY, nullptr, nullptr, argv, environ), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(cats_ + "/names")) << "an add went on while the folder was locked";
  fl.l_type = F_UNLCK;
  ASSERT_EQ(fcntl(lock, F_OFD_SETLK, &fl), 0);
  close(lock);
  for (pid_t pid : pids) {
    int status = 0;
    // A generous bound against a hang.
    for (int k = 0; k < 600 && waitpid(pid, &status, WNOHANG) == 0; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (kill(pid, 0) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "an add never ended";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<int> slots;
  for (const zorb::StoredCat& c : zorb::read_cat_list(cats_)) slots.push_back(c.slot);
  EXPECT_EQ(slots, (std::vector<int>{2, 24}));
  EXPECT_TRUE(fs::exists(cats_ + "/bmp02.dib"));
  EXPECT_TRUE(fs::exists(cats_ + "/bmp24.dib"));
}

// --- the program showing them -----------------------------------------------

// A saver or setup run with the test's folder.
struct OwnRun : SaverRun {};

TEST_F(OwnCats, TheSaverShowsThemInEveryOptionAndSkipsWhatIsNotThere) {
  Img p = stacked(solid(200, 75, kRed), solid(200, 75, kBlue));
  ASSERT_TRUE(save(p.get(), photo("tom.png")));
  ASSERT_EQ(zorb_({"--add-cat", photo("tom.png"), "--name", "Tom"}).exit_code, 0);
  const Dib d{read_bytes(cats_ + "/bmp24.dib")};
  for (const char* option : {"still", "floating", "expanding"}) {
    OwnRun r;
    r.run({"--screen", "640x480", "--clock", "7", "--for", "30", "--option", option, "--cats", "tom", "/s"});
    ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_TRUE(r.result.err.empty()) << r.result.err;
    std::set<std::string> names;
    for (const Rec& f : r.of("FindResource")) {
      names.insert(f.str("name"));
      EXPECT_EQ(f.str("found"), "true");
    }
    EXPECT_EQ(names, std::set<std::string>{"Bmp24"}) << option;
    const char* paint = std::string(option) == "expanding" ? "StretchDIBits" : "SetDIBitsToDevice";
    const auto paints = r.of(paint);
    ASSERT_FALSE(paints.empty()) << option;
    EXPECT_EQ(paints[0].arr("src"), (std::vector<long long>{d.w(), d.h()})) << option;
    if (std::string(option) == "still") {
      // On the screen where the trace says, red over blue.
      const auto& dest = paints.back().arr("dest");
      ASSERT_TRUE(r.result.time_up_screen);
      const zorb::Surface& s = *r.result.time_up_screen;
      auto px = [&](long long x, long long y) {
        const uint32_t v = s.at(int(x), int(y));
        return Rgb{int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)};
      };
      EXPECT_TRUE(near(px(dest[0] + dest[2] / 2, dest[1] + 5), rgb(kRed)));
      EXPECT_TRUE(near(px(dest[0] + dest[2] / 2, dest[1] + dest[3] - 5), rgb(kBlue)));
    }
  }
  // Selected in vozorb.ini beside a slot with no picture: that one is
  // skipped, and a stored file that fails the checks is skipped with a line
  // when its turn comes.
  OwnRun r;
  r.settings(ini_text(1, 1, 47, {7, 24}));
  r.run({"--screen", "640x480", "--for", "10", "/s"});
  EXPECT_EQ(r.result.exit_code, 0);
  std::set<std::string> painted;
  for (const Rec& f : r.of("FindResource"))
    if (f.str("found") == "true") painted.insert(f.str("name"));
  EXPECT_EQ(painted, std::set<std::string>{"Bmp24"});
  EXPECT_FALSE(r.of("SetDIBitsToDevice").empty());

  std::string bytes = read_bytes(cats_ + "/bmp24.dib");
  bytes[14] = 24;  // no longer 8 bits a pixel
  write_file(cats_ + "/bmp24.dib", bytes);
  OwnRun bad;
  bad.run({"--screen", "640x480", "--for", "20", "--option", "still", "--cats", "tom,fluffy", "/s"});
  EXPECT_EQ(bad.result.exit_code, 0);
  EXPECT_EQ(bad.result.err, "zorb: skipping " + cats_ + "/bmp24.dib: not a 256-colour picture of zorb's form\n");
  for (const Rec& f : bad.of("FindResource"))
    if (f.str("name") == "Bmp24") {
      EXPECT_EQ(f.str("found"), "false");
    }
  EXPECT_FALSE(bad.of("SetDIBitsToDevice").empty()) << "Fluffy still shows";

  // A stored picture is read only when the saver first looks for it: a run
  // of the two carried pictures never reads it, so says nothing of it.
  OwnRun carried;
  carried.settings(ini_text(1, 1, 47, {0, 1}));
  carried.run({"--screen", "640x480", "--for", "20", "/s"});
  EXPECT_EQ(carried.result.exit_code, 0);
  EXPECT_EQ(carried.result.err, "");
  for (const Rec& f : carried.of("FindResource")) EXPECT_NE(f.str("name"), "Bmp24");
}

// The setup window's check boxes, in the order they were made, with where
// each lies on the screen.
std::vector<std::pair<std::string, std::vector<long long>>> boxes(const SaverRun& r) {
  std::vector<std::pair<std::string, std::vector<long long>>> out;
  for (const Rec& c : r.of("CreateWindow"))
    if (c.str("class") == "Button" && c.arr("rect")[2] == 150 && c.arr("rect")[3] == 20)
      out.emplace_back(c.str("title"), c.arr("rect"));
  return out;
}

TEST_F(OwnCats, TheSetupPagesOverEveryPictureAndKeepsToTwo) {
  Img p = solid(400, 300, kRed);
  ASSERT_TRUE(save(p.get(), photo("tom.png")));
  ASSERT_EQ(zorb_({"--add-cat", photo("tom.png"), "--name", "Zo\xc3\xa9"}).exit_code, 0);

  // Where the buttons are: the window's client area from its creation.
  OwnRun probe;
  probe.run({"--for", "1", "/c"});
  const std::vector<long long> client = probe.of("CreateWindow").at(0).arr("client");
  auto click = [&](std::vector<std::string>& lines, int& t, long long x, long long y) {
    lines.push_back(std::to_string(t) + " down left " + std::to_string(x) + " " + std::to_string(y));
    lines.push_back(std::to_string(t + 20) + " up left " + std::to_string(x) + " " + std::to_string(y));
    t += 200;
  };
  const long long more_x = client[0] + 400, more_y = client[1] + 350;
  const long long back_x = client[0] + 250, back_y = client[1] + 350;
  const long long ok_x = client[0] + 40, ok_y = client[1] + 362;

  // "More" three times: Sushi, Fluffy, the user's, and Sushi again.
  OwnRun paging;
  std::vector<std::string> lines;
  int t = 500;
  for (int k = 0; k < 3; ++k) click(lines, t, more_x, more_y);
  paging.run({"--for", "5", "--input", paging.script(lines), "/c"});
  const auto shown = boxes(paging);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].first, "Sushi");
  EXPECT_EQ(shown[1].first, "Fluffy");
  EXPECT_EQ(shown[2].first, "Zo\xe9") << "the user's name, in the Windows character set";
  EXPECT_EQ(shown[3].first, "Sushi");
  // Scaled into the preview as the program scales its own: 316 x 237 at
  // 98 % (310 / 316 truncated), 309 x 232.
  const auto blits = paging.of("StretchDIBits");
  ASSERT_FALSE(blits.empty());
  EXPECT_EQ(blits.back().arr("src"), (std::vector<long long>{229, 203}));
  bool user_painted = false;
  for (const Rec& b : blits)
    if (b.arr("src") == std::vector<long long>{316, 237}) {
      user_painted = true;
      EXPECT_EQ(b.arr("dest")[2], 309);
      EXPECT_EQ(b.arr("dest")[3], 232);
    }
  EXPECT_TRUE(user_painted);

  // Both of the program's own ticked (the defaults): a third tick on the
  // user's is taken back with a beep. Then Fluffy unticked, the user's
  // ticked, Ok: the two in ascending order.
  const auto user_box = shown[2].second;
  const auto fluffy_box = shown[1].second;
  OwnRun r;
  lines.clear();
  t = 500;
  click(lines, t, more_x, more_y);
  click(lines, t, more_x, more_y);
  click(lines, t, user_box[0] + 6, user_box[1] + 10);  // refused
  click(lines, t, back_x, back_y);
  click(lines, t, fluffy_box[0] + 6, fluffy_box[1] + 10);  // unticked
  click(lines, t, more_x, more_y);
  click(lines, t, user_box[0] + 6, user_box[1] + 10);  // ticked
  click(lines, t, ok_x, ok_y);
  r.run({"--for", "10", "--input", r.script(lines), "/c"});
  ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
  ASSERT_EQ(r.of("MessageBeep").size(), 1u);
  EXPECT_LT(r.of("MessageBeep")[0].num("t"), 1200) << "at the third tick, not later";
  std::string want = ini_text(3, 5, 47, {0, 24});
  EXPECT_EQ(read_bytes(r.windir + "/vozorb.ini"), want);
  EXPECT_NE(want.find("Number of cats=2\r\nCats=0 24 \r\n"), std::string::npos);
}

TEST_F(OwnCats, CatsNamesTheUsersPicturesBySlotOrName) {
  Img p = solid(40, 30, kRed);
  ASSERT_TRUE(save(p.get(), photo("p.png")));
  ASSERT_EQ(zorb_({"--add-cat", photo("p.png"), "--name", "Tom"}).exit_code, 0);
  // A file name of digits makes no name: slot 2 keeps "Silver".
  ASSERT_TRUE(save(p.get(), photo("22.png")));
  ASSERT_EQ(zorb_({"--add-cat", photo("22.png")}).exit_code, 0);
  struct Case {
    const char* cats;
    std::vector<int> want;  // empty: refused
  };
  const Case cases[] = {{"tom", {24}},      {"24,sushi", {24, 0}}, {"silver", {2}},
                        {"2,TOM", {2, 24}}, {"3", {}},             {"spike", {}},
                        {"tom,24", {}},     {"tom,silver,0", {}}};
  for (const Case& c : cases) {
    zorb::RunOptions o;
    std::string error;
    const bool ok = zorb::parse_run_options({"--cats", c.cats, "/s"}, std::nullopt, o, error);
    EXPECT_EQ(ok, !c.want.empty()) << c.cats << ": " << error;
    if (ok) {
      EXPECT_EQ(*o.settings.cats, c.want) << c.cats;
    }
  }
}

}  // namespace
