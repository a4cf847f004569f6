/*
 * Keeps one XImage and a Surface over the same memory, so that drawing into the Surface changes
 * what the next put sends. create() tries shared memory first and falls back to a plain image; put
 * and put_at then choose XCB or Xlib by shared_. After a shared put_at the server may still be
 * reading, so wait_read() has to come before the pixels are written again; layout() and destroy()
 * call it themselves. Requests may sit in Xlib's or XCB's buffers until flush().
 */
#include "x_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "x_errors.h"

#include <X11/Xlib-xcb.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace zorb::x11 {

namespace {
constexpr size_t kPutBandBytes = 64 * 1024;
// Surface counts its pitch in whole 32-bit pixels, so a row length that is no multiple of four
// bytes could not be expressed.
bool usable(const XImage* img) { return img->bits_per_pixel == 32 && img->bytes_per_line % 4 == 0; }
}  // namespace

bool direct_visual(const Visual* v, int depth) {
  return v && v->c_class == TrueColor && v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 &&
         v->blue_mask == 0xFF && (depth == 24 || depth == 32);
}

bool Image::create(Display* d, Visual* v, int depth, int width, int height, Kept kept) {
  destroy();
  display_ = d;
  if (kept == Kept::Shared && XShmQueryExtension(d) && create_shared(v, depth, width, height)) return true;
  return create_plain(v, depth, width, height);
}

bool Image::create_room(Display* d, Visual* v, int depth, size_t bytes) {
  // One row of the room's size, so that every layout fits in its memory.
  const size_t pixels = std::max<size_t>(1, (bytes + 3) / 4);
  // Keeps both sides of the near-square below within 32767, the reach of the protocol's signed
  // 16-bit coordinates.
  if (pixels > size_t(INT16_MAX) * INT16_MAX) return false;
  int w = 1;
  while (size_t(w) * size_t(w) < pixels) ++w;
  // For 40 bytes: 10 pixels, w = 4, h = (10 + 3) / 4 = 3, which gives 12 pixels or at least 48
  // bytes.
  const int h = int((pixels + size_t(w) - 1) / size_t(w));
  if (!create(d, v, depth, w, h)) return false;
  capacity_ = size_t(image_->bytes_per_line) * size_t(h);
  return true;
}

Surface* Image::layout(int width, int height) {
  // Only create_room sets capacity_, so an image from create() alone has 0 here and takes no new
  // layout.
  if (!image_ || width <= 0 || height <= 0 || size_t(width) * size_t(height) * 4 > capacity_)
    return nullptr;
  // The new layout reuses the same memory, which the server may still be reading for the last
  // put_at.
  wait_read();
  image_->width = width;
  image_->height = height;
  image_->bytes_per_line = width * 4;
  surface_ = Surface::over(reinterpret_cast<Pixel*>(image_->data), width, height, width);
  return &surface_;
}

void Image::destroy(bool connection_lost) {
  if (!image_) return;
  if (!connection_lost) wait_read();
  reading_ = false;
  // Waiting may have found the connection broken: Xlib is then asked nothing.
  if (xcb_connection_has_error(XGetXCBConnection(display_))) connection_lost = true;
  if (shared_) {
    // XDestroyImage frees only the structure of a shared image; the segment is detached on the
    // server's side here and on ours by shmdt.
    if (!connection_lost) XShmDetach(display_, &info_);
    XDestroyImage(image_);
    shmdt(info_.shmaddr);
    // Makes the server carry out the detach now, so the segment's memory is released before a
    // successor is made.
    if (!connection_lost) XSync(display_, False);
  } else {
    XDestroyImage(image_);  // frees the pixels too
  }
  image_ = nullptr;
  surface_ = Surface();
  capacity_ = 0;
}

void Image::put(Drawable w, GC gc, const Rect& r0) {
  const Rect r = r0.intersect(Rect{0, 0, image_->width, image_->height});
  if (r.empty()) return;
  if (shared_) {
    xcb_shm_put_image(XGetXCBConnection(display_), xcb_drawable_t(w), xcb_gcontext_t(XGContextFromGC(gc)),
                      uint16_t(image_->width), uint16_t(image_->height), int16_t(r.left), int16_t(r.top),
                      uint16_t(r.width()), uint16_t(r.height()), int16_t(r.left), int16_t(r.top),
                      uint8_t(image_->depth), XCB_IMAGE_FORMAT_Z_PIXMAP, 0, xcb_shm_seg_t(info_.shmseg), 0);
    return;
  }
  // In bands of some 64 KB: the server reads a request whole into memory
  // of its own, which it then keeps for as long as it keeps a peak.
  const int rows = std::max(1, int(kPutBandBytes / (size_t(r.width()) * 4)));
  // At 1920 pixels a row is 7680 bytes and a band 65536 / 7680 = 8 rows; a row larger than a band
  // still goes, one at a time.
  for (int top = r.top; top < r.bottom; top += rows) {
    const int h = std::min(rows, r.bottom - top);
    XPutImage(display_, w, gc, image_, r.left, top, r.left, top, unsigned(r.width()), unsigned(h));
  }
  // The bands may still lie in Xlib's buffer; flush() calls XFlush only when this is set.
  xlib_pending_ = true;
}

