// The devices the screen can be made with (zorb/screen_device.h).
#include "zorb/screen_device.h"

#include <algorithm>
#include <cstring>

#include "zorb/core.h"
#include "zorb/host.h"
#include "zorb/run_state.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZORB_DEVICE_AVX2 1
#endif

namespace zorb {

namespace {

#ifdef ZORB_DEVICE_AVX2
const bool g_avx2 = __builtin_cpu_supports("avx2");

// The whole 32-pixel blocks from the start of the row that hold only p.
__attribute__((target("avx2"))) int same_blocks_from_start(const Pixel* row, int n, Pixel p) {
  const __m256i v = _mm256_set1_epi32(int(p));
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i* q = reinterpret_cast<const __m256i*>(row + i);
    const __m256i a = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_loadu_si256(q), v),
                                       _mm256_cmpeq_epi32(_mm256_loadu_si256(q + 1), v));
    const __m256i b = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_loadu_si256(q + 2), v),
                                       _mm256_cmpeq_epi32(_mm256_loadu_si256(q + 3), v));
    if (_mm256_movemask_epi8(_mm256_and_si256(a, b)) != -1) break;
  }
  return i;
}

// The whole 32-pixel blocks at the end of the row that hold only p.
__attribute__((target("avx2"))) int same_blocks_from_end(const Pixel* row, int n, Pixel p) {
  const __m256i v = _mm256_set1_epi32(int(p));
  int i = n;
  for (; i >= 32; i -= 32) {
    const __m256i* q = reinterpret_cast<const __m256i*>(row + i - 32);
    const __m256i a = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_loadu_si256(q), v),
                                       _mm256_cmpeq_epi32(_mm256_loadu_si256(q + 1), v));
    const __m256i b = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_loadu_si256(q + 2), v),
                                       _mm256_cmpeq_epi32(_mm256_loadu_si256(q + 3), v));
    if (_mm256_movemask_epi8(_mm256_and_si256(a, b)) != -1) break;
  }
  return n - i;
}
#endif

// Index of the first of n pixels that is not p (n when all are), a block
// at a time first.
int first_other(const Pixel* row, int n, Pixel p) {
  int i = 0;
#ifdef ZORB_DEVICE_AVX2
  if (g_avx2) i = same_blocks_from_start(row, n, p);
#endif
  for (; i + 8 <= n; i += 8) {
    Pixel diff = 0;
    for (int k = 0; k < 8; ++k) diff |= row[i + k] ^ p;
    if (diff) break;
  }
  while (i < n && row[i] == p) ++i;
  return i;
}

// One past the last of n pixels that is not p (0 when all are p).
int last_other(const Pixel* row, int n, Pixel p) {
  int i = n;
#ifdef ZORB_DEVICE_AVX2
  if (g_avx2) i = n - same_blocks_from_end(row, n, p);
#endif
  for (; i >= 8; i -= 8) {
    Pixel diff = 0;
    for (int k = 1; k <= 8; ++k) diff |= row[i - k] ^ p;
    if (diff) break;
  }
  while (i > 0 && row[i - 1] == p) --i;
  return i;
}


// A band of rows sent to the host's side: about 64 KB, so that the client
// never holds a large change whole.
constexpr size_t kBandBytes = 64 * 1024;

int band_rows(int width, int height) {
  return std::max(1, std::min(height, int(kBandBytes / (size_t(width) * sizeof(Pixel)))));
}

}  // namespace

// --- the platform's own pixels ---------------------------------------------------

void OwnPixels::mark(const Rect& r) {
  if (screen_ && !r.empty()) mark_dirty(r);
}

// Only the pixels that were not `p` before are marked (the smallest
// rectangle holding them): painting the black background over a black
// screen changes nothing.
void OwnPixels::fill(const Rect& r, Pixel p) {
  const int n = r.width();
  if (n <= 0) return;
  int left = n, right = 0, top = -1, bottom = -1;
  for (int y = r.top; y < r.bottom; ++y) {
    Pixel* row = s_->row(y) + r.left;
    const int a = first_other(row, n, p);
    if (a == n) continue;
    const int b = last_other(row + a, n - a, p) + a;
    std::fill(row + a, row + b, p);
    left = std::min(left, a);
    right = std::max(right, b);
    if (top < 0) top = y;
    bottom = y + 1;
  }
  if (top >= 0) mark(Rect{r.left + left, top, r.left + right, bottom});
}

Surface* OwnPixels::rows(const Rect& r) {
  band_at_ = r;
  band_ = Surface::over(s_->row(r.top) + r.left, r.width(), r.height(), s_->width);
  return &band_;
}

void OwnPixels::rows_drawn() { mark(band_at_); }

void OwnPixels::show_picture(PictureSource& pic, const Rect& part, int x, int y) {
  uint64_t key = 0;
  const Pixel* px = pic.converted(key);
  const int w = part.width();
  for (int j = 0; j < part.height(); ++j) {
    Pixel* out = s_->row(y + j) + x;
    if (px)
      std::memcpy(out, px + size_t(part.top + j) * size_t(pic.width) + size_t(part.left),
                  size_t(w) * sizeof(Pixel));
    else
      pic.convert(part.top + j, part.left, w, out);
  }
  const Rect at = Rect::xywh(x, y, w, part.height());
  mark(at);
  if (px && pictures_) {
    // The host may show it from its own copy: then it needs no present.
    const Surface picture = Surface::over(const_cast<Pixel*>(px), pic.width, pic.height, pic.width);
    if (pictures_->show_picture(key, picture, part, x, y)) mark_shown(at);
  }
}

