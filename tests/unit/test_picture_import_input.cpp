// What the picture import reads: the file that was checked, by its
// descriptor, never a name libvips would parse for load options; and a
// photograph cut short is refused every time, however libvips' worker
// threads finish.
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "cat_store.h"
#include "saver_harness.h"

using namespace zorb_test;

namespace {

namespace fs = std::filesystem;

class PictureImportInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VIPS_INIT("zorb_tests"), 0);
    const char* old = std::getenv("XDG_DATA_HOME");
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("XDG_DATA_HOME", (tmp_.path() + "/data").c_str(), 1);
  }
  void TearDown() override {
    if (had_)
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  // The add of `photo`: its exit code, and what it said.
  int add(const std::string& photo, std::string& said) {
    zorb::CatCommand c;
    c.kind = zorb::CatCommand::Kind::Add;
    c.photo = photo;
    std::ostringstream out, err;
    const int rc = zorb::run_cat_command(c, out, err);
    said = out.str() + err.str();
    return rc;
  }
  // A photograph of fine detail, as a JPEG of about a megabyte.
  std::string noisy_jpeg(const std::string& name) {
    const std::string path = tmp_.path() + "/" + name;
    VipsImage *noise = nullptr, *rgb = nullptr, *u8 = nullptr;
    EXPECT_EQ(vips_gaussnoise(&noise, 1600, 1200, "mean", 128.0, "sigma", 40.0, NULL), 0);
    VipsImage* bands[3] = {noise, noise, noise};
    EXPECT_EQ(vips_bandjoin(bands, &rgb, 3, NULL), 0);
    EXPECT_EQ(vips_cast(rgb, &u8, VIPS_FORMAT_UCHAR, NULL), 0);
    EXPECT_EQ(vips_jpegsave(u8, path.c_str(), "Q", 90, NULL), 0);
    g_object_unref(noise);
    g_object_unref(rgb);
    g_object_unref(u8);
    return path;
  }
  std::string cut(const std::string& from, const std::string& name, size_t keep) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    const std::string path = tmp_.path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes.substr(0, keep);
    return path;
  }

  TempDir tmp_;
  bool had_ = false;
  std::string old_;
};

TEST_F(PictureImportInput, AJpegCutShortIsRefusedEveryTime) {
  const std::string whole = noisy_jpeg("whole.jpg");
  const size_t size = fs::file_size(whole);
  struct Case {
    const char* what;
    size_t keep;
  };
  const Case cases[] = {{"cut to 90 %", size * 9 / 10}, {"cut by its last byte", size - 1}};
  for (const Case& c : cases) {
    const std::string photo = cut(whole, "cut.jpg", c.keep);
    int taken = 0;
    std::string said;
    for (int i = 0; i < 20; ++i) {
      if (add(photo, said) == 0) ++taken;
      else EXPECT_NE(said.find(": is truncated or corrupt (Premature end of input file)"), std::string::npos) << said;
    }
    EXPECT_EQ(taken, 0) << c.what << ": taken " << taken << " times in 20";
  }
  std::string said;
  EXPECT_EQ(add(whole, said), 0) << "the whole photograph: " << said;
}

// A name ending in [...] is a name: libvips never reads it as load
// options, nor opens another file (or a FIFO, which would hang the add).
TEST_F(PictureImportInput, ANameIsANameNeverLoadOptions) {
  const std::string whole = noisy_jpeg("y.jpg");
  ASSERT_EQ(mkfifo((tmp_.path() + "/f.jpg").c_str(), 0600), 0);
  struct Case {
    std::string photo;
    int rc;
    const char* says;
  };
  const Case cases[] = {
      {whole + "[autorotate=true]", 2, "[autorotate=true]: no such file"},
      {tmp_.path() + "/f.jpg[autorotate=true]", 2, "[autorotate=true]: no such file"},
      {tmp_.path() + "/f.jpg", 2, "f.jpg: is not a regular file"},
  };
  for (const Case& c : cases) {
    auto done = std::async(std::launch::async, [&] {
      std::string said;
      const int rc = add(c.photo, said);
      return std::make_pair(rc, said);
    });
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      // Unblock the reader so that the test can end.
      std::ofstream(tmp_.path() + "/f.jpg") << "x";
      FAIL() << c.photo << ": the add hangs";
    }
    const auto [rc, said] = done.get();
    EXPECT_EQ(rc, c.rc) << c.photo << ": " << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.photo << ": " << said;
  }
}

// A file that begins as a photograph format but that its loader cannot
// read is called damaged, with the format it announced.
TEST_F(PictureImportInput, ADamagedPictureIsCalledSo) {
  const std::string tiff = tmp_.path() + "/t.tif";
  std::ofstream(tiff, std::ios::binary) << std::string("II*\0garbage and more", 20);
  std::string said;
  EXPECT_EQ(add(tiff, said), 2);
  EXPECT_NE(said.find("t.tif: is truncated or corrupt (a damaged TIFF file)"), std::string::npos) << said;
}

}  // namespace
