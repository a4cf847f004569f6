#include "x11_screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "x_errors.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>
#include <xcb/xcb.h>

namespace zorb::x11 {

namespace {
xcb_gcontext_t gc_of(GC gc) { return xcb_gcontext_t(XGContextFromGC(gc)); }

}  // namespace

// XRender's nearest filter picks, for destination pixel i counted from the
// composite's origin, source pixel (v(i) - 1) >> 16 with
// v(i) = offset + (scale + 1) / 2 + i * scale in 16.16 fixed point (pixman's
// point transform rounds, then steps by the scale, and nudges down by one
// so that a centre on a border falls to the lower pixel). The platform
// picks from + floor((2i + 1) * src / (2 * dst)). A scale near src / dst
// and an offset for which every i agrees are looked for; false when there
// are none.
bool nearest_transform(int from, int src, int dst, int32_t& scale, int32_t& offset) {
  if (src <= 0 || dst <= 0) return false;
  const int64_t base = (int64_t(src) << 16) / dst;
  for (int64_t step = 0; step <= 512; ++step) {
    for (const int64_t m : {base + step, base - step}) {
      if (m <= 0) continue;
      const int64_t c = (m + 1) / 2;
      int64_t lo = INT64_MIN, hi = INT64_MAX;
      for (int64_t i = 0; i < dst && lo <= hi; ++i) {
        const int64_t pick = from + ((2 * i + 1) * src) / (2 * int64_t(dst));
        lo = std::max(lo, pick * 65536 + 1 - c - i * m);
        hi = std::min(hi, (pick + 1) * 65536 - c - i * m);
      }
      if (lo <= hi && lo >= INT32_MIN && lo <= INT32_MAX && m <= INT32_MAX) {
        scale = int32_t(m);
        offset = int32_t(lo);
        return true;
      }
    }
  }
  return false;
}

void ServerDrawing::open(Display* d, ::Window w, GC gc, Visual* v, int depth) {
  display_ = d;
  window_ = w;
  gc_ = gc;
  visual_ = v;
  depth_ = depth;
  int event_base = 0, error_base = 0;
  render_format_ = nullptr;
  if (XRenderQueryExtension(d, &event_base, &error_base))
    render_format_ = XRenderFindVisualFormat(d, v);
  render_ = render_format_ != nullptr;
}

void ServerDrawing::destroy(bool lost) {
  if (!display_) return;
  pending_ = false;
  area_.destroy(lost);
  for (KeptPicture& k : kept_) {
    if (k.picture && !lost) XRenderFreePicture(display_, k.picture);
    if (k.pixmap && !lost) XFreePixmap(display_, k.pixmap);
    k = KeptPicture{};
  }
  if (window_picture_ && !lost) XRenderFreePicture(display_, window_picture_);
  window_picture_ = 0;
  building_ = nullptr;
  display_ = nullptr;
}

// --- pictures the server keeps ------------------------------------------------------

ServerDrawing::KeptPicture* ServerDrawing::free_slot() {
  KeptPicture* slot = &kept_[0];
  for (KeptPicture& k : kept_)
    if (k.used < slot->used) slot = &k;
  if (slot == building_) building_ = nullptr;
  if (slot->picture) XRenderFreePicture(display_, slot->picture);
  if (slot->pixmap) XFreePixmap(display_, slot->pixmap);
  *slot = KeptPicture{};
  return slot;
}

// A Pixmap the server could not make would leave the picture off the
// screen: it is asked whether it could (one round trip a new picture),
// which also hands Xlib's requests on before those XCB sends.
Pixmap ServerDrawing::make_pixmap(int width, int height) {
  bool failed;
  Pixmap p;
  {
    ErrorTrap trap;
    clear_x_error();
    p = XCreatePixmap(display_, window_, unsigned(width), unsigned(height), unsigned(depth_));
    XSync(display_, False);
    failed = x_error_seen() || xcb_connection_has_error(XGetXCBConnection(display_));
  }
  if (!failed) return p;
  if (p && !xcb_connection_has_error(XGetXCBConnection(display_))) XFreePixmap(display_, p);
  return 0;
}

Pixmap ServerDrawing::kept_pixmap(uint64_t key, const Surface& picture) {
  for (KeptPicture& k : kept_) {
    if (k.pixmap && k.key == key) {
      k.used = ++clock_;
      return k.pixmap;
    }
  }
  if (picture.width <= 0 || picture.height <= 0) return 0;
  KeptPicture* slot = free_slot();
  XImage* img = XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0,
                             reinterpret_cast<char*>(const_cast<Pixel*>(picture.row(0))),
                             unsigned(picture.width), unsigned(picture.height), 32,
                             int(picture.row(1 % picture.height) - picture.row(0)) * int(sizeof(Pixel)));
  if (!img) return 0;
  img->byte_order = LSBFirst;  // our pixels' order
  bool failed;
  Pixmap p;
  {
    ErrorTrap trap;
    clear_x_error();
    p = XCreatePixmap(display_, window_, unsigned(picture.width), unsigned(picture.height),
                      unsigned(depth_));
    XPutImage(display_, p, gc_, img, 0, 0, 0, 0, unsigned(picture.width), unsigned(picture.height));
    XSync(display_, False);
    failed = x_error_seen();
  }
  img->data = nullptr;  // the pixels are the caller's
  XDestroyImage(img);
  if (failed) {
    XFreePixmap(display_, p);
    return 0;
  }
  *slot = KeptPicture{p, key, ++clock_};
  return p;
}

