// Records presented frames as an animated GIF, each frame shown for as long
// as it stood on the screen. Delays are kept on a running 1/100 s clock, so
// rounding never adds up: the animation lasts as long as the run did.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output_file.h"
#include "zorb/gfx.h"

namespace zorb {

class GifRecorder {
 public:
  struct Job;  // a frame on its way to the file

  GifRecorder();
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;
  ~GifRecorder();

  // Creates the file (aside, see OutputFile) for a width x height screen
  // that is black at time 0.
  bool open(const std::string& path, int width, int height, std::string& error);
  bool is_open() const { return open_; }

  // The screen looks like `screen` from `t_ms` on (t_ms never decreases).
  void frame(const Surface& screen, uint64_t t_ms) { frame(screen, Region(screen.bounds()), t_ms); }
  // The same, when `screen` differs from the last frame only inside
  // `changed`: only that part is read and compared.
  void frame(const Surface& screen, const Region& changed, uint64_t t_ms);

  // Writes the last frame, lasting until `end_ms`, and closes the file; it
  // is put in place unless `put_in_place` is false (then output().commit()
  // does that). On failure the old file stays as it was.
  bool finish(uint64_t end_ms, std::string& error, bool put_in_place = true);
  OutputFile& output() { return file_; }

 private:
  // Writes the pending frame, shown for delay_cs; there is none after.
  bool write_pending(uint64_t delay_cs);
  // Starts on the job: a frame of the screen's rectangle r, its pixels in it.
  bool submit(std::unique_ptr<Job> j, const Rect& r, int delay_cs);
  // The pending frame: the rectangle r of `from`.
  void take_pending(const Surface& from, const Rect& r);
  void fail(const char* what);
  void flush_bytes();

  struct Encoder;
  OutputFile file_;
  std::vector<uint8_t> bytes_;  // written to file_ a block at a time
  bool open_ = false;
  std::unique_ptr<Encoder> enc_;
  std::string path_;
  std::string error_;  // first write failure, reported by finish()
  // What a viewer shows once the pending frame is written: the screen as
  // last recorded. The pending frame holds its own copy of the rectangle
  // where it differs from what is written before it, taken as the screen
  // is presented, so that the screen's pixels are read once.
  Surface shown_;
  std::unique_ptr<Job> pending_;
  Rect pending_at_;
  uint64_t pending_cs_ = 0;
};

}  // namespace zorb
