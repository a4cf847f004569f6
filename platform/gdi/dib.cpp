// Device-independent bitmap output: SetDIBitsToDevice and StretchDIBits.
//
// Supported: uncompressed (BI_RGB) DIBs of 1, 4, 8 and 24 bits per pixel
// with a BITMAPINFOHEADER (biSize >= 40), bottom-up (positive height) or
// top-down (negative height), colours from the DIB's own colour table
// (DIB_RGB_COLORS) or from the DC's selected palette (DIB_PAL_COLORS).
//
// Source coordinates. Source rectangles and scan-line numbers are measured
// from the bottom-left corner of the picture as it is shown, y growing
// upwards, whichever way the rows are stored: scan line 0 is the bottom row
// of the picture. A top-down DIB only changes where a scan line is found in
// memory.
//
// What is read. The colour table is read for min(colour count, 2^bits)
// entries at lpbmi + biSize; pixel indices at or beyond the colour count give
// black. From the bits only rows that lie inside the picture and inside the
// scan-line band are read, and of each row only its pixel bytes (only those
// drawn, unless the band is the whole picture: see below), so no read goes
// beyond stride x rows-in-band bytes
// (stride = the row length padded to 4 bytes). The caller must make sure the
// bits hold that much; the bits pointer carries no length.
//
// Pictures drawn again. A call that can read the whole picture (every
// StretchDIBits call, and SetDIBitsToDevice with a band of all scan lines)
// remembers the picture's bits as it saw them: the pixel bytes of every row
// (never the padding, so still inside stride x rows), the header's sizes and
// the colours its indices stand for. When the next call shows the same
// pointer, sizes, colours and bytes (compared in full, so a DIB in memory the
// program writes is never shown stale), the picture is converted to screen
// pixels once, and from then on every call copies converted pixels instead
// of looking each one up. Bits inside a locked resource (zorb/read_only.h)
// cannot change while the same resource stays loaded: for them the
// resource's identity stands in for the bytes, which are neither kept nor
// compared. One picture is kept (kCachedPictureCount; a new
// one takes its place); pictures over kMaxCachedPixels are not kept. Like
// the rest of GDI this serves one thread.
//
// Output goes to the DC's surface at client coordinates + the DC origin,
// clipped per rectangle of the DC's clip region and to the surface.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "win16.h"
#include "zorb/gdi.h"
#include "changes.h"
#include "gdi_objects.h"
#include "zorb/handles.h"
#include "zorb/read_only.h"
#include "zorb/run_state.h"
#include "zorb/screen_device.h"
#include "zorb/trace.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZORB_DIB_AVX2 1
#endif

namespace zorb {
namespace {

constexpr Pixel kBlack = make_pixel(0, 0, 0);

struct DibInfo {
  int64_t width = 0;
  int64_t height = 0;  // number of rows, always positive
  bool top_down = false;
  int bits = 0;
  int64_t stride = 0;  // bytes per stored row
  Pixel lut[256];      // index -> screen pixel (1, 4 and 8 bits)
};

// Rows are converted and enlarged with AVX2 where the processor has it;
// the plain code does the same everywhere else (and when a test asks).
bool g_vector_rows = dib_vector_rows_available();
bool g_use_cache = true;

uint16_t read_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Reads the header and builds the colour lookup table. False for anything
// this GDI does not draw.
bool read_dib_info(const BITMAPINFO* bmi, UINT usage, const DC& dc, DibInfo& d) {
  if (!bmi) return false;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB)
    return false;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24)
    return false;
  if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return false;
  if (h.biWidth <= 0 || h.biHeight == 0) return false;

  d.width = h.biWidth;
  d.top_down = h.biHeight < 0;
  d.height = d.top_down ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  d.bits = h.biBitCount;
  d.stride = (d.width * d.bits + 31) / 32 * 4;
  if (d.bits == 24) return true;

