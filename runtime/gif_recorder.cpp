/*
 * Records screens as a looping GIF whose frames hold only the rectangle that changed, each with
 * its own palette. A GIF frame carries its own duration, so the newest screen waits in pending_
 * until a later one, or finish, shows how long it stood; written_ is the picture a viewer has by
 * then, and the two are compared to crop the next frame. The order is open, frame any number of
 * times, finish. giflib hands its output to put_bytes, which gathers it in bytes_ for file_. The
 * first error stays in error_, stops further frames and is reported by finish.
 */
#include "gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "printable.h"

namespace zorb {

namespace {

// Milliseconds to the nearest 1/100 s, the unit of GIF delays: 14 gives 1, 15 gives 2. Points in
// time are rounded, not the delays between them, so the rounding errors do not add up over a
// recording.
uint64_t to_cs(uint64_t ms) { return (ms + 5) / 10; }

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
Palette make_palette(const Surface& s, const Rect& r, std::vector<uint8_t>& index) {
  PixelTable id_of(512);
  std::vector<Pixel> colour_of;  // by id - 1
  std::vector<uint32_t> count_of;
  thread_local std::vector<uint32_t> ids;  // every pixel's id - 1; scratch, reused
  const size_t total = size_t(r.width()) * size_t(r.height());
  ids.resize(total);
  uint32_t* out = ids.data();
  Pixel last = 0;
  uint32_t last_id = 0;
  // Needed because the first pixel may equal the starting value of `last` without having an id
  // yet.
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
  // Up to 256 colours are kept exactly. Sorting makes the palette independent of the order in
  // which they appear.
  if (colour_of.size() <= 256) {
    std::vector<Pixel> colours = colour_of;
    std::sort(colours.begin(), colours.end());
    for (Pixel p : colours) {
      pal.colours.push_back(p);
      // The size after the push is the index + 1 that the table stores.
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

// Whether a and b hold the same pixels inside r.
bool same_in(const Surface& a, const Surface& b, const Rect& r) {
  for (int y = r.top; y < r.bottom; ++y)
    if (!std::equal(a.row(y) + r.left, a.row(y) + r.right, b.row(y) + r.left)) return false;
  return true;
}

}  // namespace

GifRecorder::~GifRecorder() {
  // Closing still sends the GIF's last byte through put_bytes, so it comes before the file is
  // discarded.
  if (gif_) {
    int err = 0;
    EGifCloseFile(gif_, &err);
  }
  // An unfinished recording never takes the old file's place.
  file_.discard();
}

void GifRecorder::fail(const char* what) {
  if (error_.empty()) error_ = printable(path_, kPathShown) + ": " + what;
}

// giflib's output callback; UserData is the recorder given to EGifOpen. Returning anything but n
// tells giflib that the write failed.
int GifRecorder::put_bytes(GifFileType* gif, const unsigned char* data, int n) {
  auto* self = static_cast<GifRecorder*>(gif->UserData);
  if (self->file_.failed()) return 0;
  self->bytes_.insert(self->bytes_.end(), data, data + n);
  if (self->bytes_.size() >= 65536) self->flush_bytes();
  return self->file_.failed() ? 0 : n;
}

void GifRecorder::flush_bytes() {
  if (!bytes_.empty()) file_.write(bytes_.data(), bytes_.size());
  bytes_.clear();
}

bool GifRecorder::open(const std::string& path, int width, int height, std::string& error) {
  // A GIF stores its width and height in 16 bits each.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    error = printable(path, kPathShown) + ": screen size out of range for a GIF";
    return false;
  }
  if (!file_.open(path, error)) return false;
  bytes_.clear();
  int err = 0;
  GifFileType* gif = EGifOpen(this, &GifRecorder::put_bytes, &err);
  if (!gif) {
    file_.discard();
    const char* msg = GifErrorString(err);
    error = printable(path, kPathShown) + ": cannot be written (" + (msg ? msg : "unknown error") + ")";
    return false;
  }
  // GIF89a, which the loop and delay extensions need.
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_ERROR) {
    error = printable(path, kPathShown) + ": cannot be written";
    EGifCloseFile(gif, &err);
    file_.discard();
    return false;
  }
  // Loop for ever, so a recording can be watched over and over.
  static const unsigned char kApp[] = "NETSCAPE2.0";
  // The sub-block's id, then the loop count in 16 bits, where 0 means without end.
  static const unsigned char kLoop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, 11, kApp) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, 3, kLoop) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif) == GIF_ERROR) {
    error = printable(path, kPathShown) + ": cannot be written";
    EGifCloseFile(gif, &err);
    file_.discard();
    return false;
  }
  // Set only once the whole header is accepted; frame and finish take a null gif_ as no open
  // recording.
  gif_ = gif;
  path_ = path;
  error_.clear();
  pending_ = Surface(width, height);
  pending_cs_ = 0;
  pending_changed_ = Rect{};
  written_ = Surface(width, height);
  any_written_ = false;
  return true;
}

