#include "gif_recorder.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <initializer_list>
#include <utility>
#include <vector>

#include "gif_lzw.h"
#include "printable.h"

namespace zorb {

namespace {

// Milliseconds to the nearest 1/100 s, the unit of GIF delays: 14 gives 1, 15 gives 2. Points in
// time are rounded, not the delays between them, so the rounding errors do not add up over a
// recording.
uint64_t to_cs(uint64_t ms) { return (ms + 5) / 10; }

// Sizes scratch for n elements. Grown, it is made room for `most` at once
// and nothing of it is copied: scratch is written before it is read.
template <class V>
void size_scratch(V& v, size_t n, size_t most) {
  if (n > v.capacity()) {
    v.clear();
    v.reserve(std::max(n, most));
  }
  v.resize(n);
}

// Pixel values to numbers from 1 (0: not in the table), for the colours
// of one frame: open addressing over a table at most half full, so a
// look-up is a multiply and a probe or two.
class PixelTable {
 public:
  explicit PixelTable(size_t expected = 256) {
    // The size stays a power of two, which slot() needs for its mask: 512 expected colours give
    // 1024 slots.
    size_t n = 16;
    while (n < 2 * expected) n *= 2;
    resize(n);
  }
  // The number stored for p; 0 when none is.
  uint32_t get(Pixel p) const { return slots_[slot(p)].value; }
  // Stores v (never 0) for p.
  void put(Pixel p, uint32_t v) {
    // Either p's own slot or the free one where it belongs.
    Slot& e = slots_[slot(p)];
    if (e.value == 0) {
      // Only a new key can make the table grow. Growing moves every slot, so `e` is no longer
      // valid and the put starts again.
      if (2 * (count_ + 1) > slots_.size()) {
        grow();
        put(p, v);
        return;
      }
      ++count_;
    }
    e = {p, v};
  }
  size_t size() const { return count_; }

  // Looks up every pixel of a row, as indices from 0 (the numbers less 1),
  // a run of equal pixels once; stops at the first pixel with no number and
  // returns how many were done.
  size_t get_row(const Pixel* row, size_t n, uint8_t* out) const {
    // Locals, so that the bytes written are not taken for the table.
    const Slot* const s = slots_.data();
    const size_t mask = slots_.size() - 1;
    const int shift = shift_;
    size_t x = 0;
    while (x < n) {
      const Pixel p = row[x];
      size_t i = size_t((uint32_t(p) * 0x9E3779B1u) >> shift);
      while (s[i].value != 0 && s[i].key != p) i = (i + 1) & mask;
      if (s[i].value == 0) break;
      const uint8_t v = uint8_t(s[i].value - 1);
      do out[x++] = v;
      while (x < n && row[x] == p);
    }
    return x;
  }

