// Pixels in memory shared with the compositor (wl_shm). The compositor
// reads a buffer from its commit until it releases it, so a surface keeps
// a few and draws only into one that is released; each buffer knows which
// rectangles of the picture changed since it was last brought up to date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "zorb/gfx.h"

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

namespace zorb::wl {

// One mapping of a memory file, offered to the compositor as a pool.
class ShmMemory {
 public:
  ShmMemory() = default;
  ShmMemory(const ShmMemory&) = delete;
  ShmMemory& operator=(const ShmMemory&) = delete;
  ~ShmMemory();
  bool create(wl_shm* shm, size_t bytes);
  // Makes the memory `bytes` long, keeping what it holds (the pages
  // already touched stay; only the new ones are new). Its data() may move;
  // buffers made from the pool stay good. False, and nothing changed, where
  // it cannot grow.
  bool grow(size_t bytes);
  uint8_t* data() const { return static_cast<uint8_t*>(map_); }
  wl_shm_pool* pool() const { return pool_; }

 private:
  void* map_ = nullptr;
  size_t size_ = 0;
  int fd_ = -1;  // kept for grow()
  wl_shm_pool* pool_ = nullptr;
};

// A wl_buffer of XRGB8888 pixels (our Pixel's layout) somewhere in a pool.
struct ShmBuffer {
  ShmBuffer() = default;
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;
  ~ShmBuffer();
  bool create(const ShmMemory& memory, size_t offset, int width, int height, int stride_pixels);

  wl_buffer* buffer = nullptr;
  Pixel* pixels = nullptr;
  int width = 0, height = 0, stride = 0;  // stride in pixels
  bool busy = false;                      // attached and not yet released
  Region stale;                           // behind the picture here (the owner's coordinates)
  bool all_stale = true;                  // behind everywhere (new)
};

// The buffers of one surface, each in a memory of its own.
class BufferSet {
 public:
  // Drops every buffer; the next acquire() makes them at this size.
  void reset(wl_shm* shm, int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  // A released buffer (made when none is and fewer than three exist), or
  // null. A new buffer is black and all stale.
  ShmBuffer* acquire();
  // The rectangles changed in the picture: every buffer but `shown` is behind there.
  void changed(const Region& r, const ShmBuffer* shown);

 private:
  struct Own {
    ShmMemory memory;
    ShmBuffer buffer;
  };
  wl_shm* shm_ = nullptr;
  int width_ = 0, height_ = 0;
  std::vector<std::unique_ptr<Own>> buffers_;
};

}  // namespace zorb::wl
