#include "kept_screen.h"

#include <algorithm>
#include <cstring>

namespace zorb::wl {

namespace {

Rect hull(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

bool all_of(const Pixel* p, int n, Pixel c) {
  for (int i = 0; i < n; ++i)
    if (p[i] != c) return false;
  return true;
}

}  // namespace

KeptScreen::KeptScreen(wl_shm* shm, int width, int height, std::function<bool(int)> free_image)
    : shm_(shm), width_(width), height_(height), free_image_(std::move(free_image)) {}

Pixel KeptScreen::at(int x, int y) const {
  const Image& im = current();
  return im.rect.contains(x, y) ? im.row(y)[x] : colour_;
}

void KeptScreen::settle() {
  if (owed_.empty()) return;
  Image& im = images_[cur_];
  const Image& from = images_[owed_from_];
  for (const Rect& r0 : owed_.rects()) {
    const Rect r = r0.intersect(im.rect).intersect(from.rect);
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(im.row(y) + r.left, from.row(y) + r.left, size_t(r.width()) * sizeof(Pixel));
  }
  owed_.clear();
}

void KeptScreen::read(Surface& out) {
  settle();
  const Image& im = current();
  for (int y = 0; y < std::min(height_, out.height); ++y) {
    Pixel* row = out.row(y);
    std::fill(row, row + std::min(width_, out.width), colour_);
    if (y < im.rect.top || y >= im.rect.bottom) continue;
    std::memcpy(row + im.rect.left, im.row(y) + im.rect.left, size_t(im.rect.width()) * sizeof(Pixel));
  }
}

void KeptScreen::committed() {
  cur_committed_ = true;
  colour_changed_ = false;
  drawn_.clear();
  shown_box_ = box();
}

// Room for `pixels` in the image, keeping the pixels it holds: its memory
// grows in place where it can (no page of it touched again), else the
// pixels are copied into new memory.
bool KeptScreen::reserve(Image& im, size_t pixels) {
  if (pixels <= im.capacity) return true;
  // Some room to grow, so that a box growing a little at a time (the
  // expanding picture) is not new memory every time.
  const size_t want = pixels + pixels / 4;
  if (shm_) {
    if (im.memory && im.memory->grow(want * sizeof(Pixel))) {
      im.data = reinterpret_cast<Pixel*>(im.memory->data());
    } else {
      auto m = std::make_unique<ShmMemory>();
      if (!m->create(shm_, want * sizeof(Pixel))) return false;
      if (im.data) std::memcpy(m->data(), im.data, im.capacity * sizeof(Pixel));
      im.memory = std::move(m);
      im.data = reinterpret_cast<Pixel*>(im.memory->data());
    }
  } else {
    im.heap.resize(want, 0);
    im.data = im.heap.data();
  }
  im.capacity = want;
  ++im.layout;
  return true;
}

bool KeptScreen::set_box(Image& im, const Rect& to, bool keep) {
  const Rect from = im.rect;
  // A row more than the box: the compositor checks that a buffer from its
  // offset holds `stride` bytes for each of its rows.
  const size_t need = to.empty() ? 0 : size_t(to.width()) * size_t(to.height() + 1);
  if (!keep || from.empty() || to.empty()) {
    if (!reserve(im, need)) return false;
    im.rect = to;
    ++im.layout;
    if (keep)
      for (int y = to.top; y < to.bottom; ++y) std::fill(im.row(y) + to.left, im.row(y) + to.right, colour_);
    return true;
  }
  if (to == from) return true;
  if (!owed_.empty() && &im == &images_[cur_]) {
    if (owed_.rects().size() == 1 && owed_.rects()[0] == from) {
      // Nothing of it drawn yet: the new box, the rest its colour, and
      // what it owes copied into it later.
      if (!reserve(im, need)) return false;
      im.rect = to;
      ++im.layout;
      for (int y = to.top; y < to.bottom; ++y) {
        Pixel* row = im.row(y);
        if (y >= from.top && y < from.bottom && to.left <= from.left && to.right >= from.right) {
          std::fill(row + to.left, row + from.left, colour_);
          std::fill(row + from.right, row + to.right, colour_);
        } else {
          std::fill(row + to.left, row + to.right, colour_);
        }
      }
      owed_.intersect(to);
      return true;
    }
    settle();
  }
  const bool grows = to.left <= from.left && to.top <= from.top && to.right >= from.right &&
                     to.bottom >= from.bottom;
  // Room first (what the image holds is kept), then the rows moved.
  if (!reserve(im, need)) return false;
  // In place. Growing, every kept pixel moves to a place at or after its
  // own, so the rows go from the last; shrinking, to one at or before it,
  // so from the first.
  const Rect keep_r = from.intersect(to);
  auto at = [&](const Rect& b, int x, int y) {
    return im.data + size_t(y - b.top) * size_t(b.width()) + size_t(x - b.left);
  };
  if (grows) {
    for (int y = keep_r.bottom; y-- > keep_r.top;)
      std::memmove(at(to, keep_r.left, y), at(from, keep_r.left, y), size_t(keep_r.width()) * sizeof(Pixel));
  } else {
    for (int y = keep_r.top; y < keep_r.bottom; ++y)
      std::memmove(at(to, keep_r.left, y), at(from, keep_r.left, y), size_t(keep_r.width()) * sizeof(Pixel));
  }
  im.rect = to;
  ++im.layout;
  for (int y = to.top; y < to.bottom; ++y) {
    Pixel* row = im.row(y);
    if (y >= keep_r.top && y < keep_r.bottom) {
      std::fill(row + to.left, row + keep_r.left, colour_);
      std::fill(row + keep_r.right, row + to.right, colour_);
    } else {
      std::fill(row + to.left, row + to.right, colour_);
    }
  }
  return true;
}

// The image drawing goes into: the current one until it is committed, then
// the other, released by the compositor and brought up to date.
KeptScreen::Image& KeptScreen::draw_image() {
  if (!cur_committed_) return images_[cur_];
  const int other = 1 - cur_;
  Image& to = images_[other];
  if (!free_image_(other)) {
    // Still the compositor's: new memory for it (the old is the
    // compositor's to drop).
    to.memory.reset();
    to.heap = std::vector<Pixel>();
    to.data = nullptr;
    to.capacity = 0;
    ++to.layout;
  }
  const Image& from = images_[cur_];
  if (!set_box(to, from.rect, false)) return images_[cur_];
  // Its pixels come from the other once the drawing is done, but where
  // the drawing covers them.
  owed_ = from.rect.empty() ? Region() : Region(from.rect);
  owed_from_ = cur_;
  cur_ = other;
  cur_committed_ = false;
  return to;
}

bool KeptScreen::grow_to(const Rect& r) {
  Image& im = draw_image();
  if (cur_committed_) return false;  // no image to draw into
  return set_box(im, hull(im.rect, r), true);
}

bool KeptScreen::fill(const Rect& r0, Pixel p) {
  const Rect r = r0.intersect(Rect{0, 0, width_, height_});
  if (r.empty() || (p == colour_ && box().empty())) return true;
  if (r == Rect{0, 0, width_, height_} || (p == colour_ && r.intersect(box()) == box())) {
    // One colour everywhere (or the box filled with it).
    Image& im = draw_image();
    if (cur_committed_) return false;
    if (p != colour_) colour_changed_ = true;
    colour_ = p;
    owed_.clear();
    set_box(im, Rect{}, false);
    return true;
  }
  if (p == colour_) {
    const Rect c = r.intersect(box());
    if (c.empty()) return true;
    Image& im = draw_image();
    if (cur_committed_) return false;
    for (int y = c.top; y < c.bottom; ++y) std::fill(im.row(y) + c.left, im.row(y) + c.right, p);
    drawn_.add(c);
    owed_.subtract(c);
    trim(im);
    return true;
  }
  if (!grow_to(r)) return false;
  Image& im = images_[cur_];
  for (int y = r.top; y < r.bottom; ++y) std::fill(im.row(y) + r.left, im.row(y) + r.right, p);
  drawn_.add(r);
  owed_.subtract(r);
  return true;
}

bool KeptScreen::put(const Surface& from, const Rect& part0, int x, int y) {
  // The part of `from`, inside it, its top-left corner at (x, y), clipped.
  const Rect part = part0.intersect(from.bounds());
  Rect d = Rect::xywh(x + (part.left - part0.left), y + (part.top - part0.top), part.width(), part.height());
  d = d.intersect(Rect{0, 0, width_, height_});
  if (d.empty()) return true;
  const int sx = part.left + (d.left - (x + (part.left - part0.left)));
  const int sy = part.top + (d.top - (y + (part.top - part0.top)));
  if (!grow_to(d)) return false;
  Image& im = images_[cur_];
  for (int j = 0; j < d.height(); ++j)
    std::memcpy(im.row(d.top + j) + d.left, from.row(sy + j) + sx, size_t(d.width()) * sizeof(Pixel));
  drawn_.add(d);
  owed_.subtract(d);
  return true;
}

bool KeptScreen::put_scaled(const Surface& pic, const Rect& from, const Rect& to, const Rect& clip0) {
  if (from.empty() || to.empty() || from.intersect(pic.bounds()) != from) return false;
  const Rect clip = clip0.intersect(to).intersect(Rect{0, 0, width_, height_});
  if (clip.empty()) return true;
  if (!grow_to(clip)) return false;
  Image& im = images_[cur_];
  auto source = [](int d, int from_start, int from_n, int to_n) {
    return from_start + int((2 * int64_t(d) + 1) * from_n / (2 * int64_t(to_n)));
  };
  const int n = clip.width();
  pick_.resize(size_t(n));
  for (int i = 0; i < n; ++i) pick_[size_t(i)] = source(clip.left + i - to.left, from.left, from.width(), to.width());
  // Enlarged, each source pixel shows on one destination pixel or more,
  // so the picked ones never skip one.
  const bool enlarged = to.width() >= from.width();
  int last_row = -1;
  const Pixel* last_out = nullptr;
  for (int y = clip.top; y < clip.bottom; ++y) {
    const int sy = source(y - to.top, from.top, from.height(), to.height());
    Pixel* out = im.row(y) + clip.left;
    if (sy == last_row) {
      // An enlarged picture shows a source row on several rows.
      std::memcpy(out, last_out, size_t(n) * sizeof(Pixel));
      continue;
    }
    if (enlarged)
      pick_enlarged(pic.row(sy), pick_.data(), n, out);
    else
      pick_pixels(pic.row(sy), pick_.data(), n, out);
    last_row = sy;
    last_out = out;
  }
  drawn_.add(clip);
  owed_.subtract(clip);
  return true;
}

// The box shrunk to what is not colour(): edge rows and columns of that
// colour alone are dropped.
void KeptScreen::trim(Image& im) {
  settle();
  Rect b = im.rect;
  while (b.top < b.bottom && all_of(im.row(b.top) + b.left, b.width(), colour_)) ++b.top;
  while (b.bottom > b.top && all_of(im.row(b.bottom - 1) + b.left, b.width(), colour_)) --b.bottom;
  auto column_is = [&](int x) {
    for (int y = b.top; y < b.bottom; ++y)
      if (im.row(y)[x] != colour_) return false;
    return true;
  };
  while (b.left < b.right && column_is(b.left)) ++b.left;
  while (b.right > b.left && column_is(b.right - 1)) --b.right;
  if (b.empty()) b = Rect{};
  if (b != im.rect) set_box(im, b, true);
}

}  // namespace zorb::wl