 private:
  struct Slot {
    Pixel key;
    uint32_t value;
  };
  // A slot is free when its value is 0, not its key, as 0 is also a pixel value. At least half the
  // slots are free, so the probing ends.
  size_t slot(Pixel p) const {
    const Slot* s = slots_.data();
    const size_t mask = slots_.size() - 1;
    size_t i = size_t((uint32_t(p) * 0x9E3779B1u) >> shift_);
    while (s[i].value != 0 && s[i].key != p) i = (i + 1) & mask;
    return i;
  }
  void resize(size_t n) {
    slots_.assign(n, Slot{0, 0});
    shift_ = 32;
    // Leaves the top log2(n) bits of the hash as the slot number: 16 slots give a shift of 28.
    for (size_t k = n; k > 1; k /= 2) --shift_;
    count_ = 0;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    // This also sets the count to 0; the puts below count the entries again.
    resize(old.size() * 2);
    for (const Slot& e : old)
      if (e.value) put(e.key, e.value);
  }
  std::vector<Slot> slots_;
  int shift_ = 32;
  size_t count_ = 0;
};

struct Palette {
  std::vector<Pixel> colours;  // at most 256
  bool exact = false;          // every colour of the picture is in it
  PixelTable index_of;         // every pixel value in the picture: its index + 1
};

int channel(Pixel p, int c) { return c == 0 ? pixel_r(p) : c == 1 ? pixel_g(p) : pixel_b(p); }

// Median cut over the picture's colour histogram: boxes of colours are split
// along their widest channel at the weighted median until there are 256.
void median_cut(std::vector<std::pair<Pixel, uint32_t>>& hist, Palette& pal) {
  struct Box {
    size_t begin, end;
  };
  // Returns the largest spread of the three channels and puts that channel in `ch`; on a tie the
  // earlier one wins.
  auto widest = [&](const Box& b, int& ch) {
    int best = -1;
    for (int c = 0; c < 3; ++c) {
      int lo = 255, hi = 0;
      for (size_t i = b.begin; i < b.end; ++i) {
        int v = channel(hist[i].first, c);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      if (hi - lo > best) {
        best = hi - lo;
        ch = c;
      }
    }
    return best;
  };
  std::vector<Box> boxes{{0, hist.size()}};
  while (boxes.size() < 256) {
    // boxes.size() stands for "none found": every box then has a single entry or no spread in any
    // channel, and the cut ends with fewer than 256 colours.
    size_t pick = boxes.size();
    int pick_range = 0, pick_ch = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].end - boxes[i].begin < 2) continue;
      int ch = 0;
      int range = widest(boxes[i], ch);
      if (range > pick_range) {
        pick = i;
        pick_range = range;
        pick_ch = ch;
      }
    }
    if (pick == boxes.size()) break;
    Box b = boxes[pick];
    // Sorting moves entries inside this box only, so the ranges of the other boxes stay right.
    std::sort(hist.begin() + long(b.begin), hist.begin() + long(b.end),
              [&](const auto& x, const auto& y) {
                return channel(x.first, pick_ch) < channel(y.first, pick_ch);
              });
    uint64_t total = 0;
    for (size_t i = b.begin; i < b.end; ++i) total += hist[i].second;
    uint64_t acc = 0;
    size_t mid = b.begin + 1;
    // Stopping before the last entry leaves both halves with at least one. Weights 5, 1, 1, 1
    // split after the first (5 * 2 >= 8); weights 1, 1, 6 never reach half in the loop and split
    // before the last.
    for (size_t i = b.begin; i < b.end - 1; ++i) {
      acc += hist[i].second;
      mid = i + 1;
      if (acc * 2 >= total) break;
    }
    boxes[pick] = {b.begin, mid};
    boxes.push_back({mid, b.end});
  }
  for (const Box& b : boxes) {
    uint64_t n = 0, r = 0, g = 0, bl = 0;
    for (size_t i = b.begin; i < b.end; ++i) {
      uint64_t w = hist[i].second;
      n += w;
      r += w * pixel_r(hist[i].first);
      g += w * pixel_g(hist[i].first);
      bl += w * pixel_b(hist[i].first);
    }
    // Taken before the push, so it is the new colour's index; with 256 boxes at most it fits a
    // byte.
    const uint8_t idx = uint8_t(pal.colours.size());
    // The average weighted by pixel count, rounded to nearest: one pixel of 10 and one of 11 give
    // (21 + 1) / 2 = 11. No box is empty, so n is not 0.
    pal.colours.push_back(make_pixel(uint8_t((r + n / 2) / n), uint8_t((g + n / 2) / n),
                                     uint8_t((bl + n / 2) / n)));
    for (size_t i = b.begin; i < b.end; ++i) pal.index_of.put(hist[i].first, uint32_t(idx) + 1);
  }
}

