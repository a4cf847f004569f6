// Recordings of real runs, decoded frame by frame, against the frames of
// the same runs recorded by the giflib-based recorder that came before the
// recorder's own encoder: tests/data/record_frames.txt holds, for each
// option's run, every frame's delay and a digest of the whole screen a
// viewer shows after it. Every pixel of every frame must come out the same.
//
// ZORB_WRITE_RECORD_FRAMES=1 writes that file from this build instead
// (only ever from a recorder whose output is known good).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "gif_frames.h"
#include "saver_harness.h"

using zorb_test::SaverRun;

namespace {

const char* kFixture = ZORB_SOURCE_DIR "/tests/data/record_frames.txt";

struct RecordedRun {
  const char* name;
  int option, speed, speedexp;
  const char* seconds;
  const char* command;  // the program's command line: the saver, or the setup window
};

const RecordedRun kRuns[] = {
    {"still", 1, 5, 47, "40", "/s"},
    {"floating", 2, 5, 47, "20", "/s"},
    {"expanding", 3, 5, 50, "20", "/s"},
    {"expanding-slow", 3, 9, 30, "60", "/s"},
    {"setup", 3, 5, 50, "10", "/c"},
};

// "DELAY DIGEST" a line, for each frame; the digest is FNV-1a over the
// red, green and blue of every pixel of the screen after the frame.
std::vector<std::string> decoded_frames(const std::string& path) {
  std::vector<std::string> out;
  zorb::test::for_each_gif_frame(path, [&](const zorb::Surface& screen, int delay_cs, int) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int y = 0; y < screen.height; ++y)
      for (int x = 0; x < screen.width; ++x) {
        const zorb::Pixel p = screen.at(x, y);
        for (uint8_t b : {zorb::pixel_r(p), zorb::pixel_g(p), zorb::pixel_b(p)}) hash = (hash ^ b) * 0x100000001b3ull;
      }
    std::ostringstream line;
    line << delay_cs << ' ' << std::hex << hash;
    out.push_back(line.str());
  });
  return out;
}

std::vector<std::string> fixture_frames(const std::string& name) {
  std::ifstream f(kFixture);
  std::vector<std::string> out;
  std::string line;
  bool in = false;
  while (std::getline(f, line)) {
    if (line.rfind("run ", 0) == 0) {
      in = line == "run " + name;
      continue;
    }
    if (in) out.push_back(line);
  }
  return out;
}

}  // namespace

TEST(RecordedRuns, DecodeToTheFramesOfTheGiflibRecorder) {
  const bool write = std::getenv("ZORB_WRITE_RECORD_FRAMES") != nullptr;
  std::string written;
  for (const RecordedRun& c : kRuns) {
    SCOPED_TRACE(c.name);
    SaverRun run;
    run.settings(zorb_test::ini_text(c.option, c.speed, c.speedexp, {0, 1}));
    const std::string gif = run.dir.path() + "/r.gif";
    const zorb::RunResult& r =
        run.run({"--clock", "1000", "--screen", "640x480", "--for", c.seconds, "--record", gif, c.command});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> got = decoded_frames(gif);
    ASSERT_FALSE(got.empty());
    if (write) {
      written += std::string("run ") + c.name + "\n";
      for (const std::string& l : got) written += l + "\n";
      continue;
    }
    const std::vector<std::string> want = fixture_frames(c.name);
    ASSERT_FALSE(want.empty()) << "no frames for this run in " << kFixture;
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "frame " << i;
  }
  if (write) {
    std::ofstream(kFixture, std::ios::binary) << written;
    GTEST_SKIP() << "wrote " << kFixture;
  }
}
