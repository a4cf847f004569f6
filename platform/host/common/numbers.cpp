/*
 * Turns a string of decimal digits into an integer, leaving `out` untouched on failure.
 */
#include "numbers.h"

namespace zorb {

bool parse_number(const std::string& s, uint64_t max, uint64_t& out) {
  // Nineteen digits at most stay below 2^64, so the sum cannot wrap before it is compared with
  // `max`.
  if (s.empty() || s.size() > 19) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > max) return false;
  out = v;
  return true;
}

}  // namespace zorb