// The palette of the rectangle r of s, and every pixel's index into it
// (row by row, r.width() a row). Each run of equal pixels is looked up
// once, as a number in the order the colours first appear; those numbers
// become palette indices once the palette is known.
Palette make_palette(const Surface& s, const Rect& r, ScratchVector<uint8_t>& index) {
  PixelTable id_of(512);
  std::vector<Pixel> colour_of;  // by id - 1
  std::vector<uint32_t> count_of;
  thread_local std::vector<uint32_t> ids;  // every pixel's id - 1; scratch, reused
  const size_t total = size_t(r.width()) * size_t(r.height());
  ids.resize(total);
  uint32_t* out = ids.data();
  Pixel last = 0;
  uint32_t last_id = 0;
  bool any = false;
  for (int y = r.top; y < r.bottom; ++y) {
    const Pixel* row = s.row(y);
    for (int x = r.left; x < r.right; ++x) {
      if (!any || row[x] != last) {
        last = row[x];
        any = true;
        uint32_t id = id_of.get(last);
        if (id == 0) {
          colour_of.push_back(last);
          count_of.push_back(0);
          id = uint32_t(colour_of.size());
          id_of.put(last, id);
        }
        last_id = id - 1;
      }
      *out++ = last_id;
    }
  }
  for (size_t i = 0; i < total; ++i) ++count_of[ids[i]];
  Palette pal;
  if (colour_of.size() <= 256) {
    pal.exact = true;
    std::vector<Pixel> colours = colour_of;
    std::sort(colours.begin(), colours.end());
    for (Pixel p : colours) {
      pal.colours.push_back(p);
      pal.index_of.put(p, uint32_t(pal.colours.size()));
    }
  } else {
    std::vector<std::pair<Pixel, uint32_t>> hist;
    hist.reserve(colour_of.size());
    for (size_t i = 0; i < colour_of.size(); ++i) hist.emplace_back(colour_of[i], count_of[i]);
    std::sort(hist.begin(), hist.end());
    median_cut(hist, pal);
  }
  std::vector<uint8_t> to_index(colour_of.size());
  for (size_t i = 0; i < colour_of.size(); ++i)
    to_index[i] = uint8_t(pal.index_of.get(colour_of[i]) - 1);
  index.resize(total);
  uint8_t* dst = index.data();
  const uint8_t* map = to_index.data();
  const uint32_t* src = ids.data();
  for (size_t i = 0; i < total; ++i) dst[i] = map[src[i]];
  return pal;
}

// The smallest rectangle holding every pixel where a and b differ, looked
// for inside `within` only.
Rect difference(const Surface& a, const Surface& b, const Rect& within) {
  // a and b must be of one size: only a's bounds are checked.
  const Rect w = within.intersect(a.bounds());
  int top = -1, bottom = -1, left = w.right, right = -1;
  for (int y = w.top; y < w.bottom; ++y) {
    const Pixel* ra = a.row(y);
    const Pixel* rb = b.row(y);
    if (std::equal(ra + w.left, ra + w.right, rb + w.left)) continue;
    if (top < 0) top = y;
    bottom = y;
    // The row is known to differ inside w, so both scans stop there without a bounds test.
    int l = w.left;
    while (ra[l] == rb[l]) ++l;
    int rr = w.right - 1;
    while (ra[rr] == rb[rr]) --rr;
    left = std::min(left, l);
    right = std::max(right, rr);
  }
  if (top < 0) return {};
  // Right and bottom are exclusive, hence the + 1.
  return {left, top, right + 1, bottom + 1};
}

Rect hull(const Rect& a, const Rect& b) {
  // An empty rectangle adds nothing, so a hull can be built up starting from Rect{}.
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

}  // namespace

// The colours frames are written with: colours are only ever added, so
// that a frame carries the table as it stands and its pixels are looked up
// in a table kept from frame to frame, not one built for every frame. The
// screen shows few colours of its own (a picture's 256 at most, the
// background, the cursor), so the table is seldom started again. A table
// is never changed once a frame has it: one with more colours is a copy.
struct ColourTable {
  std::vector<Pixel> colours;  // at most 256
  PixelTable index_of{2048};   // colour -> its index + 1; sparse, for short probes
};

