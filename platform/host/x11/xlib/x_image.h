// A window's pixels on the client side: an image shared with the X server
// (MIT-SHM), or, on a display without it (a remote one), a plain image sent
// through the connection. Either way its pixels are a Surface of ours
// (0x00RRGGBB, 32 bits), so a host draws or copies into it alike.
//
// Puts are not waited for: the server may read a rectangle while the next
// frame is being drawn into it, which can only show a newer frame a moment
// early, as every change is followed by a put of its own. A shared image is
// put through XCB, whose flush only writes (XFlush would also try to read,
// an empty recvmsg each time); flush() sends what is waiting either way.
#pragma once

#include <cstdint>

#include "zorb/gfx.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace zorb::x11 {

// Whether a visual shows our pixels as they are: 24-bit true colour with
// red, green and blue where ours are.
bool direct_visual(const Visual* v, int depth);

class Image {
 public:
  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() { destroy(); }

  // An image of width x height for drawables of that visual and depth
  // (which must be a direct one); false when neither kind can be made.
  // `Kept::Client`: a plain image even where MIT-SHM is there, for a
  // window that changes seldom (the setup window): a shared image is
  // mapped by the server as well, so its pages are held by both, where a
  // put of a plain one leaves nothing behind in the server.
  enum class Kept { Shared, Client };
  bool create(Display* d, Visual* v, int depth, int width, int height, Kept kept = Kept::Shared);
  // Room for images of up to `bytes` of pixels, one at a time: layout()
  // makes it an image of width x height (its pixels undefined) and returns
  // its surface, or null when they do not fit. Only the pages a layout's
  // pixels touch are ever resident.
  bool create_room(Display* d, Visual* v, int depth, size_t bytes);
  Surface* layout(int width, int height);
  size_t capacity() const { return capacity_; }
  // `connection_lost`: the server is gone; only our side is let go.
  void destroy(bool connection_lost = false);

  bool ok() const { return image_ != nullptr; }
  bool shared() const { return shared_; }
  Surface& surface() { return surface_; }
  int width() const { return image_->width; }
  int height() const { return image_->height; }
  int pitch() const { return image_->bytes_per_line; }  // bytes from one row to the next

  // Sends a rectangle of the image to the same place in the drawable.
  void put(Drawable w, GC gc, const Rect& r);
  // Sends `from` of the image to (x, y) of the drawable. A shared image's
  // put is read by the server later: before its pixels are written again,
  // wait_read() waits until it has been (a plain image's pixels travel in
  // the request and need no wait).
  void put_at(Drawable w, GC gc, const Rect& from, int x, int y);
  void wait_read();
  // Copies `from` of drawable `src` to (x, y) of `dst`, in order with the
  // puts (both go out through XCB; Xlib's own requests made before must
  // have been flushed).
  void copy(Drawable src, Drawable dst, GC gc, const Rect& from, int x, int y);
  // Sends the puts (and any other request) that are waiting.
  void flush();

 private:
  bool create_shared(Visual* v, int depth, int width, int height);
  bool create_plain(Visual* v, int depth, int width, int height);

  Display* display_ = nullptr;
  XImage* image_ = nullptr;
  bool shared_ = false;
  bool xlib_pending_ = false;  // Xlib requests not flushed yet
  bool reading_ = false;       // a put_at the server may still be reading
  unsigned int read_mark_ = 0; // the sequence of the request sent after it
  XShmSegmentInfo info_{};
  Surface surface_;
  size_t capacity_ = 0;  // bytes of pixels the image's memory holds
};

}  // namespace zorb::x11
