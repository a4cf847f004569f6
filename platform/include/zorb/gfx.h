// Pixel-level building blocks shared by the platform and the hosts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorb {

// A rectangle in device pixels: left and top inclusive, right and bottom
// exclusive, as in Windows.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;

  static Rect xywh(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  Rect intersect(const Rect& o) const;
  Rect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  bool operator==(const Rect& o) const = default;
};

// A set of pixels kept as disjoint rectangles. Small by design: update and
// clip regions here are a handful of rectangles.
class Region {
 public:
  Region() = default;
  explicit Region(const Rect& r) { add(r); }

  bool empty() const { return rects_.empty(); }
  const std::vector<Rect>& rects() const { return rects_; }
  Rect bounds() const;
  bool contains(int x, int y) const;
  long long area() const;

  void clear() { rects_.clear(); }
  void add(const Rect& r);          // union
  void add(const Region& r);
  void subtract(const Rect& r);
  void subtract(const Region& r);
  void intersect(const Rect& r);
  void intersect(const Region& r);
  void offset(int dx, int dy);

 private:
  std::vector<Rect> rects_;
};

// A true-colour pixel: 0xAARRGGBB with alpha always 0xFF.
using Pixel = uint32_t;
constexpr Pixel make_pixel(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}
constexpr uint8_t pixel_r(Pixel p) { return uint8_t(p >> 16); }
constexpr uint8_t pixel_g(Pixel p) { return uint8_t(p >> 8); }
constexpr uint8_t pixel_b(Pixel p) { return uint8_t(p); }

// A screen's worth of pixels: owned (in `pixels`) or kept by someone else,
// such as a host's shared image (see Surface::over). A copy always owns its
// pixels.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;  // an owned surface's pixels, row-major, top row first

  Surface() = default;
  Surface(int w, int h, Pixel fill = make_pixel(0, 0, 0))
      : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  // Pixels that someone else owns and keeps alive while the surface is
  // used: `pitch` pixels from one row to the next.
  static Surface over(Pixel* data, int w, int h, int pitch) {
    Surface s;
    s.width = w;
    s.height = h;
    s.external_ = data;
    s.pitch_ = size_t(pitch);
    return s;
  }
  Surface(const Surface& o) : width(o.width), height(o.height) { copy_pixels(o); }
  Surface& operator=(const Surface& o) {
    if (this != &o) {
      width = o.width;
      height = o.height;
      external_ = nullptr;
      pixels.clear();
      copy_pixels(o);
    }
    return *this;
  }
  Surface(Surface&& o) noexcept
      : width(o.width), height(o.height), pixels(std::move(o.pixels)), external_(o.external_),
        pitch_(o.pitch_) {
    o.external_ = nullptr;
  }
  Surface& operator=(Surface&& o) noexcept {
    width = o.width;
    height = o.height;
    pixels = std::move(o.pixels);
    external_ = o.external_;
    pitch_ = o.pitch_;
    o.external_ = nullptr;
    return *this;
  }

  bool owns_pixels() const { return external_ == nullptr; }
  // A surface over the same pixels, which this one's owner keeps alive.
  Surface view() {
    return external_ ? over(external_, width, height, int(pitch_))
                     : over(pixels.data(), width, height, width);
  }
  Pixel* row(int y) {
    return external_ ? external_ + size_t(y) * pitch_ : pixels.data() + size_t(y) * size_t(width);
  }
  const Pixel* row(int y) const {
    return external_ ? external_ + size_t(y) * pitch_ : pixels.data() + size_t(y) * size_t(width);
  }
  Pixel at(int x, int y) const { return row(y)[x]; }
  Rect bounds() const { return {0, 0, width, height}; }
  void fill(const Rect& r, Pixel p);
  void fill(const Region& r, Pixel p);

 private:
  void copy_pixels(const Surface& o) {
    if (o.external_) {
      pixels.resize(size_t(width) * size_t(height));
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = o.row(y)[x];
    } else {
      pixels = o.pixels;
    }
  }

  Pixel* external_ = nullptr;
  size_t pitch_ = 0;
};

// Rows picked from a row, the inner loop of nearest scaling: out[k] =
// src[pick[k]] for k < n, with AVX2 where the processor has it
// (vector_rows_available()). In pick_enlarged, pick never falls and grows
// by at most one from one pixel to the next, and src must be readable for
// 7 pixels past the last one picked.
bool vector_rows_available();
void pick_enlarged(const Pixel* src, const int32_t* pick, int n, Pixel* out);
void pick_pixels(const Pixel* src, const int32_t* pick, int n, Pixel* out);

}  // namespace zorb
