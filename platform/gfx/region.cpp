// Rectangles, regions and surfaces: the code behind zorb/gfx.h, which the
// platform and the hosts share.
#include <algorithm>

#include "zorb/gfx.h"

namespace zorb {

Rect Rect::intersect(const Rect& o) const {
  Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
         std::min(bottom, o.bottom)};
  // Rectangles that miss each other leave inverted edges here; every such case is returned as the
  // same empty rectangle.
  if (r.empty()) return {};
  return r;
}

namespace {

// Appends the parts of `a` outside `b` (at most four rectangles).
void subtract_rect(const Rect& a, const Rect& b, std::vector<Rect>& out) {
  Rect i = a.intersect(b);
  if (i.empty()) {
    out.push_back(a);
    return;
  }
  // The strips above and below take the full width, the side pieces only the rows between them, so
  // no two pieces overlap. Cutting (4,4,6,6) out of (0,0,10,10) leaves areas 40, 40, 8 and 8,
  // which is 100 - 4.
  if (a.top < i.top) out.push_back({a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out.push_back({a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out.push_back({a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out.push_back({i.right, i.top, a.right, i.bottom});
}

}  // namespace

Rect Region::bounds() const {
  if (rects_.empty()) return {};
  Rect b = rects_[0];
  for (const Rect& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

bool Region::contains(int x, int y) const {
  for (const Rect& r : rects_)
    if (r.contains(x, y)) return true;
  return false;
}

long long Region::area() const {
  long long a = 0;
  // A plain sum is right only because the rectangles do not overlap. The cast makes the product
  // 64-bit before it is added.
  for (const Rect& r : rects_) a += (long long)r.width() * r.height();
  return a;
}

// Keeps the rectangles disjoint by adding only the parts of `r` that no existing one covers. With
// (0,0,10,10) present, adding (5,0,15,10) appends just (10,0,15,10); a rectangle already covered
// adds nothing.
void Region::add(const Rect& r) {
  if (r.empty()) return;
  std::vector<Rect> pieces{r}, next;
  for (const Rect& e : rects_) {
    next.clear();
    for (const Rect& p : pieces) subtract_rect(p, e, next);
    pieces.swap(next);
    if (pieces.empty()) return;
  }
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::add(const Region& r) {
  for (const Rect& x : r.rects_) add(x);
}

void Region::subtract(const Rect& r) {
  if (r.empty() || rects_.empty()) return;
  std::vector<Rect> out;
  out.reserve(rects_.size() + 4);
  for (const Rect& e : rects_) subtract_rect(e, r, out);
  rects_.swap(out);
}

void Region::subtract(const Region& r) {
  for (const Rect& x : r.rects_) subtract(x);
}

void Region::intersect(const Rect& r) {
  std::vector<Rect> out;
  for (const Rect& e : rects_) {
    Rect i = e.intersect(r);
    if (!i.empty()) out.push_back(i);
  }
  rects_.swap(out);
}

void Region::intersect(const Region& r) {
  std::vector<Rect> out;
  // Intersects every pair. As long as neither region overlaps itself, the results do not overlap
  // either, so they need no merging through add().
  for (const Rect& e : rects_)
    for (const Rect& o : r.rects_) {
      Rect i = e.intersect(o);
      if (!i.empty()) out.push_back(i);
    }
  rects_.swap(out);
}

void Region::offset(int dx, int dy) {
  for (Rect& r : rects_) r = r.offset(dx, dy);
}

void Surface::fill(const Rect& r, Pixel p) {
  // Clipping to the surface keeps the row writes in range; the region overload relies on it too.
  Rect c = r.intersect(bounds());
  for (int y = c.top; y < c.bottom; ++y) std::fill(row(y) + c.left, row(y) + c.right, p);
}

void Surface::fill(const Region& r, Pixel p) {
  for (const Rect& x : r.rects()) fill(x, p);
}

}  // namespace zorb
