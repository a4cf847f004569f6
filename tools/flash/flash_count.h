// Counts flashes in a sequence of frames, as the three-flashes guidance
// for screens defines them:
//  - a general flash is a pair of opposing changes in relative luminance
//    of 10 % or more of the maximum (1.0) where the darker state is below
//    0.80;
//  - a red flash is a pair of opposing transitions involving a saturated
//    red: to or from a state whose R / (R + G + B) is 0.8 or more, with a
//    change of more than 0.2 in the CIE 1976 UCS chromaticity (u', v');
//  - a transition counts only where the pixels that make it in one frame,
//    all brightening or all darkening (or all red ones), cover more than a
//    quarter of some 10-degree field: a 341 x 256 rectangle of a
//    1024 x 768 view, scaled with the view's size. A picture that moves,
//    lighter in one place as it gets darker beside it, is not a flash;
//    a pattern whose halves change places still is;
//  - more than three flashes of either kind in any one second fail; two
//    or three a second for five seconds in a row are flagged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorb::flash {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

// Where one kind of flash stands after the whole sequence.
struct KindResult {
  int transitions = 0;          // frames with a transition over a field's quarter
  int max_flashes = 0;          // most flashes in any one second
  double max_at = 0;            // the start of that second, in seconds
  bool extended = false;        // two or three a second for five seconds
  double extended_at = 0;
};

struct Result {
  KindResult general, red;
  int frames = 0;
  double seconds = 0;
  static constexpr int kMostInOneSecond = 3;
  bool fails() const {
    return general.max_flashes > kMostInOneSecond || red.max_flashes > kMostInOneSecond;
  }
  bool flagged() const { return general.extended || red.extended; }
};

class FlashCounter {
 public:
  FlashCounter(int width, int height);

  // The whole view as it stands from `t_ms` on (t_ms never decreases);
  // only the pixels inside (x0, y0)-(x1, y1) differ from the last frame.
  void frame(const std::vector<Rgb>& view, int x0, int y0, int x1, int y1, uint64_t t_ms);
  Result finish(uint64_t end_ms) const;

  int field_width() const { return field_w_; }
  int field_height() const { return field_h_; }

 private:
  struct Pixel {
    float anchor = 0;  // luminance at the last peak or valley
    float ext = 0;     // the furthest luminance of the change under way
    int8_t dir = 0;    // +1 rising, -1 falling, 0 not yet moved
    bool counted = false;  // the change under way made a transition already
    float ru = 0, rv = 0;  // chromaticity at the last red transition
    bool red = false;      // that state was a saturated red
  };
  bool over_quarter(const std::vector<uint8_t>& marks, uint8_t mark, int x0, int y0, int x1,
                    int y1) const;

  int w_, h_;
  int field_w_, field_h_;
  std::vector<Pixel> px_;
  // This frame's transitions: 1 brighter, 2 darker (general); 1 (red).
  std::vector<uint8_t> general_marks_, red_marks_;
  std::vector<uint64_t> general_at_, red_at_;  // when transitions over a quarter happened
  int frames_ = 0;
  bool first_ = true;
};

// sRGB as the guidance gives it: each channel linearised, then weighted.
double relative_luminance(Rgb c);

}  // namespace zorb::flash
