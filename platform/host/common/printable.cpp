/*
 * Walks a word one UTF-8 sequence at a time and copies, escapes or cuts it. The decoder answers
 * zero for a bad lead or a broken sequence; the loop then escapes that single byte and decodes
 * afresh from the next, so damage never swallows the good text after it.
 */
#include "printable.h"

#include <cstdint>

namespace zorb {

namespace {

// The length of the valid UTF-8 sequence at s[i] (shortest form, no
// surrogates, at most U+10FFFF), with its code point; 0 when invalid.
size_t utf8_sequence(std::string_view s, size_t i, uint32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t n;
  uint32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  // Checked before any continuation byte is read, since the word may end inside a sequence.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The lead byte does not rule out every long form: E0 80 80 decodes to 0, below the 0x800 that
  // three bytes need.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool shown_escaped(uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) ||  // C0, DEL, C1
         cp == 0x061C || cp == 0x200E || cp == 0x200F ||  // direction marks
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);  // embeddings
}

void hex_byte(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

std::string printable(std::string_view word, size_t max) {
  std::string out;
  size_t shown = 0;  // characters of the word shown so far
  for (size_t i = 0; i < word.size();) {
    // Tested only while input remains, so a word of exactly `max` characters gets no dots.
    if (shown == max) {
      out += "...";
      break;
    }
    uint32_t cp = 0;
    const size_t n = utf8_sequence(word, i, cp);
    if (n == 0) {
      hex_byte(out, static_cast<unsigned char>(word[i]));
      ++i;
    } else {
      if (cp == '\\')
        out += "\\\\";
      else if (shown_escaped(cp))
        for (size_t k = 0; k < n; ++k) hex_byte(out, static_cast<unsigned char>(word[i + k]));
      else
        out.append(word.substr(i, n));
      i += n;
    }
    // An escaped sequence counts once however wide it prints: U+202E becomes \xE2\x80\xAE.
    ++shown;
  }
  return out;
}

}  // namespace zorb
