// GIF recordings of a run, read back with giflib: true delays, merged and
// partial frames, quantized colours, long delays; and a recording kept by
// the loader around a host until the time is up.
#include <unistd.h>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "gif_frames.h"
#include "gif_lzw.h"
#include "gif_recorder.h"
#include "headless_host.h"
#include "time_limit_host.h"

using zorb::HeadlessConfig;
using zorb::HeadlessHost;
using zorb::InputEvent;
using zorb::make_pixel;
using zorb::Rect;
using zorb::Region;
using zorb::Surface;

namespace {

// Named for this process too: two copies of the suite may run at once.
std::string temp_path(const std::string& name) {
  return ::testing::TempDir() + std::to_string(::getpid()) + "-" + name;
}

struct GifFrame {
  Surface screen;  // the whole screen after this frame
  // In hundredths of a second, the unit in which GIF stores delays.
  int delay_cs;
  // Size of the colour table used by this frame, which can exceed the number of colours that its
  // pixels use.
  int colours;
};

// Decodes a recording into the screens a viewer would show.
std::vector<GifFrame> read_gif(const std::string& path) {
  std::vector<GifFrame> frames;
  zorb::test::for_each_gif_frame(path, [&](const Surface& screen, int delay_cs, int colours) {
    frames.push_back({screen, delay_cs, colours});
  });
  return frames;
}

Surface filled(int w, int h, zorb::Pixel p) { return Surface(w, h, p); }

}  // namespace

TEST(GifRecording, FramesCarryTheirTrueDelaysWithoutDrift) {
  const std::string path = temp_path("zorb_gif_delays.gif");
  zorb::GifRecorder rec;
  std::string error;
  ASSERT_TRUE(rec.open(path, 10, 6, error)) << error;
  const zorb::Pixel colours[] = {make_pixel(255, 0, 0), make_pixel(0, 255, 0),
                                 make_pixel(0, 0, 255), make_pixel(255, 255, 0)};
  // Presented at 0, 14, 27 and 41 ms; the run ends at 1234 ms.
  const uint64_t times[] = {0, 14, 27, 41};
  for (int i = 0; i < 4; ++i) rec.frame(filled(10, 6, colours[i]), times[i]);
  ASSERT_TRUE(rec.finish(1234, error)) << error;

  std::vector<GifFrame> frames = read_gif(path);
  ASSERT_EQ(frames.size(), 4u);
  // The times round to 0, 1, 3, 4 and 123 hundredths, and the delays are their differences: 1, 2,
  // 1, 119. Rounding the gaps of 14, 13, 14 and 1193 ms one by one would give 1, 1, 1, 119, which
  // adds up to 122 and loses a hundredth.
  const int delays[] = {1, 2, 1, 119};  // rounded on a running 1/100 s clock
  int total = 0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(frames[size_t(i)].delay_cs, delays[i]) << i;
    EXPECT_EQ(frames[size_t(i)].screen.pixels, filled(10, 6, colours[i]).pixels) << i;
    total += frames[size_t(i)].delay_cs;
  }
  // 1234 ms rounds to 123 hundredths, so the delays together match the length of the run.
  EXPECT_EQ(total, 123);
  std::remove(path.c_str());
}

TEST(GifRecording, UnchangedAndFleetingFramesAreMerged) {
  const std::string path = temp_path("zorb_gif_merge.gif");
  zorb::GifRecorder rec;
  std::string error;
  ASSERT_TRUE(rec.open(path, 4, 4, error));
  Surface a = filled(4, 4, make_pixel(9, 9, 9));
  Surface b = filled(4, 4, make_pixel(90, 90, 90));
  rec.frame(a, 0);
  rec.frame(a, 500);  // nothing changed
  rec.frame(b, 1000);
  rec.frame(a, 1002);  // replaced within the same 1/100 s
  // 1000, 1002 and 1003 ms all round to hundredth 100, so the b and a before this frame last no
  // time and are replaced. What remains is a from 0 to 100 and b from 100 to 200, hence two frames
  // of 100.
  rec.frame(b, 1003);
  ASSERT_TRUE(rec.finish(2000, error));
  std::vector<GifFrame> frames = read_gif(path);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].delay_cs, 100);
  EXPECT_EQ(frames[0].screen.pixels, a.pixels);
  EXPECT_EQ(frames[1].delay_cs, 100);
  EXPECT_EQ(frames[1].screen.pixels, b.pixels);
  std::remove(path.c_str());
}