  // Colour count: biClrUsed when set, else 2^bits. Only the entries a pixel
  // can name are read.
  const int64_t max_index = int64_t(1) << d.bits;
  const int64_t count = h.biClrUsed ? std::min<int64_t>(h.biClrUsed, max_index) : max_index;
  const uint8_t* table = reinterpret_cast<const uint8_t*>(bmi) + h.biSize;
  std::fill(std::begin(d.lut), std::end(d.lut), kBlack);
  if (usage == DIB_RGB_COLORS) {
    for (int64_t i = 0; i < count; ++i) {
      const uint8_t* q = table + 4 * i;  // RGBQUAD: blue, green, red, reserved
      d.lut[i] = make_pixel(q[2], q[1], q[0]);
    }
  } else {
    // 16-bit indices into the DC's palette; an index past its end is black.
    const Palette* pal = handles().get<Palette>(dc.palette);
    for (int64_t i = 0; i < count; ++i) {
      const uint16_t k = read_u16(table + 2 * i);
      if (pal && k < pal->entries.size()) {
        const PALETTEENTRY& e = pal->entries[k];
        d.lut[i] = make_pixel(e.peRed, e.peGreen, e.peBlue);
      }
    }
  }
  return true;
}

// One pixel of a stored row.
inline Pixel pixel_at(const DibInfo& d, const uint8_t* row, int64_t x) {
  switch (d.bits) {
    case 8:
      return d.lut[row[x]];
    case 4:
      return d.lut[(x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)];
    case 1:
      return d.lut[(row[x >> 3] >> (7 - (x & 7))) & 1];
    default: {
      const uint8_t* p = row + 3 * x;  // blue, green, red
      return make_pixel(p[2], p[1], p[0]);
    }
  }
}

#ifdef ZORB_DIB_AVX2
// 8-bit rows with AVX2, eight pixels a step: the eight table entries are
// loaded one by one (a gather is slower on many processors) and stored at
// once. The last, partial step is done one pixel at a time, so nothing
// outside the n indices is read and nothing outside the n pixels written.
__attribute__((target("avx2"))) void convert8_avx2(const uint8_t* s, int n, const Pixel* lut,
                                                   Pixel* out) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i px = _mm256_setr_epi32(int(lut[s[i]]), int(lut[s[i + 1]]), int(lut[s[i + 2]]),
                                         int(lut[s[i + 3]]), int(lut[s[i + 4]]), int(lut[s[i + 5]]),
                                         int(lut[s[i + 6]]), int(lut[s[i + 7]]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), px);
  }
  for (; i < n; ++i) out[i] = lut[s[i]];
}

// A shrunk 8-bit row: destination pixel k shows the table entry of index
// s[pick[k]]; eight pixels looked up one by one and stored at once.
__attribute__((target("avx2"))) void shrink8_avx2(const uint8_t* s, const int32_t* pick, int n,
                                                  const Pixel* lut, Pixel* out) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const int32_t* p = pick + i;
    const __m256i px = _mm256_setr_epi32(int(lut[s[p[0]]]), int(lut[s[p[1]]]), int(lut[s[p[2]]]),
                                         int(lut[s[p[3]]]), int(lut[s[p[4]]]), int(lut[s[p[5]]]),
                                         int(lut[s[p[6]]]), int(lut[s[p[7]]]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), px);
  }
  for (; i < n; ++i) out[i] = lut[s[pick[i]]];
}

#endif

// Converts n pixels of a stored row, from pixel x on, to screen pixels.
void convert_row(const DibInfo& d, const uint8_t* row, int64_t x, int n, Pixel* out) {
  if (d.bits == 8) {
    const uint8_t* s = row + x;
#ifdef ZORB_DIB_AVX2
    if (g_vector_rows) {
      convert8_avx2(s, n, d.lut, out);
      return;
    }
#endif
    // Through the lookup table.
    const Pixel* lut = d.lut;
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // Eight indices per load; two pixels per store.
      for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, s + i, 8);
        for (int k = 0; k < 8; k += 2) {
          const uint64_t pair = uint64_t(lut[(v >> (8 * k)) & 0xFF]) |
                                uint64_t(lut[(v >> (8 * k + 8)) & 0xFF]) << 32;
          std::memcpy(out + i + k, &pair, 8);
        }
      }
    }
    for (; i < n; ++i) out[i] = lut[s[i]];
  } else if (d.bits == 24) {
    const uint8_t* p = row + 3 * x;
    for (int i = 0; i < n; ++i, p += 3) out[i] = make_pixel(p[2], p[1], p[0]);
  } else {
    for (int i = 0; i < n; ++i) out[i] = pixel_at(d, row, x + i);
  }
}

