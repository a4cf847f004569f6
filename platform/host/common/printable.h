// Words from the user (options, values, script lines) shown in messages:
// nothing in them can move the terminal's cursor, change its colours or
// make one line of message into many, and no word makes a message long.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorb {

// How much of a word a message shows.
constexpr size_t kWordShown = 64;    // options, values and script words
constexpr size_t kPathShown = 400;   // file names

// `word` as it may be printed: control characters (C0, DEL and C1), the
// characters that change the direction of text, and bytes that are not
// part of valid UTF-8 become \xNN (one for each byte), a backslash becomes
// \\, and anything beyond the first `max` characters is cut and replaced
// by "...". Valid UTF-8 text otherwise stays as it is.
std::string printable(std::string_view word, size_t max = kWordShown);

}  // namespace zorb