TEST(GifRecording, OnlyTheChangedPartIsWrittenAndTheScreenStaysWhole) {
  const std::string path = temp_path("zorb_gif_partial.gif");
  zorb::GifRecorder rec;
  std::string error;
  ASSERT_TRUE(rec.open(path, 20, 10, error));
  Surface s = filled(20, 10, make_pixel(0, 0, 0));
  rec.frame(s, 0);
  // Right and bottom are exclusive: {3, 2, 7, 5} covers 4 by 3 pixels, the size expected of the
  // second image below.
  s.fill(Rect{3, 2, 7, 5}, make_pixel(250, 100, 0));
  rec.frame(s, 100);
  s.fill(Rect{15, 8, 16, 9}, make_pixel(1, 2, 3));
  rec.frame(s, 200);
  ASSERT_TRUE(rec.finish(300, error));

  // Read with giflib directly, since read_gif returns composed screens and drops each image's
  // position and size.
  int err = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, 3);
  EXPECT_EQ(gif->SavedImages[1].ImageDesc.Left, 3);
  EXPECT_EQ(gif->SavedImages[1].ImageDesc.Top, 2);
  EXPECT_EQ(gif->SavedImages[1].ImageDesc.Width, 4);
  EXPECT_EQ(gif->SavedImages[1].ImageDesc.Height, 3);
  EXPECT_EQ(gif->SavedImages[2].ImageDesc.Width, 1);
  DGifCloseFile(gif, &err);

  std::vector<GifFrame> frames = read_gif(path);
  ASSERT_EQ(frames.size(), 3u);
  // The last image is one pixel wide, so matching the whole of s shows that the background and the
  // first rectangle survived from earlier frames.
  EXPECT_EQ(frames[2].screen.pixels, s.pixels);
  std::remove(path.c_str());
}

TEST(GifRecording, MoreThan256ColoursAreQuantized) {
  const std::string path = temp_path("zorb_gif_quant.gif");
  zorb::GifRecorder rec;
  std::string error;
  ASSERT_TRUE(rec.open(path, 64, 32, error));
  Surface s(64, 32);
  // Red depends on x alone and green on y alone, so no two of the 64 * 32 = 2048 pixels share a
  // colour. Red runs from 0 to 252, green from 0 to 248 and blue from 128 to 191.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      s.row(y)[x] = make_pixel(uint8_t(x * 4), uint8_t(y * 8), uint8_t(128 + (x + y) % 64));
  rec.frame(s, 0);
  ASSERT_TRUE(rec.finish(100, error)) << error;
  std::vector<GifFrame> frames = read_gif(path);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_LE(frames[0].colours, 256);
  int worst = 0;
  for (size_t i = 0; i < s.pixels.size(); ++i) {
    const zorb::Pixel a = s.pixels[i], b = frames[0].screen.pixels[i];
    // Tracks the largest error in a single channel over the picture, so one badly mapped pixel is
    // enough to fail; an average would hide it.
    worst = std::max({worst, std::abs(zorb::pixel_r(a) - zorb::pixel_r(b)),
                      std::abs(zorb::pixel_g(a) - zorb::pixel_g(b)),
                      std::abs(zorb::pixel_b(a) - zorb::pixel_b(b))});
  }
  // 2048 colours into 256 boxes: each channel stays close.
  EXPECT_LE(worst, 24);
  std::remove(path.c_str());
}