// --- pictures converted once ------------------------------------------------------

// One picture: the saver shows one picture for a whole drift or expansion,
// and a second one would cost a third of a megabyte for the still option
// alone, whose ticks are seconds apart.
constexpr int kCachedPictureCount = 1;
constexpr int64_t kMaxCachedPixels = int64_t(1) << 17;  // 512 KB of screen pixels
constexpr int kCacheSlack = 8;  // pixels past the last row: pick_enlarged reads up to 7 on

struct CachedPicture {
  const uint8_t* bits = nullptr;  // where the bits were
  int64_t width = 0, height = 0;
  bool top_down = false;
  int bpp = 0;
  Pixel lut[256];
  uint64_t identity = 0;       // of the read-only block holding the bits; 0: none
  std::vector<uint8_t> seen;   // without one: the pixel bytes of every stored row, as last read
  std::vector<Pixel> pixels;   // converted, top row first, `width` a row; + kCacheSlack
  bool converted = false;
  uint64_t key = 0;  // names these converted pixels, new at every conversion (ServerPictures)
  uint64_t last_use = 0;
};

struct PictureCache {
  CachedPicture slot[kCachedPictureCount];
  uint64_t clock = 0;
};

PictureCache& picture_cache() {
  static PictureCache c;
  return c;
}

// Bytes of a stored row that hold pixels.
int64_t row_pixel_bytes(const DibInfo& d) { return (d.width * d.bits + 7) / 8; }

// Colour-table entries a pixel can name (the rest of the table is black).
size_t lut_entries(const DibInfo& d) { return d.bits == 24 ? 0 : size_t(1) << d.bits; }

bool same_bits(const CachedPicture& e, const DibInfo& d, const uint8_t* bits) {
  const int64_t n = row_pixel_bytes(d);
  if (n == d.stride) return std::memcmp(e.seen.data(), bits, size_t(n * d.height)) == 0;
  for (int64_t r = 0; r < d.height; ++r)
    if (std::memcmp(e.seen.data() + r * n, bits + r * d.stride, size_t(n)) != 0) return false;
  return true;
}

void remember_bits(CachedPicture& e, const DibInfo& d, const uint8_t* bits) {
  const int64_t n = row_pixel_bytes(d);
  // Exactly as long as needed: a grown vector would hold spare capacity.
  if (e.seen.size() != size_t(n * d.height)) e.seen = std::vector<uint8_t>(size_t(n * d.height));
  if (n == d.stride) {
    std::memcpy(e.seen.data(), bits, size_t(n * d.height));
  } else {
    for (int64_t r = 0; r < d.height; ++r)
      std::memcpy(e.seen.data() + r * n, bits + r * d.stride, size_t(n));
  }
}

// The whole picture of `bits` in screen pixels, top row first, or null when
// it is not (yet) cached: the first call with a picture only remembers it,
// the second converts it. `key` names the converted pixels.
const Pixel* cached_picture(const DibInfo& d, const uint8_t* bits, uint64_t* key = nullptr) {
  if (!g_use_cache || d.width * d.height > kMaxCachedPixels) return nullptr;
  PictureCache& c = picture_cache();
  const size_t lut_bytes = lut_entries(d) * sizeof(Pixel);
  CachedPicture* e = nullptr;
  for (CachedPicture& s : c.slot)
    if (s.bits == bits && s.width == d.width && s.height == d.height &&
        s.top_down == d.top_down && s.bpp == d.bits) {
      e = &s;
      break;
    }
  // The bytes read: every row's pixel bytes, the last row's padding aside.
  const size_t span = size_t((d.height - 1) * d.stride + row_pixel_bytes(d));
  const uint64_t identity = read_only_identity(bits, span);
  const bool same = e && std::memcmp(e->lut, d.lut, lut_bytes) == 0 &&
                    (identity ? e->identity == identity
                              : e->identity == 0 && same_bits(*e, d, bits));
  if (!e) {
    e = &c.slot[0];
    for (CachedPicture& s : c.slot)
      if (s.last_use < e->last_use) e = &s;
  }
  e->last_use = ++c.clock;
  if (!same) {
    e->bits = bits;
    e->width = d.width;
    e->height = d.height;
    e->top_down = d.top_down;
    e->bpp = d.bits;
    std::memcpy(e->lut, d.lut, lut_bytes);
    e->identity = identity;
    if (identity)
      e->seen = std::vector<uint8_t>();
    else
      remember_bits(*e, d, bits);
    e->converted = false;
    e->pixels.clear();
    e->pixels.shrink_to_fit();
    return nullptr;
  }
  if (!e->converted) {
    e->pixels.assign(size_t(d.width * d.height + kCacheSlack), kBlack);
    for (int64_t r = 0; r < d.height; ++r) {
      const int64_t top = d.top_down ? r : d.height - 1 - r;
      convert_row(d, bits + r * d.stride, 0, int(d.width), e->pixels.data() + top * d.width);
    }
    e->converted = true;
    static uint64_t conversions = 0;
    e->key = ++conversions;
  }
  if (key) *key = e->key;
  return e->pixels.data();
}

