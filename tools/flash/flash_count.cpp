#include "flash_count.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zorb::flash {

namespace {

constexpr float kLuminanceStep = 0.10f;  // of the maximum, 1.0
constexpr float kDarkerBelow = 0.80f;
constexpr float kRedShare = 0.8f;        // R / (R + G + B)
constexpr float kChromaStep = 0.2f;      // in u', v'
constexpr uint64_t kSecond = 1000;
constexpr int kExtendedSeconds = 5;
constexpr int kExtendedFlashes = 2;

double linear(uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct Tables {
  std::array<float, 256> lin;
  Tables() {
    for (int i = 0; i < 256; ++i) lin[size_t(i)] = float(linear(uint8_t(i)));
  }
};
const Tables& tables() {
  static const Tables t;
  return t;
}

// The colour's luminance, chromaticity and whether it is a saturated red.
struct State {
  float y, u, v;
  bool red;
};

State state_of(Rgb c) {
  const auto& lin = tables().lin;
  const float r = lin[c.r], g = lin[c.g], b = lin[c.b];
  State s;
  s.y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
  const float x = 0.4124f * r + 0.3576f * g + 0.1805f * b;
  const float z = 0.0193f * r + 0.1192f * g + 0.9505f * b;
  const float d = x + 15 * s.y + 3 * z;
  if (d > 0) {
    s.u = 4 * x / d;
    s.v = 9 * s.y / d;
  } else {
    // Black has no chromaticity of its own: the white point's (D65).
    s.u = 0.1978f;
    s.v = 0.4683f;
  }
  const float sum = r + g + b;
  s.red = sum > 0 && r / sum >= kRedShare;
  return s;
}

// The most marks in `at` within any `span` from one of them.
int most_within(const std::vector<uint64_t>& at, uint64_t span, uint64_t& from) {
  int best = 0;
  for (size_t i = 0; i < at.size(); ++i) {
    const auto end = std::lower_bound(at.begin() + long(i), at.end(), at[i] + span);
    const int n = int(end - (at.begin() + long(i)));
    if (n > best) {
      best = n;
      from = at[i];
    }
  }
  return best;
}

KindResult summarise(const std::vector<uint64_t>& at) {
  KindResult k;
  k.transitions = int(at.size());
  uint64_t from = 0;
  k.max_flashes = most_within(at, kSecond, from) / 2;
  k.max_at = from / 1000.0;
  // Two flashes or more in each of five seconds in a row, from any transition.
  for (size_t i = 0; i < at.size() && !k.extended; ++i) {
    bool held = true;
    for (int s = 0; s < kExtendedSeconds && held; ++s) {
      const uint64_t a = at[i] + uint64_t(s) * kSecond;
      const auto lo = std::lower_bound(at.begin(), at.end(), a);
      const auto hi = std::lower_bound(at.begin(), at.end(), a + kSecond);
      held = (hi - lo) / 2 >= kExtendedFlashes;
    }
    if (held) {
      k.extended = true;
      k.extended_at = at[i] / 1000.0;
    }
  }
  return k;
}

}  // namespace

double relative_luminance(Rgb c) {
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

FlashCounter::FlashCounter(int width, int height)
    : w_(width),
      h_(height),
      field_w_(std::max(1, int(std::lround(341.0 * width / 1024)))),
      field_h_(std::max(1, int(std::lround(256.0 * height / 768)))),
      px_(size_t(width) * size_t(height)),
      general_marks_(px_.size()),
      red_marks_(px_.size()) {}

// Whether the marks `mark` inside the rectangle cover more than a quarter of any
// field. Outside it there are none, so a field wider or taller than the
// rectangle counts at most what the rectangle holds across that side.
bool FlashCounter::over_quarter(const std::vector<uint8_t>& marks, uint8_t mark, int x0, int y0,
                                int x1, int y1) const {
  const long need = long(field_w_) * field_h_ / 4;  // more than this
  const int rw = x1 - x0, rh = y1 - y0;
  std::vector<long> sum(size_t(rw + 1) * size_t(rh + 1), 0);
  auto at = [&](int x, int y) -> long& { return sum[size_t(y) * size_t(rw + 1) + size_t(x)]; };
  for (int y = 0; y < rh; ++y) {
    long row = 0;
    for (int x = 0; x < rw; ++x) {
      row += marks[size_t(y0 + y) * size_t(w_) + size_t(x0 + x)] == mark;
      at(x + 1, y + 1) = at(x + 1, y) + row;
    }
  }
  if (at(rw, rh) <= need) return false;
  const int fw = std::min(field_w_, rw), fh = std::min(field_h_, rh);
  for (int y = 0; y + fh <= rh; ++y)
    for (int x = 0; x + fw <= rw; ++x)
      if (at(x + fw, y + fh) - at(x, y + fh) - at(x + fw, y) + at(x, y) > need) return true;
  return false;
}

void FlashCounter::frame(const std::vector<Rgb>& view, int x0, int y0, int x1, int y1,
                         uint64_t t_ms) {
  ++frames_;
  if (first_) {
    first_ = false;
    for (size_t i = 0; i < px_.size(); ++i) {
      const State s = state_of(view[i]);
      px_[i] = Pixel{.anchor = s.y, .ext = s.y, .ru = s.u, .rv = s.v, .red = s.red};
    }
    return;
  }
  x0 = std::clamp(x0, 0, w_);
  x1 = std::clamp(x1, x0, w_);
  y0 = std::clamp(y0, 0, h_);
  y1 = std::clamp(y1, y0, h_);
  if (x0 == x1 || y0 == y1) return;
  bool any_general = false, any_red = false;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const size_t i = size_t(y) * size_t(w_) + size_t(x);
      Pixel& p = px_[i];
      const State s = state_of(view[i]);
      uint8_t general = 0, red = 0;

      // Luminance: the changes between adjacent peaks and valleys. A change
      // is a transition once it has gone far enough with the darker end
      // dark enough; it counts once, however much further it goes.
      const int dir = s.y > p.ext ? 1 : s.y < p.ext ? -1 : 0;
      if (dir != 0) {
        if (p.dir != 0 && dir != p.dir) {
          p.anchor = p.ext;  // a peak or valley: the next change starts here
          p.counted = false;
        }
        p.dir = int8_t(dir);
        p.ext = s.y;
        if (!p.counted && std::fabs(p.ext - p.anchor) >= kLuminanceStep &&
            std::min(p.ext, p.anchor) < kDarkerBelow) {
          p.counted = true;
          general = dir > 0 ? 1 : 2;
        }
      }
      // Red: to or from a saturated red, far enough in chromaticity.
      if ((s.red || p.red) && std::hypot(s.u - p.ru, s.v - p.rv) > kChromaStep) {
        red = 1;
        p.ru = s.u;
        p.rv = s.v;
        p.red = s.red;
      } else if (!p.red && !s.red) {
        p.ru = s.u;
        p.rv = s.v;
      }
      general_marks_[i] = general;
      red_marks_[i] = red;
      any_general |= general != 0;
      any_red |= red != 0;
    }
  }
  // Brightening and darkening count apart: a pattern that moves, lighter
  // in one place and darker beside it, keeps the field's light as it was.
  if (any_general && (over_quarter(general_marks_, 1, x0, y0, x1, y1) ||
                      over_quarter(general_marks_, 2, x0, y0, x1, y1)))
    general_at_.push_back(t_ms);
  if (any_red && over_quarter(red_marks_, 1, x0, y0, x1, y1)) red_at_.push_back(t_ms);
  for (int y = y0; y < y1; ++y) {
    std::fill_n(general_marks_.begin() + long(size_t(y) * size_t(w_) + size_t(x0)), x1 - x0, 0);
    std::fill_n(red_marks_.begin() + long(size_t(y) * size_t(w_) + size_t(x0)), x1 - x0, 0);
  }
}

Result FlashCounter::finish(uint64_t end_ms) const {
  Result r;
  r.general = summarise(general_at_);
  r.red = summarise(red_at_);
  r.frames = frames_;
  r.seconds = end_ms / 1000.0;
  return r;
}

}  // namespace zorb::flash
