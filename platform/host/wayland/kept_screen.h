// The saver's screen as the Wayland host keeps it when the platform keeps
// none (ServerScreen): one colour everywhere but in the box around what is
// not that colour, whose pixels alone are kept, in two images of the box's
// size (the compositor reads the one shown until the other is committed).
// The colour is shown by a surface of one pixel the compositor stretches,
// the box by a subsurface over it: what the outputs show is the screen,
// pixel for pixel, and the client holds the box twice instead of the
// screen twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "shm_buffers.h"
#include "zorb/gfx.h"

struct wl_shm;

namespace zorb::wl {

class KeptScreen {
 public:
  // One image of the box: its pixels in rows of the box's width.
  struct Image {
    std::unique_ptr<ShmMemory> memory;  // shared with the compositor
    std::vector<Pixel> heap;            // without one (the tests)
    Pixel* data = nullptr;
    size_t capacity = 0;  // pixels
    Rect rect;            // the box it holds, in screen pixels
    unsigned layout = 0;  // changes with its memory or its rect
    Pixel* row(int y) { return data + size_t(y - rect.top) * size_t(rect.width()) - rect.left; }
    const Pixel* row(int y) const {
      return data + size_t(y - rect.top) * size_t(rect.width()) - rect.left;
    }
  };

  // `shm` null: plain memory. `free_image(i)` tells whether the compositor
  // released image i, waiting for it a little where it can.
  KeptScreen(wl_shm* shm, int width, int height, std::function<bool(int)> free_image);
  KeptScreen(const KeptScreen&) = delete;
  KeptScreen& operator=(const KeptScreen&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  Pixel colour() const { return colour_; }
  // The box around what is not colour(); outside it every pixel is colour().
  const Rect& box() const { return current().rect; }
  const Image& current() const { return images_[cur_]; }
  int current_index() const { return cur_; }

  // The drawing, in screen pixels (clipped to the screen). False where no
  // memory could be had: the screen is then as before the call.
  bool fill(const Rect& r, Pixel p);
  bool put(const Surface& from, const Rect& part, int x, int y);
  // `from` of `picture` scaled onto `to`, only `clip` of it: destination
  // pixel (dx, dy), counted from to's corner, shows picture pixel
  // (from.left + floor((2dx + 1) * from.width / (2 * to.width)), likewise
  // down), the platform's own sampling. False, and nothing drawn, where a
  // rectangle is empty or `from` is not inside the picture. The picture's
  // pixels must be readable for 7 pixels past its last row's end.
  bool put_scaled(const Surface& picture, const Rect& from, const Rect& to, const Rect& clip);
  // The pixels of the current image made whole: where it was not drawn
  // since the images last changed places, copied from the other. Before
  // the current image is shown or read.
  void settle();
  // The whole screen into `out` (of the screen's size).
  void read(Surface& out);
  Pixel at(int x, int y) const;  // after settle()

  // What changed since the current image was last committed: the colour,
  // the box's place or size, the rectangles of it drawn.
  bool colour_changed() const { return colour_changed_; }
  const Region& drawn() const { return drawn_; }
  bool changed() const { return colour_changed_ || !drawn_.empty() || box() != shown_box_; }
  const Rect& shown_box() const { return shown_box_; }
  // The current image is committed: the next drawing goes into the other.
  void committed();

 private:
  Image& draw_image();  // the image drawing goes into, up to date
  bool reserve(Image& im, size_t pixels);
  // A new box for the image: with `keep`, one around its box or inside it,
  // whose pixels it keeps (the rest colour()).
  bool set_box(Image& im, const Rect& to, bool keep);
  bool grow_to(const Rect& r);  // the box around r too
  void trim(Image& im);

  wl_shm* shm_;
  int width_, height_;
  std::function<bool(int)> free_image_;
  Pixel colour_ = 0xFF000000u;
  Image images_[2];
  int cur_ = 0;
  bool cur_committed_ = false;
  bool colour_changed_ = true;
  Region drawn_;
  Rect shown_box_;
  // What the current image still owes of the other (the image shown
  // before): copied once the drawing that may cover it is done.
  Region owed_;
  int owed_from_ = 0;
  std::vector<int32_t> pick_;  // put_scaled's source column of each destination column
};

}  // namespace zorb::wl