// A name for the whole picture of `bits` as the screen shows it, for a host
// that keeps pictures (ServerScreen): the identity of the locked block that
// holds the bits (read_only.h), with the picture's shape and colours; 0
// when the bits are not such a block. The top bit keeps it apart from the
// cache's keys.
uint64_t kept_picture_key(const DibInfo& d, const uint8_t* bits) {
  const size_t span = size_t((d.height - 1) * d.stride + row_pixel_bytes(d));
  const uint64_t identity = read_only_identity(bits, span);
  if (!identity) return 0;
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  const auto mix = [&h](uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) h = (h ^ (v & 0xFF)) * 1099511628211ull;
  };
  mix(identity);
  mix(uint64_t(d.width) << 32 | uint64_t(d.height));
  mix(uint64_t(d.bits) << 1 | uint64_t(d.top_down));
  for (size_t i = 0; i < lut_entries(d); ++i) mix(d.lut[i]);
  return h | (uint64_t(1) << 63);
}

// A DIB call's picture for the screen's device: its rows from the bits,
// the whole of it converted (the cache's) when the call may read it whole,
// and the name of a locked picture.
class DibPicture final : public PictureSource {
 public:
  DibPicture(const DibInfo& d, const uint8_t* bits, int64_t start, int64_t lines)
      : d_(d), bits_(bits), start_(start), band_top_(start + lines - 1), whole_(lines == d.height) {
    width = int(d.width);
    height = int(d.height);
    if (whole_) lasting_key = kept_picture_key(d, bits);
  }
  const Pixel* converted(uint64_t& key) override {
    if (!asked_ && whole_) pixels_ = cached_picture(d_, bits_, &key_);
    asked_ = true;
    key = key_;
    return pixels_;
  }
  void convert(int y, int x, int n, Pixel* out) override {
    const int64_t scan = d_.height - 1 - y;  // scan lines count up from the bottom
    const int64_t stored = d_.top_down ? band_top_ - scan : scan - start_;
    convert_row(d_, bits_ + stored * d_.stride, x, n, out);
  }

 private:
  const DibInfo& d_;
  const uint8_t* bits_;
  int64_t start_, band_top_;
  bool whole_;
  bool asked_ = false;
  const Pixel* pixels_ = nullptr;
  uint64_t key_ = 0;
};

// Clamps a rectangle given in 64-bit coordinates to the surface.
Rect clamp_to(const Surface& s, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  auto cl = [](int64_t v, int hi) { return int(std::clamp<int64_t>(v, 0, hi)); };
  return {cl(left, s.width), cl(top, s.height), cl(right, s.width), cl(bottom, s.height)};
}

// Nearest-neighbour sampling at pixel centres: destination pixel k of dst
// samples source pixel floor((k + 0.5) * src / dst), computed exactly as
// floor((2k + 1) * src / (2 * dst)). Fills out[i] for k = first + i.
void sample_positions(int64_t first, size_t n, int64_t src, int64_t dst, int64_t* out) {
  const int64_t den = 2 * dst;
  const int64_t num = (2 * first + 1) * src;
  int64_t q = num / den, r = num % den;
  const int64_t qs = (2 * src) / den, rs = (2 * src) % den;
  for (size_t i = 0; i < n; ++i) {
    out[i] = q;
    q += qs;
    r += rs;
    if (r >= den) {
      r -= den;
      ++q;
    }
  }
}

