/*
 * Reads idle times such as "90m" (5400 seconds) and writes seconds back as readable text.
 */
#include "idle_duration.h"

namespace zorb {

bool parse_idle_duration(const std::string& text, uint64_t& seconds) {
  size_t i = 0;
  uint64_t n = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    n = n * 10 + uint64_t(text[i] - '0');
    if (n > kMaxIdleSeconds) return false;  // also keeps the sum from overflowing
    ++i;
  }
  if (i == 0) return false;
  const std::string unit = text.substr(i);
  uint64_t scale;
  if (unit.empty() || unit == "s")
    scale = 1;
  else if (unit == "m")
    scale = 60;
  else if (unit == "h")
    scale = 3600;
  else
    return false;
  // Dividing the limit checks the product without computing it; zero is refused. The output is set
  // only on success.
  if (n == 0 || n > kMaxIdleSeconds / scale) return false;
  seconds = n * scale;
  return true;
}

std::string idle_duration_text(uint64_t seconds) {
  // Times that are not whole minutes stay in seconds: 90 gives "90 s", 5400 gives "1 h 30 min".
  if (seconds < 60 || seconds % 60) return std::to_string(seconds) + " s";
  const uint64_t minutes = seconds / 60;
  if (minutes < 60) return std::to_string(minutes) + " min";
  std::string s = std::to_string(minutes / 60) + " h";
  if (minutes % 60) s += " " + std::to_string(minutes % 60) + " min";
  return s;
}

}  // namespace zorb