// One frame on its way to the file. The frames are encoded on worker
// threads, each from the table that the frame `lag` before it ended with
// (2 to 16 frames, by the screen's size), so that what is written depends
// on the frames alone, never on how many threads there are or how fast
// they ran.
struct GifRecorder::Job {
  // In: the frame's pixels (w x h), its place and delay, the table to start from.
  size_t most = 0;  // pixels a frame can have: the screen's
  ScratchVector<Pixel> pixels;
  Rect place;
  int delay_cs = 0;
  std::shared_ptr<const ColourTable> base;
  // On the way: the pixels as indices into a table of 1 << bits colours,
  // and the codes of each part of them, compressed on their own threads.
  ScratchVector<uint8_t> index;
  int bits = 1;
  std::vector<LzwCodes> parts;
  size_t parts_left = 0;  // with the encoder's lock held
  // Out: the frame's bytes, and the table it ended with.
  std::vector<uint8_t> bytes;
  std::shared_ptr<const ColourTable> table;
  bool done = false;     // encoded
  bool written = false;  // in the file
};

namespace {

void put(std::vector<uint8_t>& b, std::initializer_list<uint8_t> bytes) {
  for (uint8_t v : bytes) b.push_back(v);
}

void put16(std::vector<uint8_t>& b, int v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// Frames of more pixels than this are compressed in parts, up to 8 (as
// many whatever the threads, so that the file is the same): a part costs a
// clear code, and a table started again a little early.
constexpr size_t kPartPixels = 65536;
constexpr size_t kMaxParts = 8;

// Every pixel of the job's frame as an index into the table it starts
// from, with the colours it lacks added to a copy; false when they do not
// fit in 256.
bool map_colours(GifRecorder::Job& job, ScratchVector<uint8_t>& index,
                 std::shared_ptr<ColourTable>& grown) {
  const size_t w = size_t(job.place.width());
  const size_t h = size_t(job.place.height());
  size_scratch(index, w * h, job.most);
  const ColourTable* t = job.base.get();
  for (size_t y = 0; y < h; ++y) {
    const Pixel* row = job.pixels.data() + y * w;
    uint8_t* out = index.data() + y * w;
    // A row like the one above (a picture shown enlarged has many) has
    // its indices: colours are only ever added to the table.
    if (y > 0 && std::memcmp(row, row - w, w * sizeof(Pixel)) == 0) {
      std::memcpy(out, out - w, w);
      continue;
    }
    for (size_t x = 0; (x += t->index_of.get_row(row + x, w - x, out + x)) < w;) {
      if (t->colours.size() == 256) return false;
      if (!grown) {
        grown = std::make_shared<ColourTable>(*t);
        t = grown.get();
      }
      grown->colours.push_back(row[x]);
      grown->index_of.put(row[x], uint32_t(grown->colours.size()));
    }
  }
  return true;
}

// The first step of a frame: its pixels as indices, the table it ends
// with, and the bytes before its image data.
void map_job(GifRecorder::Job& job) {
  std::shared_ptr<ColourTable> grown;
  const std::vector<Pixel>* colours = nullptr;
  Palette own;
  if (map_colours(job, job.index, grown)) {
    job.table = grown ? std::shared_ptr<const ColourTable>(grown) : job.base;
    colours = &job.table->colours;
  } else {
    // More colours than a table holds: this frame's own palette (exact
    // when the frame has 256 colours or fewer, which then start the table
    // again; else cut down to 256 for this frame alone).
    const Surface s = Surface::over(job.pixels.data(), job.place.width(), job.place.height(),
                                    job.place.width());
    own = make_palette(s, s.bounds(), job.index);
    auto fresh = std::make_shared<ColourTable>();
    if (own.exact) {
      fresh->colours = own.colours;
      for (size_t i = 0; i < own.colours.size(); ++i)
        fresh->index_of.put(own.colours[i], uint32_t(i) + 1);
    }
    job.table = fresh;
    colours = &own.colours;
  }
  int bits = 1;
  while ((size_t(1) << bits) < colours->size()) ++bits;
  job.bits = bits;

  std::vector<uint8_t>& b = job.bytes;
  b.clear();
  // Graphic control: shown for delay_cs, left in place, nothing transparent.
  put(b, {0x21, 0xF9, 4, 0x04});
  put16(b, job.delay_cs);
  put(b, {0xFF, 0});
  // The image descriptor with its local colour table.
  b.push_back(0x2C);
  put16(b, job.place.left);
  put16(b, job.place.top);
  put16(b, job.place.width());
  put16(b, job.place.height());
  b.push_back(uint8_t(0x80 | (bits - 1)));
  for (size_t i = 0; i < (size_t(1) << bits); ++i) {
    const Pixel p = i < colours->size() ? (*colours)[i] : make_pixel(0, 0, 0);
    put(b, {pixel_r(p), pixel_g(p), pixel_b(p)});
  }
}

// Part k of count of the job's indices, compressed.
void compress_part(GifRecorder::Job& job, size_t k, size_t count, GifLzw& lzw) {
  const size_t n = job.index.size();
  const size_t begin = n * k / count, end = n * (k + 1) / count;
  lzw.encode_part(job.index.data() + begin, end - begin, job.bits, k == 0, k + 1 == count,
                  job.parts[k]);
}

// How many parts the job's indices are compressed in.
size_t part_count(const GifRecorder::Job& job) {
  return std::clamp<size_t>(job.index.size() / kPartPixels, 1, kMaxParts);
}

}  // namespace

// The frames in flight, in order, and the threads that encode them and
// write them to the file, one at a time and in order, as they are done.
struct GifRecorder::Encoder {
  Encoder(size_t lag, size_t most, OutputFile& file) : lag(lag), most(most), file(file) {
    unsigned n = std::thread::hardware_concurrency();
    n = n > 1 ? std::min<unsigned>(n - 1, unsigned(kMaxWorkers)) : 0;
    // The workers take no signals: those are the main thread's.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      for (unsigned i = 0; i < n; ++i) workers.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer threads, or none: the frames are encoded here instead.
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  ~Encoder() {
    {
      std::lock_guard<std::mutex> g(m);
      stop = true;
    }
    work_ready.notify_all();
    for (std::thread& t : workers) t.join();
  }

  // A job for the next frame, its buffers reused.
  std::unique_ptr<Job> job() {
    if (spare.empty()) {
      auto j = std::make_unique<Job>();
      j->most = most;
      return j;
    }
    std::unique_ptr<Job> j = std::move(spare.back());
    spare.pop_back();
    j->done = false;
    j->written = false;
    return j;
  }
  // Starts on the job: `base` is the table of the frame `lag` before.
  void submit(std::unique_ptr<Job> j) {
    if (workers.empty()) {
      map_job(*j);
      const size_t count = part_count(*j);
      j->parts.resize(count);
      for (size_t k = 0; k < count; ++k) compress_part(*j, k, count, inline_lzw);
      GifLzw::put_image_data(j->parts.data(), count, j->bits, j->bytes);
      j->done = true;
      order.push_back(std::move(j));
      std::unique_lock<std::mutex> g(m);
      write_done(g);
      return;
    }
    Job* raw = j.get();
    {
      std::lock_guard<std::mutex> g(m);
      order.push_back(std::move(j));
      todo.push_back({raw, kMap});
    }
    work_ready.notify_one();
  }
  // Waits until the oldest frame in flight is in the file and takes it
  // off; the table it ended with is the next frame's.
  void retire_oldest() {
    std::unique_lock<std::mutex> g(m);
    Job& oldest = *order.front();
    job_done.wait(g, [&] { return oldest.written; });
    latest = oldest.table;
    std::unique_ptr<Job> j = std::move(order.front());
    order.pop_front();
    --next_write;
    j->base.reset();
    j->table.reset();
    spare.push_back(std::move(j));
  }
  bool failed() const { return write_failed.load(std::memory_order_acquire); }

  // Writes the frames that are next in order and encoded, unless another
  // thread is at it; with m held.
  void write_done(std::unique_lock<std::mutex>& g) {
    while (!writing && next_write < order.size() && order[next_write]->done) {
      Job& j = *order[next_write];
      writing = true;
      g.unlock();
      if (!write_failed.load(std::memory_order_relaxed)) {
        file.write(j.bytes.data(), j.bytes.size());
        if (file.failed()) write_failed.store(true, std::memory_order_release);
      }
      g.lock();
      j.written = true;
      ++next_write;
      writing = false;
      job_done.notify_all();
    }
  }

  // A worker: maps a frame and then compresses its first part, leaving
  // the other parts to the others (ahead of the frames after it).
  void work() {
    GifLzw lzw;
    std::unique_lock<std::mutex> g(m);
    for (;;) {
      work_ready.wait(g, [&] { return stop || !todo.empty(); });
      if (stop) return;
      Task t = todo.front();
      todo.pop_front();
      Job& j = *t.job;
      size_t count = j.parts.size();
      if (t.part == kMap) {
        g.unlock();
        map_job(j);
        count = part_count(j);
        j.parts.resize(count);
        g.lock();
        j.parts_left = count;
        for (size_t k = count - 1; k >= 1; --k) todo.push_front({&j, k});
        if (count > 1) work_ready.notify_all();
        t.part = 0;
      }
      g.unlock();
      compress_part(j, t.part, count, lzw);
      g.lock();
      if (--j.parts_left > 0) continue;
      g.unlock();
      GifLzw::put_image_data(j.parts.data(), count, j.bits, j.bytes);
      g.lock();
      j.done = true;
      write_done(g);
    }
  }

  static constexpr size_t kMaxWorkers = 8;
  const size_t lag;
  const size_t most;  // a frame's pixels at most
  OutputFile& file;
  std::shared_ptr<const ColourTable> latest = std::make_shared<ColourTable>();
  std::deque<std::unique_ptr<Job>> order;  // submitted, not yet taken off
  size_t next_write = 0;                   // order[next_write] is the first not written
  bool writing = false;
  std::atomic<bool> write_failed{false};
  std::vector<std::unique_ptr<Job>> spare;
  GifLzw inline_lzw;
  std::mutex m;
  std::condition_variable work_ready, job_done;
  struct Task {
    Job* job;
    size_t part;  // kMap: the frame's first step
  };
  static constexpr size_t kMap = size_t(-1);
  std::deque<Task> todo;
  bool stop = false;
  std::vector<std::thread> workers;
};

GifRecorder::GifRecorder() = default;

GifRecorder::~GifRecorder() {
  enc_.reset();
  // An unfinished recording never takes the old file's place.
  file_.discard();
}

void GifRecorder::fail(const char* what) {
  if (error_.empty()) error_ = printable(path_, kPathShown) + ": " + what;
}

void GifRecorder::flush_bytes() {
  if (!bytes_.empty() && !file_.failed()) file_.write(bytes_.data(), bytes_.size());
  bytes_.clear();
}

bool GifRecorder::open(const std::string& path, int width, int height, std::string& error) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    error = printable(path, kPathShown) + ": screen size out of range for a GIF";
    return false;
  }
  if (!file_.open(path, error)) return false;
  bytes_.clear();
  // The header and the logical screen: 8 bits of colour resolution, no
  // global colour table (each frame carries its own).
  static const char kHeader[] = "GIF89a";
  for (int i = 0; i < 6; ++i) bytes_.push_back(uint8_t(kHeader[i]));
  put16(bytes_, width);
  put16(bytes_, height);
  put(bytes_, {0x77, 0, 0});
  // Loop for ever, so a recording can be watched over and over.
  static const char kApp[] = "NETSCAPE2.0";
  put(bytes_, {0x21, 0xFF, 11});
  for (int i = 0; i < 11; ++i) bytes_.push_back(uint8_t(kApp[i]));
  put(bytes_, {3, 1, 0, 0, 0});
  // Frames in flight: as many as 64 MB of the screen's pixels hold, 2 to 16.
  const size_t frame_bytes = size_t(width) * size_t(height) * (sizeof(Pixel) + 2);
  flush_bytes();
  enc_ = std::make_unique<Encoder>(std::clamp<size_t>((size_t(64) << 20) / frame_bytes, 2, 16),
                                   size_t(width) * size_t(height), file_);
  open_ = true;
  path_ = path;
  error_.clear();
  // Black at time 0: the first frame is the whole screen.
  shown_ = Surface(width, height);
  pending_.reset();
  take_pending(shown_, shown_.bounds());
  pending_cs_ = 0;
  return true;
}