// A picture painted again is copied from the server's Pixmap of it: one
// small request a paint.
bool ServerDrawing::show_picture(uint64_t key, const Surface& picture, const Rect& part, int x,
                                 int y) {
  if (!display_) return false;
  const bool alive = alive_ && alive_();
  if (screen_) {
    if (part.empty() || !alive) return true;  // nowhere to show it
  } else if (part.empty() || !alive || !pictures_ok_ || !pictures_ok_()) {
    return false;
  }
  const Pixmap p = kept_pixmap(key, picture);
  if (!p) return false;
  flush_puts();
  xcb_copy_area(XGetXCBConnection(display_), xcb_drawable_t(p), xcb_drawable_t(window_), gc_of(gc_),
                int16_t(part.left), int16_t(part.top), int16_t(x + off_x_), int16_t(y + off_y_),
                uint16_t(part.width()), uint16_t(part.height()));
  return true;
}

bool ServerDrawing::begin_picture(uint64_t key, int width, int height) {
  if (!display_ || width <= 0 || height <= 0 || !alive_ || !alive_()) return false;
  flush_puts();
  KeptPicture* slot = free_slot();
  slot->pixmap = make_pixmap(width, height);
  if (!slot->pixmap) return false;
  slot->used = ++clock_;
  building_ = slot;
  building_key_ = key;
  building_w_ = width;
  building_h_ = height;
  building_rows_ = 0;
  return true;
}

// A picture is sent once, its bands through the connection from a buffer
// of a band's size (Xlib copies them out as it sends them): no shared
// memory is kept on either side for it, and nothing is waited for.
void ServerDrawing::picture_rows(int top) {
  if (!building_ || !alive_()) return;
  const int rows = band_.height;
  if (upload_.empty() || band_.row(0) != upload_.data() || band_.width != building_w_ ||
      top != building_rows_)
    return;  // out of order: never kept
  XImage* img = XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0,
                             reinterpret_cast<char*>(upload_.data()), unsigned(building_w_),
                             unsigned(rows), 32, building_w_ * int(sizeof(Pixel)));
  if (!img) return;
  img->byte_order = LSBFirst;  // our pixels' order
  XPutImage(display_, building_->pixmap, gc_, img, 0, 0, 0, top, unsigned(building_w_), unsigned(rows));
  img->data = nullptr;  // the buffer is ours
  XDestroyImage(img);
  building_rows_ += rows;
  if (building_rows_ >= building_h_) {
    building_->key = building_key_;
    building_ = nullptr;
    upload_ = std::vector<Pixel>();
  }
}

// The kept picture's Pixmap as an XRender source with the nearest filter
// and the transform found, composited onto the window: two requests, no
// reply. Xlib sends them, so they are flushed at once, in order with what
// XCB sends after them.
bool ServerDrawing::show_scaled(uint64_t key, const Rect& from, const Rect& to, const Rect& clip) {
  if (!display_ || !render_ || !screen_ || clip.empty() || !alive_()) return false;
  KeptPicture* kept = nullptr;
  for (KeptPicture& k : kept_)
    if (k.pixmap && k.key == key) kept = &k;
  if (!kept) return false;
  int32_t sx, ox, sy, oy;
  if (!nearest_transform(from.left, from.width(), to.width(), sx, ox) ||
      !nearest_transform(from.top, from.height(), to.height(), sy, oy))
    return false;
  const auto* format = static_cast<const XRenderPictFormat*>(render_format_);
  if (!window_picture_)
    window_picture_ = XRenderCreatePicture(display_, window_, format, 0, nullptr);
  if (!kept->picture) {
    kept->picture = XRenderCreatePicture(display_, kept->pixmap, format, 0, nullptr);
    char nearest[] = "nearest";
    XRenderSetPictureFilter(display_, kept->picture, nearest, nullptr, 0);
  }
  kept->used = ++clock_;
  flush_puts();
  XTransform t{};
  t.matrix[0][0] = sx;
  t.matrix[0][2] = ox;
  t.matrix[1][1] = sy;
  t.matrix[1][2] = oy;
  t.matrix[2][2] = 65536;
  XRenderSetPictureTransform(display_, kept->picture, &t);
  XRenderComposite(display_, PictOpSrc, kept->picture, 0, window_picture_, clip.left - to.left,
                   clip.top - to.top, 0, 0, clip.left + off_x_, clip.top + off_y_,
                   unsigned(clip.width()), unsigned(clip.height()));
  XFlush(display_);
  return true;
}

// --- fills and puts -------------------------------------------------------------

