/*
 * Allocates pixel memory shared with the compositor and hands out the buffers a surface draws
 * into. A memory file is mapped and offered as a pool, and buffers are cut from it at byte
 * offsets. The caller sets `busy` when it attaches a buffer; the release event clears it, which
 * lets acquire() hand that buffer out again.
 */
#include "shm_buffers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include <wayland-client.h>

namespace zorb::wl {

namespace {

void on_release(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; }
const wl_buffer_listener kBuffer = {on_release};

}  // namespace

ShmMemory::~ShmMemory() {
  if (pool_) wl_shm_pool_destroy(pool_);
  if (map_) munmap(map_, size_);
  if (fd_ >= 0) ::close(fd_);
}

bool ShmMemory::create(wl_shm* shm, size_t bytes) {
  // Pool sizes travel as int32_t in the protocol, hence the upper limit.
  if (bytes == 0 || bytes > size_t(INT32_MAX)) return false;
  const int fd = memfd_create("zorb-shm", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return false;
  if (ftruncate(fd, off_t(bytes)) < 0) {
    ::close(fd);
    return false;
  }
  void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    ::close(fd);
    return false;
  }
  // The compositor cannot shrink the file under us (which would fault our
  // next write); it may only grow, which we do ourselves.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
  // Stored before the pool is made, so the destructor frees them if that fails.
  map_ = map;
  size_ = bytes;
  fd_ = fd;
  pool_ = wl_shm_create_pool(shm, fd, int32_t(bytes));
  return pool_ != nullptr;
}

bool ShmMemory::grow(size_t bytes) {
  if (!pool_ || fd_ < 0 || bytes <= size_) return bytes <= size_;
  if (bytes > size_t(INT32_MAX) || ftruncate(fd_, off_t(bytes)) < 0) return false;
  // If the mapping moves, `pixels` in buffers created earlier still holds the old address.
  void* map = mremap(map_, size_, bytes, MREMAP_MAYMOVE);
  if (map == MAP_FAILED) return false;  // the file is longer, which harms nobody
  map_ = map;
  size_ = bytes;
  wl_shm_pool_resize(pool_, int32_t(bytes));
  return true;
}

ShmBuffer::~ShmBuffer() {
  if (buffer) wl_buffer_destroy(buffer);
}

bool ShmBuffer::create(const ShmMemory& memory, size_t offset, int w, int h, int stride_pixels) {
  buffer = wl_shm_pool_create_buffer(memory.pool(), int32_t(offset), w, h, stride_pixels * 4,
                                     WL_SHM_FORMAT_XRGB8888);
  if (!buffer) return false;
  // The listener keeps `this`, so a ShmBuffer must stay at one address while its wl_buffer lives.
  wl_buffer_add_listener(buffer, &kBuffer, this);
  pixels = reinterpret_cast<Pixel*>(memory.data() + offset);
  width = w;
  height = h;
  stride = stride_pixels;
  return true;
}

void BufferSet::reset(wl_shm* shm, int width, int height) {
  shm_ = shm;
  width_ = width;
  height_ = height;
  buffers_.clear();
}

ShmBuffer* BufferSet::acquire() {
  for (auto& b : buffers_)
    if (!b->buffer.busy) return &b->buffer;
  // With three buffers all busy the caller gets null and has to try again later.
  if (buffers_.size() >= 3 || width_ <= 0 || height_ <= 0) return nullptr;
  auto b = std::make_unique<Own>();
  const size_t bytes = size_t(width_) * size_t(height_) * 4;
  if (!b->memory.create(shm_, bytes) || !b->buffer.create(b->memory, 0, width_, height_, width_))
    return nullptr;
  std::memset(b->memory.data(), 0, bytes);  // black
  buffers_.push_back(std::move(b));
  return &buffers_.back()->buffer;
}

void BufferSet::changed(const Region& r, const ShmBuffer* shown) {
  // An all-stale buffer is skipped, since it gets repainted whole anyway.
  for (auto& b : buffers_)
    if (&b->buffer != shown && !b->buffer.all_stale) b->buffer.stale.add(r);
}

}  // namespace zorb::wl