// --- the screen on the host's side ---------------------------------------------------

void HostScreen::fill(const Rect& r, Pixel p) {
  // What the host held there is not known here.
  host_->fill(r, p);
  if (p != screen_solid().colour) note_drawn_on_server(r);
}

Surface* HostScreen::rows(const Rect& r) {
  const int band = band_rows(r.width(), r.height());
  Surface* room = host_->put_area(r.width(), band);
  if (!room) {
    // No room on the host's side: the screen is ours from here on.
    screen_pixels_needed();
    return screen_device().rows(r);
  }
  band_at_ = Rect{r.left, r.top, r.right, r.top + band};
  return room;
}

void HostScreen::rows_drawn() {
  host_->put(Rect{0, 0, band_at_.width(), band_at_.height()}, band_at_.left, band_at_.top);
  note_drawn_on_server(band_at_);
}

void HostScreen::show_picture(PictureSource& pic, const Rect& part, int x, int y) {
  const bool sent = pic.lasting_key ? send_kept(pic, part, x, y) : send_part(pic, part, x, y);
  if (sent) {
    note_drawn_on_server(Rect::xywh(x, y, part.width(), part.height()));
    return;
  }
  // No room on the host's side: the screen is ours from here on.
  screen_pixels_needed();
  screen_device().show_picture(pic, part, x, y);
}

Surface& HostScreen::pixels() {
  screen_pixels_needed();
  return screen_device().pixels();
}

// A picture that stays as it is (a locked resource) is named, not converted:
// the host shows it from its copy, or is sent it once, converted into put
// areas a band at a time (so the client keeps no converted copy of it at
// all); failing that, the part alone goes in a put. False when the host has
// no room.
bool HostScreen::send_kept(PictureSource& pic, const Rect& part, int x, int y) {
  ServerScreen& host = *host_;
  const uint64_t key = pic.lasting_key;
  if (host.show_picture(key, Surface(), part, x, y)) return true;
  if (keep(pic) && host.show_picture(key, Surface(), part, x, y)) return true;
  Surface* area = host.put_area(part.width(), part.height());
  if (!area) return false;
  for (int j = 0; j < part.height(); ++j) pic.convert(part.top + j, part.left, part.width(), area->row(j));
  host.put(Rect{0, 0, part.width(), part.height()}, x, y);
  return true;
}

bool HostScreen::keep(PictureSource& pic) {
  ServerScreen& host = *host_;
  const int w = pic.width, h = pic.height;
  if (!host.begin_picture(pic.lasting_key, w, h)) return false;
  const int band = band_rows(w, h);
  for (int top = 0; top < h; top += band) {
    const int rows = std::min(band, h - top);
    Surface* area = host.put_area(w, rows);
    if (!area) return false;
    for (int j = 0; j < rows; ++j) pic.convert(top + j, 0, w, area->row(j));
    host.picture_rows(top);
  }
  return true;
}

// A picture that stays as it is, scaled by the host from its copy: one
// request instead of the scaled rows. It is sent to be kept once.
bool HostScreen::show_scaled(PictureSource& pic, const Rect& from, const Rect& to, const Rect& clip) {
  const uint64_t key = pic.lasting_key;
  if (!key) return false;
  bool shown = host_->show_scaled(key, from, to, clip);
  if (!shown && sent_for_scaling_ != key) {
    sent_for_scaling_ = key;
    shown = keep(pic) && host_->show_scaled(key, from, to, clip);
  }
  if (shown) note_drawn_on_server(clip);
  return shown;
}

// Any other picture: from its converted pixels when they are at hand, as
// the host's copy of them where it keeps one, else its rows converted into
// a put area.
bool HostScreen::send_part(PictureSource& pic, const Rect& part, int x, int y) {
  ServerScreen& host = *host_;
  uint64_t key = 0;
  const Pixel* px = pic.converted(key);
  if (px) {
    const Surface picture = Surface::over(const_cast<Pixel*>(px), pic.width, pic.height, pic.width);
    if (host.show_picture(key, picture, part, x, y)) return true;
  }
  Surface* room = host.put_area(part.width(), part.height());
  if (!room) return false;
  for (int j = 0; j < part.height(); ++j) {
    Pixel* out = room->row(j);
    if (px)
      std::memcpy(out, px + size_t(part.top + j) * size_t(pic.width) + size_t(part.left),
                  size_t(part.width()) * sizeof(Pixel));
    else
      pic.convert(part.top + j, part.left, part.width(), out);
  }
  host.put(Rect{0, 0, part.width(), part.height()}, x, y);
  return true;
}

// --- nothing kept ---------------------------------------------------------------

Surface* NothingKept::rows(const Rect& r) {
  screen_pixels_needed();
  return screen_device().rows(r);
}

Surface& NothingKept::pixels() {
  screen_pixels_needed();
  return screen_device().pixels();
}

}  // namespace zorb
