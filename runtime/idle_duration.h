// The idle time of `zorb --idle`: whole seconds, or a number with s, m or h
// after it ("300", "300s", "5m", "1h").
#pragma once

#include <cstdint>
#include <string>

namespace zorb {

// The longest idle time a watcher takes: one day.
constexpr uint64_t kMaxIdleSeconds = 86400;

// Reads `text` as an idle time from 1 second to kMaxIdleSeconds; false for
// anything else (0, a sign, a fraction, another unit, an overflow).
bool parse_idle_duration(const std::string& text, uint64_t& seconds);

// The time as a person writes it: "300 s", "5 min", "1 h 30 min".
std::string idle_duration_text(uint64_t seconds);

}  // namespace zorb
