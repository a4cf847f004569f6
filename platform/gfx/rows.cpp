// Rows picked from rows: the inner loop of nearest scaling, which the
// platform's StretchDIBits and a host that scales from its own copy of a
// picture share. With AVX2 where the processor has it, plain code
// elsewhere; both pick the same pixels.
#include <cstdint>

#include "zorb/gfx.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZORB_ROWS_AVX2 1
#endif

namespace zorb {

namespace {

#ifdef ZORB_ROWS_AVX2
bool avx2() {
  static const bool on = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return on;
}

// Destination pixel k shows src[pick[k]], where pick never falls and grows
// by at most one from one pixel to the next. So the eight destination
// pixels from k on come from the eight source pixels from pick[k] on: one
// load, one permute and one 32-byte store for eight pixels, in place of a
// store per pixel.
__attribute__((target("avx2"))) void enlarged_avx2(const Pixel* src, const int32_t* pick, int n,
                                                   Pixel* out) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pick + i));
    const __m256i from = _mm256_sub_epi32(k, _mm256_set1_epi32(pick[i]));
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + pick[i]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permutevar8x32_epi32(px, from));
  }
  for (; i < n; ++i) out[i] = src[pick[i]];
}

// Any row: eight pixels loaded one by one (a gather is slower on many
// processors) and stored at once.
__attribute__((target("avx2"))) void any_avx2(const Pixel* src, const int32_t* pick, int n, Pixel* out) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const int32_t* p = pick + i;
    const __m256i px = _mm256_setr_epi32(int(src[p[0]]), int(src[p[1]]), int(src[p[2]]), int(src[p[3]]),
                                         int(src[p[4]]), int(src[p[5]]), int(src[p[6]]), int(src[p[7]]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), px);
  }
  for (; i < n; ++i) out[i] = src[pick[i]];
}
#endif

void plain(const Pixel* src, const int32_t* pick, int n, Pixel* out) {
  for (int i = 0; i < n; ++i) out[i] = src[pick[i]];
}

}  // namespace

bool vector_rows_available() {
#ifdef ZORB_ROWS_AVX2
  return avx2();
#else
  return false;
#endif
}

void pick_enlarged(const Pixel* src, const int32_t* pick, int n, Pixel* out) {
#ifdef ZORB_ROWS_AVX2
  if (avx2()) return enlarged_avx2(src, pick, n, out);
#endif
  plain(src, pick, n, out);
}

void pick_pixels(const Pixel* src, const int32_t* pick, int n, Pixel* out) {
#ifdef ZORB_ROWS_AVX2
  if (avx2()) return any_avx2(src, pick, n, out);
#endif
  plain(src, pick, n, out);
}

}  // namespace zorb