void ServerDrawing::fill(const Rect& r0, Pixel p) {
  const Rect r = r0.intersect(Rect{0, 0, width_, height_});
  if (!display_ || r.empty() || !alive_()) return;
  flush_puts();
  xcb_connection_t* c = XGetXCBConnection(display_);
  if (!fill_colour_set_ || fill_colour_ != p) {
    const uint32_t value = p;
    xcb_change_gc(c, gc_of(gc_), XCB_GC_FOREGROUND, &value);
    fill_colour_ = p;
    fill_colour_set_ = true;
  }
  const xcb_rectangle_t box{int16_t(r.left + off_x_), int16_t(r.top + off_y_), uint16_t(r.width()),
                            uint16_t(r.height())};
  xcb_poly_fill_rectangle(c, xcb_drawable_t(window_), gc_of(gc_), 1, &box);
}

// The bands of a change go one below the other into the one image; when
// they do not fit, what is there is sent and the image made anew with room
// for twice as much (so that a picture growing a little at every tick
// makes it anew a few times, not at every tick). It is written again from
// its top only once the server has read its last put.
Surface* ServerDrawing::put_area(int width, int height) {
  if (!display_ || width <= 0 || height <= 0 || !alive_()) return nullptr;
  if (building_ && width == building_w_) {
    // The next band of a picture to be kept (picture_rows).
    upload_.resize(size_t(width) * size_t(height));
    band_ = Surface::over(upload_.data(), width, height, width);
    return &band_;
  }
  const size_t row_bytes = size_t(width) * 4;
  if (in_use_ && (width != area_w_ || next_row_ + height > area_rows_)) {
    const bool grow = width == area_w_;
    const size_t need = row_bytes * size_t(next_row_ + height);
    flush_puts();
    if (grow) want_ = std::max({want_, need, 2 * area_.capacity()});
  }
  if (!in_use_) {
    const size_t screen = size_t(width_) * size_t(height_) * 4;
    const size_t least = row_bytes * size_t(height);
    const size_t bytes = std::max(least, std::min(want_, screen));
    if (!area_.ok() || area_.capacity() < bytes) {
      area_.destroy(!alive_());
      if (!area_.create_room(display_, visual_, depth_, bytes)) return nullptr;
    }
    area_rows_ = int(std::min<size_t>(area_.capacity() / row_bytes, 32767));
    if (area_rows_ < height || !area_.layout(width, area_rows_)) return nullptr;
    area_w_ = width;
    next_row_ = 0;
    in_use_ = true;
  }
  band_row_ = next_row_;
  next_row_ += height;
  band_ = Surface::over(area_.surface().row(band_row_), width, height, width);
  return &band_;
}

void ServerDrawing::put(const Rect& part, int x, int y) {
  if (!display_ || part.empty() || !area_.ok() || !alive_()) return;
  send_rows(window_, Rect{part.left, band_row_ + part.top, part.right, band_row_ + part.bottom},
            x + off_x_, y + off_y_);
}

void ServerDrawing::send_rows(Drawable to, const Rect& from, int x, int y) {
  if (pending_ && to == pending_to_ && from.left == pending_from_.left &&
      from.right == pending_from_.right && from.top == pending_from_.bottom && x == pending_x_ &&
      y == pending_y_ + pending_from_.height()) {
    pending_from_.bottom = from.bottom;
    return;
  }
  if (pending_) area_.put_at(pending_to_, gc_, pending_from_, pending_x_, pending_y_);
  pending_ = true;
  pending_to_ = to;
  pending_from_ = from;
  pending_x_ = x;
  pending_y_ = y;
}

void ServerDrawing::flush_puts() {
  if (pending_ && area_.ok() && alive_ && alive_())
    area_.put_at(pending_to_, gc_, pending_from_, pending_x_, pending_y_);
  pending_ = false;
  in_use_ = false;
}

// What the window shows of the screen, read back a band at a time, each
// reply well inside what the server may send.
bool ServerDrawing::read(Surface& out) {
  if (!display_ || !alive_() || out.width != width_ || out.height != height_) return false;
  flush_puts();
  xcb_connection_t* c = XGetXCBConnection(display_);
  const int w = width_;
  bool ok = true;
  const int band = std::max(1, (4 << 20) / (w * 4));
  for (int top = 0; top < height_ && ok; top += band) {
    const int h = std::min(band, height_ - top);
    xcb_generic_error_t* error = nullptr;  // a window not shown has nothing to read
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_drawable_t(window_), int16_t(off_x_),
                         int16_t(top + off_y_), uint16_t(w), uint16_t(h), ~0u),
        &error);
    free(error);
    if (!reply || reply->depth != depth_ ||
        size_t(xcb_get_image_data_length(reply)) < size_t(w) * size_t(h) * 4) {
      ok = false;
    } else {
      const uint8_t* data = xcb_get_image_data(reply);
      for (int y = 0; y < h; ++y) {
        Pixel* dst = out.row(top + y);
        std::memcpy(dst, data + size_t(y) * size_t(w) * 4, size_t(w) * 4);
        for (int x = 0; x < w; ++x) dst[x] &= 0xFFFFFF;
      }
    }
    free(reply);
  }
  return ok;
}

}  // namespace zorb::x11