TEST(GifRecording, DelaysLongerThanAGifFrameCanHoldAreSplit) {
  const std::string path = temp_path("zorb_gif_long.gif");
  zorb::GifRecorder rec;
  std::string error;
  ASSERT_TRUE(rec.open(path, 4, 4, error));
  rec.frame(filled(4, 4, make_pixel(7, 7, 7)), 0);
  // 700,000 ms are 70,000 hundredths, while a GIF delay is a 16-bit field that ends at 65,535. The
  // one picture therefore needs two frames whose delays add up to the full time.
  ASSERT_TRUE(rec.finish(700'000, error));
  std::vector<GifFrame> frames = read_gif(path);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].delay_cs + frames[1].delay_cs, 70'000);
  // The second frame has to show the same picture, or the split would be visible.
  EXPECT_EQ(frames[1].screen.pixels, filled(4, 4, make_pixel(7, 7, 7)).pixels);
  std::remove(path.c_str());
}

// The screen told only where it changed, as the loader tells it: a frame
// replaced within the same 1/100 s by a change elsewhere carries both
// changes, a change reported where nothing changed makes no frame, and
// the pieces of a long delay show the screen before the change after it.
TEST(GifRecording, ChangesReportedByRegionMakeTheFramesTheScreenShowed) {
  const std::string path = temp_path("zorb_gif_region.gif");
  zorb::GifRecorder rec;
  std::string error;
  ASSERT_TRUE(rec.open(path, 16, 8, error));
  Surface s = filled(16, 8, make_pixel(10, 20, 30));
  rec.frame(s, 0);
  const Surface first = s;
  s.fill(Rect{1, 1, 3, 3}, make_pixel(200, 0, 0));
  rec.frame(s, Region(Rect{1, 1, 3, 3}), 1000);
  s.fill(Rect{12, 5, 15, 7}, make_pixel(0, 200, 0));
  rec.frame(s, Region(Rect{12, 5, 15, 7}), 1004);  // the same 1/100 s
  const Surface both = s;
  rec.frame(s, Region(Rect{0, 0, 16, 8}), 2000);  // nothing changed
  s.fill(Rect{0, 0, 1, 1}, make_pixel(1, 1, 1));  // the pixel a long delay's pieces show
  rec.frame(s, Region(Rect{0, 0, 1, 1}), 700'000);
  ASSERT_TRUE(rec.finish(701'000, error));
  std::vector<GifFrame> frames = read_gif(path);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].delay_cs, 100);
  EXPECT_EQ(frames[0].screen.pixels, first.pixels);
  EXPECT_EQ(frames[1].delay_cs + frames[2].delay_cs, 69'900);
  EXPECT_EQ(frames[1].screen.pixels, both.pixels);
  EXPECT_EQ(frames[2].screen.pixels, both.pixels);
  EXPECT_EQ(frames[3].delay_cs, 100);
  EXPECT_EQ(frames[3].screen.pixels, s.pixels);
  std::remove(path.c_str());
}

TEST(RuntimeTimeLimitHeadless, RecordsPresentsUntilTheTimeIsUp) {
  HeadlessConfig c;
  c.width = 8;
  c.height = 8;
  zorb::RunOutputs out;
  out.end_ms = 3000;
  out.record_path = temp_path("zorb_gif_host.gif");
  // Declared before the wrapping host, so it is destroyed after it.
  HeadlessHost inner(c);
  std::string error;
  std::unique_ptr<zorb::TimeLimitHost> h = zorb::TimeLimitHost::create(inner, out, error);
  ASSERT_TRUE(h) << error;
  InputEvent ev;
  // The first picture is presented at the start and the second once the wait until 1000 ms is
  // over. Their reds, 100 and 200, tell them apart when the file is read back.
  for (int i = 1; i <= 2; ++i) {
    Surface s(8, 8, make_pixel(uint8_t(100 * i), 0, 0));
    h->present(s, Region(s.bounds()));
    h->wait_event(ev, uint64_t(i) * 1000);
  }
  // With no deadline from the caller, the wait ends at end_ms and reports it as a Close event.
  ASSERT_TRUE(h->wait_event(ev, std::nullopt));
  ASSERT_EQ(ev.kind, InputEvent::Kind::Close);
  Surface after(8, 8, make_pixel(0, 0, 255));
  // Presented after the time is up, so it must not reach the file: the checks below still find two
  // frames, the last one red and not blue.
  h->present(after, Region(after.bounds()));
  ASSERT_TRUE(h->finish(error)) << error;

  std::vector<GifFrame> frames = read_gif(out.record_path);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].delay_cs, 100);
  EXPECT_EQ(frames[1].delay_cs, 200);  // until the end of the run at 3 s
  EXPECT_EQ(frames[1].screen.at(0, 0), make_pixel(200, 0, 0));
  std::remove(out.record_path.c_str());

  // temp_path puts its prefix before the directory name, and that directory does not exist. The
  // recording cannot be opened, so create must return null with an error naming the file.
  out.record_path = temp_path("no_such_dir/r.gif");
  EXPECT_FALSE(zorb::TimeLimitHost::create(inner, out, error));
  EXPECT_NE(error.find("r.gif"), std::string::npos);
}

namespace {

struct MemoryGif {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  static int read(GifFileType* gif, GifByteType* to, int n) {
    auto* m = static_cast<MemoryGif*>(gif->UserData);
    const size_t k = std::min(size_t(n), m->bytes.size() - m->at);
    std::copy(m->bytes.begin() + long(m->at), m->bytes.begin() + long(m->at + k), to);
    m->at += k;
    return int(k);
  }
};

// indices (w x h, below 1 << bits) compressed in `parts` parts, in a GIF of
// one frame, decoded by giflib.
std::vector<uint8_t> lzw_round_trip(const std::vector<uint8_t>& indices, int w, int h, int bits,
                                    size_t parts) {
  zorb::GifLzw lzw;
  std::vector<zorb::LzwCodes> codes(parts);
  for (size_t k = 0; k < parts; ++k) {
    const size_t b = indices.size() * k / parts, e = indices.size() * (k + 1) / parts;
    lzw.encode_part(indices.data() + b, e - b, bits, k == 0, k + 1 == parts, codes[k]);
  }
  MemoryGif m;
  const uint8_t head[] = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h),
                          uint8_t(h >> 8), 0x77, 0, 0, 0x2C, 0, 0, 0, 0, uint8_t(w),
                          uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), uint8_t(0x80 | (bits - 1))};
  m.bytes.assign(head, head + sizeof head);
  for (int i = 0; i < (1 << bits); ++i) m.bytes.insert(m.bytes.end(), {uint8_t(i), 0, 0});
  zorb::GifLzw::put_image_data(codes.data(), parts, bits, m.bytes);
  m.bytes.push_back(0x3B);
  int err = 0;
  GifFileType* gif = DGifOpen(&m, &MemoryGif::read, &err);
  EXPECT_NE(gif, nullptr);
  if (!gif) return {};
  EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  std::vector<uint8_t> out;
  if (gif->ImageCount == 1)
    out.assign(gif->SavedImages[0].RasterBits, gif->SavedImages[0].RasterBits + size_t(w) * size_t(h));
  DGifCloseFile(gif, &err);
  return out;
}

}  // namespace

