// What the X server draws of the screen, for the X11 host: every change
// drawn straight into the window, where a screen pixel is a window pixel
// (full screen and embedded, no --scale), and the pictures the server keeps.
//
// Neither side keeps a screen: what the desktop covers and uncovers comes
// back as the window's exposures, which the host reports (Exposed) for the
// program to paint again, as on Windows. A change goes to the window as
//  - a fill;
//  - a copy from a picture the server keeps in a Pixmap of its own (the
//    still option takes turns between two): one small request a paint;
//  - a kept picture scaled by the server (XRender, a transform and the
//    nearest filter), where the transform found picks exactly the pixels
//    the platform's own sampling picks: a tick of the expanding picture
//    is one composite;
//  - a put from one shared image: the bands of one change are drawn one
//    below the other into it and sent as one put. The image grows to the
//    largest change, never to the screen; a picture to be kept is sent
//    through the connection instead, a band at a time.
// Requests go through XCB and are not waited for; the image is written
// again only once the server has read its last put, which in steady state
// it has long done by the next tick. Making a Pixmap asks the server once
// whether it could (a picture that did not fit would be missing).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "zorb/host.h"
#include "x_image.h"

#include <X11/Xlib.h>

namespace zorb::x11 {

// The 16.16 scale and offset with which XRender's nearest filter picks, for
// each of `dst` destination pixels, source pixel
// from + floor((2i + 1) * src / (2 * dst)); false when there are none.
bool nearest_transform(int from, int src, int dst, int32_t& scale, int32_t& offset);

class ServerDrawing final : public ServerScreen, public ServerPictures {
 public:
  ServerDrawing() = default;
  ServerDrawing(const ServerDrawing&) = delete;
  ServerDrawing& operator=(const ServerDrawing&) = delete;

  // The window drawn into and what draws there.
  void open(Display* d, ::Window w, GC gc, Visual* v, int depth);
  // Where the screen lies in the window (its size and offset).
  void set_view(int width, int height, int off_x, int off_y) {
    width_ = width;
    height_ = height;
    off_x_ = off_x;
    off_y_ = off_y;
  }
  // Whether the window can be drawn into now (the connection and the
  // window alive), and whether pictures may be copied to it for a screen of
  // the platform's own (mapped, drawn in place, one pixel a pixel).
  void set_checks(std::function<bool()> alive, std::function<bool()> pictures) {
    alive_ = std::move(alive);
    pictures_ok_ = std::move(pictures);
  }
  // The screen is drawn here (ServerScreen), or only pictures are copied
  // to the window (ServerPictures, the screen being the platform's).
  void set_screen(bool on) { screen_ = on; }
  bool screen() const { return screen_; }
  // Sends the put that is gathering bands.
  void flush_puts();
  // `lost`: the connection is gone; only our side is let go.
  void destroy(bool lost);

  // ServerScreen (and ServerPictures' show_picture)
  bool show_picture(uint64_t key, const Surface& picture, const Rect& part, int x, int y) override;
  void fill(const Rect& r, Pixel p) override;
  Surface* put_area(int width, int height) override;
  void put(const Rect& part, int x, int y) override;
  bool begin_picture(uint64_t key, int width, int height) override;
  void picture_rows(int top) override;
  bool show_scaled(uint64_t key, const Rect& from, const Rect& to, const Rect& clip) override;
  bool read(Surface& out) override;

 private:
  struct KeptPicture {
    Pixmap pixmap = 0;
    unsigned long picture = 0;  // its XRender Picture, once scaled
    uint64_t key = 0;  // 0 while its rows are still coming
    uint64_t used = 0;
  };
  // The copy used longest ago (or an empty one), let go of.
  KeptPicture* free_slot();
  // The Pixmap of the picture named `key`, sent whole the first time; 0
  // when there is none and `picture` is empty, or it cannot be made.
  Pixmap kept_pixmap(uint64_t key, const Surface& picture);
  Pixmap make_pixmap(int width, int height);
  // Sends rows [from.top, from.bottom) of the image to (x, y) of `to`,
  // after the put gathering there when they continue it.
  void send_rows(Drawable to, const Rect& from, int x, int y);

  Display* display_ = nullptr;
  ::Window window_ = 0;
  bool render_ = false;             // the server has XRender for our visual
  const void* render_format_ = nullptr;  // XRenderPictFormat* of the visual
  unsigned long window_picture_ = 0;
  GC gc_{};
  Visual* visual_ = nullptr;
  int depth_ = 0;
  int width_ = 0, height_ = 0, off_x_ = 0, off_y_ = 0;
  std::function<bool()> alive_, pictures_ok_;
  bool screen_ = false;
  KeptPicture kept_[2];
  KeptPicture* building_ = nullptr;  // the copy begin_picture started
  uint64_t building_key_ = 0;
  int building_w_ = 0, building_h_ = 0, building_rows_ = 0;
  uint64_t clock_ = 0;
  Pixel fill_colour_ = 0;  // the GC's foreground, once set
  bool fill_colour_set_ = false;
  // The shared image the bands are drawn into, `area_w_` pixels a row,
  // rows [0, next_row_) in use by the change being drawn; the band
  // put_area() handed out last starts at band_row_.
  Image area_;
  int area_w_ = 0, area_rows_ = 0, next_row_ = 0, band_row_ = 0;
  bool in_use_ = false;
  size_t want_ = 0;  // bytes the largest change needed
  Surface band_;
  std::vector<Pixel> upload_;  // a band of a picture being sent to be kept
  // The put gathering the bands: rows of the image, where they go.
  bool pending_ = false;
  Drawable pending_to_ = 0;
  Rect pending_from_;
  int pending_x_ = 0, pending_y_ = 0;
};

}  // namespace zorb::x11