void GifRecorder::take_pending(const Surface& from, const Rect& r) {
  if (!pending_) pending_ = enc_->job();
  pending_at_ = r;
  const size_t w = size_t(r.width());
  size_scratch(pending_->pixels, w * size_t(r.height()), pending_->most);
  Pixel* to = pending_->pixels.data();
  for (int y = r.top; y < r.bottom; ++y, to += w) std::memcpy(to, from.row(y) + r.left, w * sizeof(Pixel));
}

void GifRecorder::frame(const Surface& screen, const Region& changed, uint64_t t_ms) {
  if (!open_ || screen.width != shown_.width || screen.height != shown_.height) return;
  Rect d;
  for (const Rect& r : changed.rects()) d = hull(d, difference(screen, shown_, r));
  if (d.empty()) return;
  const uint64_t cs = std::max(to_cs(t_ms), pending_cs_);
  const size_t w = size_t(d.width());
  if (cs > pending_cs_) {
    write_pending(cs - pending_cs_);
    pending_cs_ = cs;
    // Outside d the screen is what is written: only d is new. Its rows
    // go to the frame and then, from the cache, to what is shown.
    pending_ = enc_->job();
    pending_at_ = d;
    size_scratch(pending_->pixels, w * size_t(d.height()), pending_->most);
    Pixel* to = pending_->pixels.data();
    for (int y = d.top; y < d.bottom; ++y, to += w) {
      std::memcpy(to, screen.row(y) + d.left, w * sizeof(Pixel));
      std::memcpy(shown_.row(y) + d.left, to, w * sizeof(Pixel));
    }
    return;
  }
  // A frame that would be shown for less than 1/100 s is dropped in
  // favour of the one that replaces it: the pending frame grows by d.
  for (int y = d.top; y < d.bottom; ++y)
    std::memcpy(shown_.row(y) + d.left, screen.row(y) + d.left, w * sizeof(Pixel));
  take_pending(shown_, hull(pending_at_, d));
}