// Writes source pixel j, fetch(j), runs[j] times, for j in [0, m): the
// expansion of an enlarged row whose every run is at most R long. Each run
// is written as R stores (a fixed, unrolled count) and the next run starts
// over the excess; only the last runs, where R stores could pass the end,
// are written exactly.
template <int R, class Fetch>
void expand_runs(const Fetch& fetch, const int32_t* runs, int64_t m, Pixel* out, int n) {
  Pixel* const end = out + n;
  int64_t j = 0;
  for (; j < m && out + R <= end; ++j) {
    const Pixel p = fetch(j);
    for (int k = 0; k < R; ++k) out[k] = p;
    out += runs[j];
  }
  for (; j < m; ++j) out = std::fill_n(out, runs[j], fetch(j));
}

template <class Fetch>
void expand_row(const Fetch& fetch, const int32_t* runs, int64_t m, int max_run, Pixel* out,
                int n) {
  switch (max_run) {
    case 1:
      for (int64_t j = 0; j < m; ++j) out[j] = fetch(j);
      break;
    case 2:
      expand_runs<2>(fetch, runs, m, out, n);
      break;
    case 3:
      expand_runs<3>(fetch, runs, m, out, n);
      break;
    case 4:
      expand_runs<4>(fetch, runs, m, out, n);
      break;
    default:
      for (int64_t j = 0; j < m; ++j) out = std::fill_n(out, runs[j], fetch(j));
  }
}

void trace_dib_call(const char* call, const DC& dc, int x, int y, long long w, long long h,
                    long long sw, long long sh) {
  if (!trace_enabled()) return;
  TraceRecord(call)
      .num("hwnd", dc.hwnd)
      .array4("dest", x, y, int(w), int(h))
      .array2("src", int(sw), int(sh))
      .emit();
}

}  // namespace

// The rows gfx picks and the ones converted here use AVX2 alike.
bool dib_vector_rows_available() {
#ifdef ZORB_DIB_AVX2
  return vector_rows_available();
#else
  return false;
#endif
}

void dib_use_vector_rows(bool on) { g_vector_rows = on && dib_vector_rows_available(); }

bool dib_vector_rows() { return g_vector_rows; }

void dib_use_picture_cache(bool on) { g_use_cache = on; }

void dib_clear_picture_cache() {
  for (CachedPicture& s : picture_cache().slot) s = CachedPicture{};
}

size_t dib_picture_cache_bytes() {
  size_t n = 0;
  for (const CachedPicture& s : picture_cache().slot)
    n += s.seen.capacity() + s.pixels.capacity() * sizeof(Pixel);
  return n;
}

}  // namespace zorb

using zorb::DC;
using zorb::DibInfo;
using zorb::Pixel;
using zorb::Rect;
using zorb::handles;

