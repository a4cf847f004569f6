// Numbers as the command line and the input script write them.
#pragma once

#include <cstdint>
#include <string>

namespace zorb {

// A non-negative decimal number of digits only, at most `max`.
bool parse_number(const std::string& s, uint64_t max, uint64_t& out);

}  // namespace zorb