// The recorder's own LZW read back by giflib: every colour-table size,
// frames that fill the string table many times over, runs that make the
// longest strings, and frames compressed in parts (joined inside a byte).
TEST(GifRecording, OwnLzwDecodesToTheSameIndices) {
  struct Case {
    int w, h, bits;
    size_t parts;
    int run;  // how long a run of one index is
  };
  const Case cases[] = {{1, 1, 1, 1, 1},     {7, 3, 2, 1, 1},     {64, 64, 4, 1, 1},
                        {300, 200, 8, 1, 1}, {300, 200, 8, 1, 7}, {1024, 300, 8, 5, 1},
                        {1024, 300, 8, 3, 3}, {640, 480, 5, 8, 2}, {333, 77, 3, 2, 1},
                        {4000, 1, 8, 1, 4000}, {40, 20, 8, 8, 1},  {37, 3, 1, 3, 1},
                        {50, 9, 6, 7, 1}};
  uint32_t seed = 12345;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " bits " + std::to_string(c.bits) +
                 " parts " + std::to_string(c.parts));
    std::vector<uint8_t> idx(size_t(c.w) * size_t(c.h));
    uint8_t v = 0;
    for (size_t i = 0; i < idx.size(); ++i) {
      if (i % size_t(c.run) == 0) {
        seed = seed * 1103515245u + 12345u;
        v = uint8_t((seed >> 16) & ((1u << c.bits) - 1));
      }
      idx[i] = v;
    }
    EXPECT_EQ(lzw_round_trip(idx, c.w, c.h, c.bits, c.parts), idx);
  }
}