// `changed` must cover whatever differs from the last screen given: pixels outside it are neither
// compared nor copied. A screen of another size is passed over.
void GifRecorder::frame(const Surface& screen, const Region& changed, uint64_t t_ms) {
  if (!gif_ || screen.width != pending_.width || screen.height != pending_.height) return;
  Region parts = changed;
  parts.intersect(screen.bounds());
  bool same = true;
  for (const Rect& r : parts.rects()) same = same && same_in(screen, pending_, r);
  // An unchanged screen writes nothing; the waiting frame just stands longer.
  if (same) return;
  // Time never runs backwards here: an earlier t_ms counts as the waiting frame's own time.
  const uint64_t cs = std::max(to_cs(t_ms), pending_cs_);
  // A frame that would be shown for less than 1/100 s is dropped in
  // favour of the one that replaces it.
  if (cs > pending_cs_) {
    // The old picture must go out before the copy below overwrites it. For screens at 100 and 102
    // ms both times are 10, so nothing is written and the second replaces the first.
    write_pending(cs - pending_cs_);
    pending_cs_ = cs;
  }
  for (const Rect& r : parts.rects()) {
    for (int y = r.top; y < r.bottom; ++y)
      std::copy(screen.row(y) + r.left, screen.row(y) + r.right, pending_.row(y) + r.left);
    pending_changed_ = hull(pending_changed_, r);
  }
}

bool GifRecorder::write_pending(uint64_t delay_cs) {
  if (!error_.empty()) return false;
  // The first frame covers the whole screen. Later ones hold what really differs from written_, so
  // a pixel that changed and changed back does not count.
  Rect r = any_written_ ? difference(pending_, written_, pending_changed_) : pending_.bounds();
  if (r.empty()) r = {0, 0, 1, 1};  // unchanged: a one-pixel frame carries the delay
  constexpr uint64_t kMaxDelay = 65535;
  // A delay has 16 bits, so a longer one is shared out: 100000 becomes 65535 here and 34465 on a
  // one-pixel frame in the loop below.
  const int first = int(std::min(delay_cs, kMaxDelay));
  if (!put_frame(pending_, r, first)) return false;
  any_written_ = true;
  for (int y = pending_changed_.top; y < pending_changed_.bottom; ++y)
    std::copy(pending_.row(y) + pending_changed_.left, pending_.row(y) + pending_changed_.right,
              written_.row(y) + pending_changed_.left);
  pending_changed_ = Rect{};
  for (uint64_t left = delay_cs - uint64_t(first); left > 0;) {
    const int d = int(std::min(left, kMaxDelay));
    if (!put_frame(pending_, {0, 0, 1, 1}, d)) return false;
    left -= uint64_t(d);
  }
  return true;
}

bool GifRecorder::put_frame(const Surface& s, const Rect& r, int delay_cs) {
  thread_local std::vector<uint8_t> index;  // scratch, reused
  Palette pal = make_palette(s, r, index);
  // A GIF colour table has a power of two entries, at least 2: five colours take a table of 8, the
  // rest black.
  int map_size = 2;
  while (map_size < int(pal.colours.size())) map_size *= 2;
  std::vector<GifColorType> colours(size_t(map_size), GifColorType{0, 0, 0});
  for (size_t i = 0; i < pal.colours.size(); ++i)
    colours[i] = {pixel_r(pal.colours[i]), pixel_g(pal.colours[i]), pixel_b(pal.colours[i])};
  ColorMapObject* map = GifMakeMapObject(map_size, colours.data());
  if (!map) {
    fail("out of memory");
    return false;
  }

  GraphicsControlBlock gcb{};
  // The picture stays when the next frame comes, which lets that frame hold only its changed
  // rectangle.
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = delay_cs;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  // The control block applies to the image that follows it, so it must be written first.
  bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_ERROR &&
            EGifPutImageDesc(gif_, r.left, r.top, r.width(), r.height(), false, map) != GIF_ERROR;
  // giflib keeps its own copy of the map, so this one is freed whether or not the writes worked.
  GifFreeMapObject(map);
  for (int y = 0; ok && y < r.height(); ++y)
    ok = EGifPutLine(gif_, index.data() + size_t(y) * size_t(r.width()), r.width()) != GIF_ERROR;
  if (!ok) {
    fail("cannot be written");
    return false;
  }
  return true;
}

bool GifRecorder::finish(uint64_t end_ms, std::string& error, bool put_in_place) {
  if (!gif_) {
    error = error_.empty() ? "no recording is open" : error_;
    return false;
  }
  // The last picture gets at least 1/100 s, even when end_ms is its own time: at 1000 ms, 100
  // becomes 101.
  const uint64_t cs = std::max(to_cs(end_ms), pending_cs_ + 1);
  // The result can be passed over, as a failure is kept in error_ and looked at below.
  write_pending(cs - pending_cs_);
  int err = 0;
  if (EGifCloseFile(gif_, &err) == GIF_ERROR) fail("cannot be written");
  gif_ = nullptr;
  // Closing adds the GIF's last byte to bytes_, so the flush must follow it.
  flush_bytes();
  if (!error_.empty() && !file_.failed()) {
    // giflib's own failure; a failed write has the system's reason instead.
    file_.discard();
    error = error_;
    return false;
  }
  const bool ok = put_in_place ? file_.commit(error) : file_.finish(error);
  // Kept so that a second call to finish gives the same reason.
  if (!ok) error_ = error;
  return ok;
}

}  // namespace zorb
