// Presentation on X11: a shared-memory image of the whole window that we
// keep as the window's backing store. Changed rectangles are sent with
// XShmPutImage and not waited for: SDL's own framebuffer waits for the
// server after every update (XSync), a second wake-up per tick. Without the
// wait the server may read a rectangle while the next frame is being
// written into it; as every change is followed by a put of its own, that can
// only show a newer frame a moment early, never leave an old one behind.
//
// The MIT-SHM calls come from libXext, which SDL has loaded already; they
// are looked up at run time so that the build needs nothing beyond SDL and
// Xlib. Without MIT-SHM (a remote display) SDL's framebuffer is used.

#pragma once

#include <cstdint>

#include <SDL2/SDL_rect.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace zorb::sdl {

class XShmImage {
 public:
  XShmImage() = default;
  XShmImage(const XShmImage&) = delete;
  XShmImage& operator=(const XShmImage&) = delete;
  ~XShmImage() { destroy(); }

  // An image of width x height for the window, shared with the server;
  // false when the display or the window's visual cannot have one.
  bool create(Display* d, ::Window w, int width, int height);
  void destroy();

  bool ok() const { return image_ != nullptr; }
  uint8_t* pixels() const { return reinterpret_cast<uint8_t*>(image_->data); }
  int pitch() const { return image_->bytes_per_line; }
  int width() const { return image_->width; }
  int height() const { return image_->height; }

  // Sends the rectangles to the window, without waiting for the server.
  void put(const SDL_Rect* rects, int n);

 private:
  bool load();

  Bool (*shm_query_)(Display*) = nullptr;
  XImage* (*shm_create_image_)(Display*, Visual*, unsigned, int, char*, XShmSegmentInfo*, unsigned,
                               unsigned) = nullptr;
  Bool (*shm_attach_)(Display*, XShmSegmentInfo*) = nullptr;
  Bool (*shm_detach_)(Display*, XShmSegmentInfo*) = nullptr;
  Bool (*shm_put_image_)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned,
                         Bool) = nullptr;

  Display* display_ = nullptr;
  ::Window window_ = 0;
  XImage* image_ = nullptr;
  GC gc_{};
  XShmSegmentInfo info_{};
};

}  // namespace zorb::sdl