namespace zorb {

// SetDIBitsToDevice and StretchDIBits, as below, without their trace records;
// the platform calls these, never the traced functions.

// Copies the source rectangle (XSrc, YSrc, dwWidth, dwHeight) of the DIB, unscaled,
// with its top-left corner at (XDest, YDest). lpvBits holds the scan lines
// uStartScan .. uStartScan + cScanLines - 1 in the DIB's storage order; only the
// part of the rectangle inside that band (and inside the picture) is drawn.
// Returns the number of scan lines of the band inside the picture, 0 on failure.
int set_dib_bits_to_device(HDC hdc, int XDest, int YDest, DWORD dwWidth, DWORD dwHeight, int XSrc,
                           int YSrc, UINT uStartScan, UINT cScanLines, const void* lpvBits,
                           const BITMAPINFO* lpbmi, UINT fuColorUse) {
  DC* dc = handles().get<DC>(hdc);
  if (!dc) return 0;
  DibInfo d;
  if (!lpvBits || !zorb::read_dib_info(lpbmi, fuColorUse, *dc, d)) return 0;

  const int64_t start = uStartScan;
  if (start >= d.height) return 0;
  const int64_t lines = std::min<int64_t>(cScanLines, d.height - start);
  if (lines <= 0) return 0;
  if (!dc->surface) return int(lines);

  // The source rectangle, clipped to the picture and the band; y counts up.
  const int64_t w = dwWidth, h = dwHeight;
  const int64_t sx0 = std::max<int64_t>(XSrc, 0), sx1 = std::min<int64_t>(XSrc + w, d.width);
  const int64_t sy0 = std::max<int64_t>(YSrc, start);
  const int64_t sy1 = std::min<int64_t>(YSrc + h, start + lines);
  if (sx0 >= sx1 || sy0 >= sy1) return int(lines);

  // Source (sx, sy) lands on destination (XDest + sx - XSrc, YDest + YSrc + h - 1 - sy).
  zorb::Surface& surf = *dc->surface;
  const int64_t ox = int64_t(dc->org_x) + XDest - XSrc;  // surface x of source x 0
  const int64_t oy = int64_t(dc->org_y) + YDest + YSrc + h - 1;  // surface y of scan line 0
  const Rect dest = zorb::clamp_to(surf, ox + sx0, oy - (sy1 - 1), ox + sx1, oy - sy0 + 1);
  if (dest.empty()) return int(lines);

  // The device shows each part: from the picture's converted pixels, or
  // the host's copy of them, or its rows converted.
  zorb::DibPicture picture(d, static_cast<const uint8_t*>(lpvBits), start, lines);
  for (const Rect& r : dc->clip.rects()) {
    const Rect c = r.intersect(dest);
    if (c.empty()) continue;
    // Rows of the picture run top down: surface row y shows picture row
    // height - 1 - (oy - y).
    const int top = int(d.height - 1 - (oy - c.top));
    const Rect part{int(c.left - ox), top, int(c.right - ox), top + c.height()};
    zorb::device_for(surf).show_picture(picture, part, c.left, c.top);
  }
  return int(lines);
}

// Stretches the source rectangle (XSrc, YSrc, nSrcWidth, nSrcHeight) onto the
// destination rectangle (XDest, YDest, nDestWidth, nDestHeight) by
// nearest-neighbour sampling at pixel centres (every stretch mode samples so
// on this true-colour screen): destination pixel (dx, dy), counted from the
// destination's top-left corner, shows the source pixel
//   x = XSrc + floor((dx + 0.5) * nSrcWidth / nDestWidth)
//   row = floor((dy + 0.5) * nSrcHeight / nDestHeight) counted down from the
//         source rectangle's top.
// Destination pixels whose sample falls outside the picture are left alone.
// Zero or negative (mirroring) sizes and raster operations other than SRCCOPY
// draw nothing and return 0. Returns the number of source scan lines inside
// the picture, 0 on failure.
int stretch_dib_bits(HDC hdc, int XDest, int YDest, int nDestWidth, int nDestHeight, int XSrc,
                     int YSrc, int nSrcWidth, int nSrcHeight, const void* lpBits,
                     const BITMAPINFO* lpBitsInfo, UINT iUsage, DWORD dwRop) {
  DC* dc = handles().get<DC>(hdc);
  if (!dc) return 0;
  if (dwRop != DWORD(SRCCOPY) || !lpBits) return 0;
  if (nDestWidth <= 0 || nDestHeight <= 0 || nSrcWidth <= 0 || nSrcHeight <= 0) return 0;
  DibInfo d;
  if (!zorb::read_dib_info(lpBitsInfo, iUsage, *dc, d)) return 0;

  const int64_t sw = nSrcWidth, sh = nSrcHeight;
  const int64_t lines = std::min<int64_t>(int64_t(YSrc) + sh, d.height) - std::max(YSrc, 0);
  if (lines <= 0 || int64_t(XSrc) >= d.width || int64_t(XSrc) + sw <= 0) return 0;
  if (!dc->surface) return int(lines);

  zorb::Surface& surf = *dc->surface;
  const int64_t x0 = int64_t(dc->org_x) + XDest, y0 = int64_t(dc->org_y) + YDest;
  Rect area = zorb::clamp_to(surf, x0, y0, x0 + nDestWidth, y0 + nDestHeight)
                  .intersect(dc->clip.bounds());
  if (area.empty()) return int(lines);

  // Source column of every destination column of `area`, and the stored row
  // of every destination row; then shrink `area` to where the samples fall
  // inside the picture (the samples only grow, so that is one span each way).
  thread_local std::vector<int64_t> xmap, ymap;  // scratch, reused between calls
  xmap.resize(size_t(area.width()));
  ymap.resize(size_t(area.height()));
  zorb::sample_positions(area.left - x0, xmap.size(), sw, nDestWidth, xmap.data());
  zorb::sample_positions(area.top - y0, ymap.size(), sh, nDestHeight, ymap.data());
  const int64_t top_row = d.height - (int64_t(YSrc) + sh);  // source top, counted down
  int cx0 = 0, cx1 = int(xmap.size());
  for (auto& v : xmap) v += XSrc;
  while (cx0 < cx1 && xmap[cx0] < 0) ++cx0;
  while (cx1 > cx0 && xmap[cx1 - 1] >= d.width) --cx1;
  int cy0 = 0, cy1 = int(ymap.size());
  for (auto& v : ymap) v += top_row;
  while (cy0 < cy1 && ymap[cy0] < 0) ++cy0;
  while (cy1 > cy0 && ymap[cy1 - 1] >= d.height) --cy1;
  if (cx0 >= cx1 || cy0 >= cy1) return int(lines);
  for (auto& v : ymap) v = d.top_down ? v : d.height - 1 - v;  // row from the top -> stored row
  const Rect valid{area.left + cx0, area.top + cy0, area.left + cx1, area.top + cy1};

  const uint8_t* bits = static_cast<const uint8_t*>(lpBits);
  // The device may scale the picture itself (the host's copy of it):
  // `from` is the source rectangle counted down from the picture's top.
  zorb::DibPicture picture(d, bits, 0, d.height);
  const Rect from = Rect::xywh(XSrc, int(top_row), nSrcWidth, nSrcHeight);
  const Rect to = Rect::xywh(int(x0), int(y0), nDestWidth, nDestHeight);
  const Pixel* cached = nullptr;
  bool cache_asked = false;
  thread_local std::vector<Pixel> rowbuf;
  thread_local std::vector<int32_t> runs;
  thread_local std::vector<int32_t> pick;  // vector rows: source pixel of each destination pixel
  for (const Rect& r : dc->clip.rects()) {
    const Rect c = r.intersect(valid);
    if (c.empty()) continue;
    if (zorb::device_for(surf).show_scaled(picture, from, to, c)) continue;
    if (!cache_asked) {
      cached = zorb::cached_picture(d, bits);
      cache_asked = true;
    }
    const int n = c.width();
    const int64_t* xs = xmap.data() + (c.left - area.left);
    const int64_t lo = xs[0], span = xs[n - 1] - lo + 1;
    // An enlarged (or unscaled) row is the source span with each pixel
    // repeated: each source pixel is converted once and written as a run.
    // A shrunk row picks its pixels directly.
    const bool enlarged = span <= n;
    int max_run = 0;
    const bool wide = zorb::g_vector_rows && (enlarged || d.bits == 8 || cached);
    if (wide) {
      pick.resize(size_t(n));
      for (int i = 0; i < n; ++i) pick[size_t(i)] = int32_t(xs[i] - lo);
      if (enlarged && !cached) rowbuf.resize(size_t(span) + 8);  // pick_enlarged reads up to 7 on
    } else if (enlarged) {
      runs.assign(size_t(span), 0);
      for (int i = 0; i < n; ++i) ++runs[size_t(xs[i] - lo)];
      max_run = *std::max_element(runs.begin(), runs.end());
      if (d.bits != 8 && !cached) rowbuf.resize(size_t(span));
    }
    // The device hands out room for the rows a band at a time (the whole
    // part for pixels of the platform's own, some 64 KB for the host's
    // side, so that the client never holds the whole enlarged picture).
    for (int band_top = c.top; band_top < c.bottom;) {
      zorb::Surface* room = zorb::device_for(surf).rows(Rect{c.left, band_top, c.right, c.bottom});
      if (!room) break;  // the display is gone: nothing more can show
      const int band_end = band_top + room->height;
      int64_t prev = -1;
      Pixel* last = nullptr;  // the row written last in this band
      for (int y = band_top; y < band_end; ++y) {
        Pixel* out = room->row(y - band_top);
        Pixel* const above = last;
        last = out;
        const int64_t stored = ymap[size_t(y - area.top)];
        if (stored == prev) {
          // Same source row as the destination row above: copy that.
          std::memcpy(out, above, size_t(n) * sizeof(Pixel));
          continue;
        }
        prev = stored;
        if (cached) {
          // From the converted picture: source pixel lo of this row on.
          const Pixel* src = cached + (d.top_down ? stored : d.height - 1 - stored) * d.width + lo;
#ifdef ZORB_DIB_AVX2
          if (wide && enlarged) {
            zorb::pick_enlarged(src, pick.data(), n, out);
            continue;
          }
          if (wide) {
            zorb::pick_pixels(src, pick.data(), n, out);
            continue;
          }
#endif
          if (enlarged)
            zorb::expand_row([&](int64_t j) { return src[j]; }, runs.data(), span, max_run, out, n);
          else
            for (int i = 0; i < n; ++i) out[i] = src[xs[i] - lo];
          continue;
        }
        const uint8_t* row = bits + stored * d.stride;
#ifdef ZORB_DIB_AVX2
        if (wide && enlarged) {
          zorb::convert_row(d, row, lo, int(span), rowbuf.data());
          zorb::pick_enlarged(rowbuf.data(), pick.data(), n, out);
          continue;
        }
        if (wide) {
          zorb::shrink8_avx2(row + lo, pick.data(), n, d.lut, out);
          continue;
        }
#endif
        if (enlarged && d.bits == 8) {
          const uint8_t* src = row + lo;
          const Pixel* lut = d.lut;
          zorb::expand_row([&](int64_t j) { return lut[src[j]]; }, runs.data(), span, max_run, out,
                           n);
        } else if (enlarged) {
          zorb::convert_row(d, row, lo, int(span), rowbuf.data());
          const Pixel* src = rowbuf.data();
          zorb::expand_row([&](int64_t j) { return src[j]; }, runs.data(), span, max_run, out, n);
        } else if (d.bits == 8) {
          for (int i = 0; i < n; ++i) out[i] = d.lut[row[xs[i]]];
        } else {
          for (int i = 0; i < n; ++i) out[i] = zorb::pixel_at(d, row, xs[i]);
        }
      }
      zorb::device_for(surf).rows_drawn();
      band_top = band_end;
    }
  }
  return int(lines);
}

}  // namespace zorb

