// Presentation on Wayland: the window's pixels in memory shared with the
// compositor (wl_shm), attached to SDL's own surface with the changed
// rectangles as damage. SDL's window surface would go through a GL
// renderer and send the whole window every time; this sends only what
// changed, wakes no GL threads and needs nothing beyond libwayland-client.
//
// The pixels go on a subsurface of our own over SDL's surface (which gets
// a black buffer once): SDL 2.26 marks its whole surface damaged after
// every frame it sees, and a commit of that surface would have the
// compositor repaint the whole output each tick. The subsurface takes no
// input, so the pointer still reaches SDL's surface.
//
// The compositor reads a buffer until it releases it, so there are two,
// each brought up to date from a backing store of our own before it is
// attached again: a frame is never changed while it may be on the screen.
#pragma once

#include <cstdint>
#include <vector>

#include <SDL2/SDL_rect.h>

struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_shm;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;

namespace zorb::sdl {

class WaylandShmImage {
 public:
  WaylandShmImage() = default;
  WaylandShmImage(const WaylandShmImage&) = delete;
  WaylandShmImage& operator=(const WaylandShmImage&) = delete;
  ~WaylandShmImage() { destroy(); }

  // Buffers of width x height for the surface; false (nothing made) when the
  // compositor offers no wl_shm or the memory cannot be had.
  bool create(wl_display* display, wl_surface* surface, int width, int height);
  void destroy();

  bool ok() const { return !backing_.empty(); }
  // The backing store, XRGB8888 (our Pixel's layout).
  uint8_t* pixels() { return reinterpret_cast<uint8_t*>(backing_.data()); }
  int pitch() const { return width_ * 4; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Shows the rectangles of the backing store; false when the connection
  // failed. While both buffers are held the rectangles wait for the next
  // call (put(nullptr, 0) sends what waits, once a buffer is free).
  bool put(const SDL_Rect* rects, int n);
  bool waiting() const { return !unsent_.empty(); }

 private:
  struct Buffer {
    wl_buffer* buffer = nullptr;
    uint32_t* data = nullptr;
    bool busy = false;                // held by the compositor
    std::vector<SDL_Rect> stale;      // changed since this buffer was last brought up to date
    bool all_stale = true;
  };
  static void on_release(void* data, wl_buffer* buffer);
  void take_events();

  struct Globals {
    wl_shm* shm = nullptr;
    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
  };

  wl_display* display_ = nullptr;
  wl_surface* parent_ = nullptr;  // SDL's
  wl_surface* surface_ = nullptr;  // ours, the subsurface
  wl_subsurface* subsurface_ = nullptr;
  wl_event_queue* queue_ = nullptr;
  Globals globals_;
  wl_buffer* black_ = nullptr;  // the parent's
  bool parent_done_ = false;
  void* map_ = nullptr;
  size_t map_size_ = 0;
  int width_ = 0, height_ = 0;
  Buffer buffers_[2];
  std::vector<uint32_t> backing_;
  std::vector<SDL_Rect> unsent_;  // changed while both buffers were held
};

}  // namespace zorb::sdl