void Image::put_at(Drawable w, GC gc, const Rect& from0, int x, int y) {
  const Rect from = from0.intersect(Rect{0, 0, image_->width, image_->height});
  if (from.empty()) return;
  if (shared_) {
    xcb_connection_t* c = XGetXCBConnection(display_);
    xcb_shm_put_image(c, xcb_drawable_t(w), xcb_gcontext_t(XGContextFromGC(gc)),
                      uint16_t(image_->width), uint16_t(image_->height), uint16_t(from.left),
                      uint16_t(from.top), uint16_t(from.width()), uint16_t(from.height()),
                      int16_t(x), int16_t(y), uint8_t(image_->depth), XCB_IMAGE_FORMAT_Z_PIXMAP,
                      0, xcb_shm_seg_t(info_.shmseg), 0);
    // The server answers requests in order: once this one's reply is in,
    // it has read the put's pixels.
    read_mark_ = xcb_get_input_focus(c).sequence;
    reading_ = true;
    return;
  }
  // Sent now, in order with the requests of XCB made before it.
  XPutImage(display_, w, gc, image_, from.left, from.top, x, y, unsigned(from.width()),
            unsigned(from.height()));
  XFlush(display_);
}

void Image::wait_read() {
  if (!reading_) return;
  reading_ = false;
  xcb_connection_t* c = XGetXCBConnection(display_);
  // On a broken connection the reply is null, which free accepts, so the wait ends there too.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus_cookie_t{read_mark_}, nullptr));
}

void Image::copy(Drawable src, Drawable dst, GC gc, const Rect& from, int x, int y) {
  if (from.empty()) return;
  xcb_copy_area(XGetXCBConnection(display_), xcb_drawable_t(src), xcb_drawable_t(dst),
                xcb_gcontext_t(XGContextFromGC(gc)), int16_t(from.left), int16_t(from.top),
                int16_t(x), int16_t(y), uint16_t(from.width()), uint16_t(from.height()));
}

void Image::flush() {
  if (!display_) return;
  if (xlib_pending_) XFlush(display_);
  xlib_pending_ = false;
  xcb_flush(XGetXCBConnection(display_));
}

bool Image::create_shared(Visual* v, int depth, int width, int height) {
  XImage* img = XShmCreateImage(display_, v, unsigned(depth), ZPixmap, nullptr, &info_, unsigned(width),
                                unsigned(height));
  if (!img) return false;
  // The server reads shared memory as it stands, with no conversion by Xlib on the way, so another
  // byte order has to fall back to a plain image.
  if (!usable(img) || img->byte_order != LSBFirst) {
    XDestroyImage(img);
    return false;
  }
  info_.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
  if (info_.shmid < 0) {
    XDestroyImage(img);
    return false;
  }
  info_.shmaddr = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
  if (info_.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(info_.shmid, IPC_RMID, nullptr);
    XDestroyImage(img);
    return false;
  }
  img->data = info_.shmaddr;
  info_.readOnly = False;
  bool attached;
  {
    ErrorTrap trap;
    clear_x_error();
    // XShmAttach only queues the request; a refusal by the server comes back later as an X error.
    // The sync brings it in while the trap is still installed.
    attached = XShmAttach(display_, &info_) && XSync(display_, False) && !x_error_seen();
  }
  // Marked after the sync, since some systems refuse to attach a segment already marked for
  // removal. From here on it cannot outlive both processes.
  shmctl(info_.shmid, IPC_RMID, nullptr);  // goes when both sides let go
  if (!attached) {
    img->data = nullptr;
    XDestroyImage(img);
    shmdt(info_.shmaddr);
    return false;
  }
  image_ = img;
  shared_ = true;
  surface_ = Surface::over(reinterpret_cast<Pixel*>(img->data), width, height, img->bytes_per_line / 4);
  return true;  // fresh shared memory is zero: black
}

bool Image::create_plain(Visual* v, int depth, int width, int height) {
  XImage* img = XCreateImage(display_, v, unsigned(depth), ZPixmap, 0, nullptr, unsigned(width),
                             unsigned(height), 32, 0);
  if (!img) return false;
  if (!usable(img)) {
    XDestroyImage(img);
    return false;
  }
  img->byte_order = LSBFirst;  // our pixels' order; Xlib converts if the server's differs
  // XDestroyImage passes this memory to free, so it must come from the malloc family. Zeroed, it
  // starts black as shared memory does.
  img->data = static_cast<char*>(std::calloc(size_t(img->bytes_per_line), size_t(height)));
  if (!img->data) {
    XDestroyImage(img);
    return false;
  }
  image_ = img;
  shared_ = false;
  surface_ = Surface::over(reinterpret_cast<Pixel*>(img->data), width, height, img->bytes_per_line / 4);
  return true;
}

}  // namespace zorb::x11
