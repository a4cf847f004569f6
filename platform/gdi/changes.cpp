#include "changes.h"

#include <algorithm>

#include "zorb/core.h"
#include "zorb/run_state.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZORB_CHANGES_AVX2 1
#endif

namespace zorb {

namespace {

#ifdef ZORB_CHANGES_AVX2
const bool g_avx2 = __builtin_cpu_supports("avx2");

// The whole 32-pixel blocks from the start of the row that hold only p.
__attribute__((target("avx2"))) int same_blocks_from_start(const Pixel* row, int n, Pixel p) {
  const __m256i v = _mm256_set1_epi32(int(p));
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i* q = reinterpret_cast<const __m256i*>(row + i);
    const __m256i a = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_loadu_si256(q), v),
                                       _mm256_cmpeq_epi32(_mm256_loadu_si256(q + 1), v));
    const __m256i b = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_loadu_si256(q + 2), v),
                                       _mm256_cmpeq_epi32(_mm256_loadu_si256(q + 3), v));
    if (_mm256_movemask_epi8(_mm256_and_si256(a, b)) != -1) break;
  }
  return i;
}

// The whole 32-pixel blocks at the end of the row that hold only p.
__attribute__((target("avx2"))) int same_blocks_from_end(const Pixel* row, int n, Pixel p) {
  const __m256i v = _mm256_set1_epi32(int(p));
  int i = n;
  for (; i >= 32; i -= 32) {
    const __m256i* q = reinterpret_cast<const __m256i*>(row + i - 32);
    const __m256i a = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_loadu_si256(q), v),
                                       _mm256_cmpeq_epi32(_mm256_loadu_si256(q + 1), v));
    const __m256i b = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_loadu_si256(q + 2), v),
                                       _mm256_cmpeq_epi32(_mm256_loadu_si256(q + 3), v));
    if (_mm256_movemask_epi8(_mm256_and_si256(a, b)) != -1) break;
  }
  return n - i;
}
#endif

// Index of the first of n pixels that is not p (n when all are), a block
// at a time first.
int first_other(const Pixel* row, int n, Pixel p) {
  int i = 0;
#ifdef ZORB_CHANGES_AVX2
  if (g_avx2) i = same_blocks_from_start(row, n, p);
#endif
  for (; i + 8 <= n; i += 8) {
    Pixel diff = 0;
    for (int k = 0; k < 8; ++k) diff |= row[i + k] ^ p;
    if (diff) break;
  }
  while (i < n && row[i] == p) ++i;
  return i;
}

// One past the last of n pixels that is not p (0 when all are p).
int last_other(const Pixel* row, int n, Pixel p) {
  int i = n;
#ifdef ZORB_CHANGES_AVX2
  if (g_avx2) i = n - same_blocks_from_end(row, n, p);
#endif
  for (; i >= 8; i -= 8) {
    Pixel diff = 0;
    for (int k = 1; k <= 8; ++k) diff |= row[i - k] ^ p;
    if (diff) break;
  }
  while (i > 0 && row[i - 1] == p) --i;
  return i;
}

}  // namespace

void mark_changed(const Surface& s, const Rect& r) {
  if (is_screen(s) && !r.empty()) mark_dirty(r);
}

void fill_changed(Surface& s, const Rect& r0, Pixel p) {
  Rect r = r0.intersect(s.bounds());
  if (r.empty()) return;
  const bool on_screen = is_screen(s);
  const bool whole = on_screen && r == s.bounds();
  // Outside the box of what was changed since the screen was filled whole
  // the screen holds one colour: in that colour there is nothing to do.
  if (on_screen && screen_solid().colour == p) {
    r = r.intersect(screen_solid().changed);
    if (r.empty()) {
      if (whole) screen_filled(p);
      return;
    }
  }
  if (ServerScreen* server = on_screen ? screen_on_server() : nullptr) {
    // The host's side fills it; what it held there is not known here.
    server->fill(r, p);
    if (whole)
      screen_filled(p);
    else if (p != screen_solid().colour)
      note_drawn_on_server(r);
    return;
  }
  const int n = r.width();
  int left = n, right = 0, top = -1, bottom = -1;
  for (int y = r.top; y < r.bottom; ++y) {
    Pixel* row = s.row(y) + r.left;
    const int a = first_other(row, n, p);
    if (a == n) continue;
    const int b = last_other(row + a, n - a, p) + a;
    std::fill(row + a, row + b, p);
    left = std::min(left, a);
    right = std::max(right, b);
    if (top < 0) top = y;
    bottom = y + 1;
  }
  if (top >= 0) mark_changed(s, Rect{r.left + left, top, r.left + right, bottom});
  if (whole) screen_filled(p);
}

void fill_changed(Surface& s, const Region& r, Pixel p) {
  for (const Rect& x : r.rects()) fill_changed(s, x, p);
}

void plot_changed(Surface& s, int x, int y, Pixel p) {
  if (!s.bounds().contains(x, y)) return;
  if (is_screen(s)) screen_pixels_needed();
  Pixel& at = s.row(y)[x];
  if (at == p) return;
  at = p;
  mark_changed(s, Rect::xywh(x, y, 1, 1));
}

}  // namespace zorb
