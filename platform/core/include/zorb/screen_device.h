// Where drawing on a surface goes: the device the screen was made with, or
// the pixels of a surface of the platform's own. GDI draws only through
// these four calls and never asks where the pixels live; which device the
// screen has is decided once, when the screen is made (run_state.cpp):
//  - OwnPixels: the platform's buffer or the host's framebuffer, each change
//    marked for the next present, a repeated picture handed to the host's
//    ServerPictures where it has them;
//  - HostScreen: every change sent to the host's ServerScreen as it is
//    drawn, no pixels kept;
//  - NothingKept: beneath native windows, where nothing drawn is shown;
// and the pixels for reading (text, GetPixel) turn the screen into own
// pixels, in one place (screen_pixels_needed).
#pragma once

#include <cstdint>

#include "zorb/gfx.h"

namespace zorb {

class ServerPictures;
class ServerScreen;

// A picture a device shows part of, in screen pixels: where its rows come
// from and what names it.
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  int width = 0, height = 0;
  // Names the picture for as long as its bits cannot change (a locked
  // resource), whether or not it is converted; 0: it has no such name.
  uint64_t lasting_key = 0;
  // The whole picture converted, top row first, `width` a row (readable 7
  // pixels past its end), and the key that names these pixels; null when it
  // is not at hand (a picture seen the first time, or only a band of it).
  virtual const Pixel* converted(uint64_t& key) = 0;
  // Converts n pixels of row y (counted from the top) from column x on;
  // only rows and columns the call that made the source may read.
  virtual void convert(int y, int x, int n, Pixel* out) = 0;
};

class ScreenDevice {
 public:
  virtual ~ScreenDevice() = default;
  // Fills `r` (inside the surface) with `p`.
  virtual void fill(const Rect& r, Pixel p) = 0;
  // Room for the rows of `r` (inside the surface) from its top on: a
  // surface of r's width and at most r's height, its top-left pixel drawn
  // at r's top-left corner; rows_drawn() shows it once every row of it is
  // written. The caller goes on with the rows below until r is done. Null
  // when nothing can be drawn any more (the display is gone).
  virtual Surface* rows(const Rect& r) = 0;
  virtual void rows_drawn() = 0;
  // Shows `part` of the picture with its top-left corner at (x, y), the
  // rectangle inside the surface.
  virtual void show_picture(PictureSource& picture, const Rect& part, int x, int y) = 0;
  // The pixels, for drawing that reads what is there.
  virtual Surface& pixels() = 0;
  // Shows the picture's part `from` scaled onto `to`, only `clip` of it
  // (inside `to` and the surface), by nearest-neighbour sampling at pixel
  // centres, in one go where the device can; false: the caller draws the
  // rows itself (rows()).
  virtual bool show_scaled(PictureSource& /*picture*/, const Rect& /*from*/, const Rect& /*to*/,
                           const Rect& /*clip*/) {
    return false;
  }
};

// The pixels of a surface, written in place. On the screen every change is
// marked for the next present.
class OwnPixels final : public ScreenDevice {
 public:
  // `screen`: the surface is the screen (changes are marked); `pictures`:
  // the host's, for repeated pictures, or none.
  void target(Surface* s, bool screen, ServerPictures* pictures) {
    s_ = s;
    screen_ = screen;
    pictures_ = pictures;
  }
  void fill(const Rect& r, Pixel p) override;
  Surface* rows(const Rect& r) override;
  void rows_drawn() override;
  void show_picture(PictureSource& picture, const Rect& part, int x, int y) override;
  Surface& pixels() override { return *s_; }

 private:
  void mark(const Rect& r);
  Surface* s_ = nullptr;
  bool screen_ = false;
  ServerPictures* pictures_ = nullptr;
  Surface band_;
  Rect band_at_;
};

// The screen drawn on the host's side: each change sent as it is drawn
// (a fill, a picture the host keeps, rows in bands of some 64 KB), no
// pixels kept. Where the host has no room, or the pixels are needed, the
// screen becomes the platform's own and the change goes there.
class HostScreen final : public ScreenDevice {
 public:
  void target(ServerScreen* host) { host_ = host; }
  void fill(const Rect& r, Pixel p) override;
  Surface* rows(const Rect& r) override;
  void rows_drawn() override;
  void show_picture(PictureSource& picture, const Rect& part, int x, int y) override;
  Surface& pixels() override;
  bool show_scaled(PictureSource& picture, const Rect& from, const Rect& to, const Rect& clip) override;

 private:
  // Sends a picture that stays as it is to the host to be kept, a band at
  // a time; false when it is not kept whole.
  bool keep(PictureSource& picture);
  bool send_kept(PictureSource& picture, const Rect& part, int x, int y);
  bool send_part(PictureSource& picture, const Rect& part, int x, int y);
  ServerScreen* host_ = nullptr;
  Rect band_at_;
  uint64_t sent_for_scaling_ = 0;  // the picture last sent to be shown scaled
};

// Beneath native windows the screen is the desktop's and never shown:
// nothing drawn there is kept. Drawing that wants its pixels gets a screen
// of the desktop colour from then on.
class NothingKept final : public ScreenDevice {
 public:
  void fill(const Rect&, Pixel) override {}
  Surface* rows(const Rect& r) override;
  void rows_drawn() override {}
  void show_picture(PictureSource&, const Rect&, int, int) override {}
  Surface& pixels() override;
};

// The screen's device, as the screen was made.
ScreenDevice& screen_device();
// The device that draws on `s`: the screen's when it is the screen, else
// its own pixels.
ScreenDevice& device_for(Surface& s);

}  // namespace zorb