int SetDIBitsToDevice(HDC hdc, int XDest, int YDest, DWORD dwWidth, DWORD dwHeight, int XSrc,
                      int YSrc, UINT uStartScan, UINT cScanLines, const void* lpvBits,
                      const BITMAPINFO* lpbmi, UINT fuColorUse) {
  const DC* dc = handles().get<DC>(hdc);
  if (!dc) return 0;
  zorb::trace_dib_call("SetDIBitsToDevice", *dc, XDest, YDest, dwWidth, dwHeight, dwWidth,
                       dwHeight);
  return zorb::set_dib_bits_to_device(hdc, XDest, YDest, dwWidth, dwHeight, XSrc, YSrc,
                                      uStartScan, cScanLines, lpvBits, lpbmi, fuColorUse);
}

int StretchDIBits(HDC hdc, int XDest, int YDest, int nDestWidth, int nDestHeight, int XSrc,
                  int YSrc, int nSrcWidth, int nSrcHeight, const void* lpBits,
                  const BITMAPINFO* lpBitsInfo, UINT iUsage, DWORD dwRop) {
  const DC* dc = handles().get<DC>(hdc);
  if (!dc) return 0;
  zorb::trace_dib_call("StretchDIBits", *dc, XDest, YDest, nDestWidth, nDestHeight, nSrcWidth,
                       nSrcHeight);
  return zorb::stretch_dib_bits(hdc, XDest, YDest, nDestWidth, nDestHeight, XSrc, YSrc, nSrcWidth,
                                nSrcHeight, lpBits, lpBitsInfo, iUsage, dwRop);
}
