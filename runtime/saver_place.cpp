/*
 * Works out a run's place from its monitor, and rotates a cat list by a given place.
 */
#include "saver_place.h"

#include <algorithm>

namespace zorb {

int saver_place(std::optional<int> monitor, bool embedded, const char* saver_index, int window_monitor) {
  if (monitor) return std::max(0, *monitor);
  if (!embedded) return 0;
  if (!saver_index) return std::max(0, window_monitor);
  int v = 0;
  for (const char* p = saver_index; *p; ++p) {
    // A fourth character gives 0, so v cannot pass 999.
    if (*p < '0' || *p > '9' || p - saver_index >= 3) return 0;
    v = v * 10 + (*p - '0');
  }
  return *saver_index ? v : 0;
}

IniSettings at_place(IniSettings s, int place) {
  if (s.cats.size() < 2 || place <= 0) return s;
  // The remainder wraps large places: 3 with two cats turns by 1.
  std::rotate(s.cats.begin(), s.cats.begin() + std::ptrdiff_t(size_t(place) % s.cats.size()), s.cats.end());
  return s;
}

}  // namespace zorb
