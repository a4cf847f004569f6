/*
 * Shows a picture held in ordinary memory on a Wayland surface, through a subsurface laid over
 * SDL's own. create() binds the globals, builds the subsurface and cuts one shared mapping into
 * two frame buffers and a black one. put() copies changed rectangles from backing_ into a buffer
 * the compositor is not holding, then attaches and commits it. A release event clears that
 * buffer's busy flag, but only once take_events() dispatches the private queue. Since the two
 * buffers take turns, each keeps a list of the areas it has missed.
 */
#include "wayland_shm.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <wayland-client.h>

namespace zorb::sdl {

namespace {

// Filled by on_global during the roundtrip in create(); a member still null afterwards means that
// no usable global was announced.
struct Found {
  wl_shm* shm = nullptr;
  wl_compositor* compositor = nullptr;
  wl_subcompositor* subcompositor = nullptr;
};

// Runs once per announced global and keeps the first match of each kind. The compositor must offer
// version 4, because put() uses wl_surface_damage_buffer, which older versions lack.
void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* f = static_cast<Found*>(data);
  if (!f->shm && std::strcmp(interface, wl_shm_interface.name) == 0)
    f->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (!f->compositor && std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4)
    f->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  else if (!f->subcompositor && std::strcmp(interface, wl_subcompositor_interface.name) == 0)
    f->subcompositor = static_cast<wl_subcompositor*>(wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
}
// Does nothing, but must exist: libwayland aborts when an event arrives for a null listener entry.
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

}  // namespace

// The compositor has finished reading this buffer, so put() may write to it again.
void WaylandShmImage::on_release(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }

bool WaylandShmImage::create(wl_display* display, wl_surface* surface, int width, int height) {
  destroy();
  if (!display || !surface || width <= 0 || height <= 0) return false;
  display_ = display;
  parent_ = surface;
  // Our own queue: SDL dispatches its queue, and ours is taken here.
  queue_ = wl_display_create_queue(display);
  // The registry must be born on our queue, or its events could be dispatched elsewhere first. The
  // wrapper gives it that queue without moving the display itself, and objects made from the
  // registry inherit it.
  wl_display* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
  wl_registry* registry = wl_display_get_registry(wrapped);
  wl_proxy_wrapper_destroy(wrapped);
  Found found;
  wl_registry_add_listener(registry, &kRegistryListener, &found);
  wl_display_roundtrip_queue(display, queue_);
  // The listener points at the local `found`, so the registry must not outlive this function.
  wl_registry_destroy(registry);
  // Stored before the check so that destroy() also releases a partial set.
  globals_ = Globals{found.shm, found.compositor, found.subcompositor};
  if (!found.shm || !found.compositor || !found.subcompositor) {
    destroy();
    return false;
  }
  surface_ = wl_compositor_create_surface(globals_.compositor);
  subsurface_ = wl_subcompositor_get_subsurface(globals_.subcompositor, surface_, parent_);
  wl_subsurface_set_position(subsurface_, 0, 0);
  // A subsurface starts synchronized, which would hold back each commit in put() until the parent
  // commits as well.
  wl_subsurface_set_desync(subsurface_);
  // With an empty input region, pointer and touch input passes through to SDL's surface below.
  wl_region* nothing = wl_compositor_create_region(globals_.compositor);
  wl_surface_set_input_region(surface_, nothing);
  wl_region_destroy(nothing);

  // Four bytes per pixel without row padding. At 640x480 the stride is 2560 and one image 1228800
  // bytes, so the buffers start at 0, 1228800 and 2457600.
  const size_t stride = size_t(width) * 4, one = stride * size_t(height);
  map_size_ = one * 3;  // two buffers for us, a black one for the parent
  const int fd = memfd_create("zorb-frame", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, off_t(map_size_)) != 0) {
    if (fd >= 0) close(fd);
    destroy();
    return false;
  }
  map_ = mmap(nullptr, map_size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map_ == MAP_FAILED) {
    map_ = nullptr;
    close(fd);
    destroy();
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(globals_.shm, fd, int32_t(map_size_));
  // The mapping and the pool keep the memory alive without this descriptor.
  close(fd);
  for (int i = 0; i < 2; ++i) {
    Buffer& b = buffers_[i];
    b.data = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(map_) + one * size_t(i));
    b.buffer = wl_shm_pool_create_buffer(pool, int32_t(one * size_t(i)), width, height, int32_t(stride),
                                         WL_SHM_FORMAT_XRGB8888);
    static const wl_buffer_listener listener = {on_release};
    // The listener keeps the address of this Buffer, so it must stay in place while the wl_buffer
    // exists.
    wl_buffer_add_listener(b.buffer, &listener, &b);
    b.busy = false;
    b.all_stale = true;
    b.stale.clear();
  }
  // This third part is never written: a new memfd reads as zeros, which is black in XRGB8888.
  black_ = wl_shm_pool_create_buffer(pool, int32_t(one * 2), width, height, int32_t(stride), WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  parent_done_ = false;
  width_ = width;
  height_ = height;
  backing_.assign(size_t(width) * size_t(height), 0);  // black
  unsent_.clear();
  return true;
}

// Also cleans up after a create() that stopped halfway, hence the null checks. Proxies go before
// the queue they are attached to, and the final flush sends the destroy requests.
void WaylandShmImage::destroy() {
  if (subsurface_) wl_subsurface_destroy(subsurface_);
  subsurface_ = nullptr;
  if (surface_) wl_surface_destroy(surface_);
  surface_ = nullptr;
  for (Buffer& b : buffers_) {
    if (b.buffer) wl_buffer_destroy(b.buffer);
    b = Buffer{};
  }
  if (black_) wl_buffer_destroy(black_);
  black_ = nullptr;
  if (map_) munmap(map_, map_size_);
  map_ = nullptr;
  if (globals_.shm) wl_shm_destroy(globals_.shm);
  if (globals_.compositor) wl_compositor_destroy(globals_.compositor);
  if (globals_.subcompositor) wl_subcompositor_destroy(globals_.subcompositor);
  globals_ = Globals{};
  if (queue_) wl_event_queue_destroy(queue_);
  queue_ = nullptr;
  if (display_) wl_display_flush(display_);
  backing_.clear();
  unsent_.clear();
  width_ = height_ = 0;
}

void WaylandShmImage::take_events() {
  // Releases that SDL's reading of the connection put on our queue.
  wl_display_dispatch_queue_pending(display_, queue_);
}

bool WaylandShmImage::put(const SDL_Rect* rects, int n) {
  if (!ok()) return false;
  take_events();
  // A call without rectangles still goes on when earlier ones are waiting, so it can send them
  // once a buffer is free.
  if (n <= 0 && unsent_.empty()) return true;
  unsent_.insert(unsent_.end(), rects, rects + n);
  Buffer* free = nullptr;
  for (Buffer& b : buffers_)
    if (!b.busy) free = &b;
  // The waiting rectangles are not yet on any stale list, so they are added there just once, when
  // a buffer is found.
  if (!free) return true;  // both on the screen: sent with the next change
  // The other buffer misses this frame and must catch up on its next turn. If frame 2 goes to
  // buffer 0, buffer 1 copies the areas of frames 2 and 3 when it takes frame 3.
  for (Buffer& b : buffers_)
    if (&b != free) b.stale.insert(b.stale.end(), unsent_.begin(), unsent_.end());
  // Bring the free buffer up to date: everything changed since it was last
  // attached, now including these rectangles.
  free->stale.insert(free->stale.end(), unsent_.begin(), unsent_.end());
  auto copy = [&](const SDL_Rect& r) {
    // Clips to the image: x = -5 with w = 20 copies columns 0 to 14.
    const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    const int x1 = std::min(width_, r.x + r.w), y1 = std::min(height_, r.y + r.h);
    for (int y = y0; y < y1; ++y)
      std::memcpy(free->data + size_t(y) * size_t(width_) + size_t(x0),
                  backing_.data() + size_t(y) * size_t(width_) + size_t(x0), size_t(x1 - x0) * 4);
  };
  // A new buffer has never held the picture, so a list of changes is not enough for it.
  if (free->all_stale)
    copy(SDL_Rect{0, 0, width_, height_});
  else
    for (const SDL_Rect& r : free->stale) copy(r);
  free->stale.clear();
  free->all_stale = false;

  wl_surface_attach(surface_, free->buffer, 0, 0);
  // Damage covers what changed on the screen since the last commit, which can be less than what
  // was copied to bring this buffer up to date.
  for (const SDL_Rect& r : unsent_) wl_surface_damage_buffer(surface_, r.x, r.y, r.w, r.h);
  wl_surface_commit(surface_);
  // From here until its release event the compositor may read this memory, so put() must not
  // choose it.
  free->busy = true;
  unsent_.clear();
  if (!parent_done_) {
    // SDL's surface shows black under ours, and takes the subsurface's
    // place (set when the parent commits).
    wl_surface_attach(parent_, black_, 0, 0);
    wl_surface_damage_buffer(parent_, 0, 0, width_, height_);
    wl_surface_commit(parent_);
    parent_done_ = true;
  }
  // EAGAIN means the socket is full; the requests stay queued in libwayland for a later flush, so
  // it does not count as failure.
  return wl_display_flush(display_) >= 0 || errno == EAGAIN;
}

}  // namespace zorb::sdl