bool GifRecorder::write_pending(uint64_t delay_cs) {
  std::unique_ptr<Job> j = std::move(pending_);
  if (!j || enc_->failed()) return false;
  constexpr uint64_t kMaxDelay = 65535;
  const int first = int(std::min(delay_cs, kMaxDelay));
  if (!submit(std::move(j), pending_at_, first)) return false;
  // The rest of a long delay: one-pixel frames of what is shown.
  for (uint64_t left = delay_cs - uint64_t(first); left > 0;) {
    const int d = int(std::min(left, kMaxDelay));
    std::unique_ptr<Job> one = enc_->job();
    one->pixels.resize(1);
    one->pixels[0] = shown_.row(0)[0];
    if (!submit(std::move(one), {0, 0, 1, 1}, d)) return false;
    left -= uint64_t(d);
  }
  return true;
}

bool GifRecorder::submit(std::unique_ptr<Job> j, const Rect& r, int delay_cs) {
  Encoder& e = *enc_;
  if (e.order.size() >= e.lag) e.retire_oldest();
  if (e.failed()) return false;
  j->place = r;
  j->delay_cs = delay_cs;
  j->base = e.latest;
  e.submit(std::move(j));
  return true;
}

bool GifRecorder::finish(uint64_t end_ms, std::string& error, bool put_in_place) {
  if (!open_) {
    error = error_.empty() ? "no recording is open" : error_;
    return false;
  }
  const uint64_t cs = std::max(to_cs(end_ms), pending_cs_ + 1);
  write_pending(cs - pending_cs_);
  while (!enc_->order.empty()) enc_->retire_oldest();
  enc_.reset();
  bytes_.push_back(0x3B);  // trailer
  flush_bytes();
  open_ = false;
  const bool ok = put_in_place ? file_.commit(error) : file_.finish(error);
  if (!ok) error_ = error;
  return ok;
}

}  // namespace zorb
