// String functions: lstrcpy, lstrcat, lstrlen, lstrcmpi, wsprintf.
//
// wsprintf follows the 16-bit conventions: a plain %d, %u, %x or %c takes a
// 16-bit int, the l prefix a 32-bit long, %s a far string; the output stops
// at 1024 bytes including the terminating zero.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "win16.h"
#include "kernel_objects.h"

namespace zorb {

namespace {

// Upper case of the Windows character set (codes 0xE0..0xFE but 0xF7 are the
// lower-case accented letters of 0xC0..0xDE).
unsigned char upper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return uint8_t(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return uint8_t(c - 32);
  return c;
}

constexpr size_t kWsprintfLimit = 1024;

}  // namespace

int compare_no_case(const char* a, const char* b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  for (;; ++p, ++q) {
    unsigned char x = upper(*p), y = upper(*q);
    if (x != y || x == 0) return int(x) - int(y);
  }
}

}  // namespace zorb

using namespace zorb;

LPSTR lstrcpy(LPSTR dst, LPCSTR src) {
  if (!dst) return nullptr;
  if (!src) src = "";
  std::memmove(dst, src, std::strlen(src) + 1);
  return dst;
}

LPSTR lstrcat(LPSTR dst, LPCSTR src) {
  if (!dst) return nullptr;
  if (!src) return dst;
  char* end = dst + std::strlen(dst);
  std::memmove(end, src, std::strlen(src) + 1);
  return dst;
}

int lstrlen(LPCSTR s) { return s ? int(std::strlen(s)) : 0; }

int lstrcmpi(LPCSTR a, LPCSTR b) {
  int r = compare_no_case(a ? a : "", b ? b : "");
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int wsprintf(LPSTR buffer, LPCSTR format, ...) {
  if (!buffer) return 0;
  if (!format) format = "";
  std::string out;
  va_list ap;
  va_start(ap, format);
  for (const char* f = format; *f && out.size() < kWsprintfLimit - 1;) {
    if (*f != '%') {
      out += *f++;
      continue;
    }
    // %[-][#][0][width][.precision][l|h]type
    std::string conv = "%";
    const char* start = f++;
    while (*f == '-' || *f == '#' || *f == '0') conv += *f++;
    while (*f >= '0' && *f <= '9') conv += *f++;
    if (*f == '.') {
      conv += *f++;
      while (*f >= '0' && *f <= '9') conv += *f++;
    }
    bool is_long = false;
    if (*f == 'l' || *f == 'L') {
      is_long = true;
      ++f;
    } else if (*f == 'h' || *f == 'H') {
      ++f;
    }
    char type = *f;
    // The alternate form belongs to the hexadecimal conversions alone.
    if (type != 'x' && type != 'X') std::erase(conv, '#');
    char piece[kWsprintfLimit];
    piece[0] = 0;
    switch (type) {
      case 'd':
      case 'i': {
        int v = va_arg(ap, int);
        long long n = is_long ? (long long)int32_t(v) : (long long)int16_t(v);
        std::snprintf(piece, sizeof piece, (conv + "lld").c_str(), n);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        unsigned v = va_arg(ap, unsigned);
        unsigned long long n = is_long ? (unsigned long long)uint32_t(v) : (unsigned long long)uint16_t(v);
        std::snprintf(piece, sizeof piece, (conv + "ll" + type).c_str(), n);
        break;
      }
      case 'c': {
        int v = va_arg(ap, int);
        std::snprintf(piece, sizeof piece, (conv + "c").c_str(), v & 0xFF);
        break;
      }
      case 's': {
        const char* s = va_arg(ap, const char*);
        std::snprintf(piece, sizeof piece, (conv + "s").c_str(), s ? s : "(null)");
        break;
      }
      case '%':
        piece[0] = '%';
        piece[1] = 0;
        break;
      case 0:
        // A lone % at the end is copied as it stands.
        out.append(start, f);
        continue;
      default:
        // An unknown conversion is copied as text, its % dropped.
        piece[0] = type;
        piece[1] = 0;
        break;
    }
    ++f;
    out += piece;
  }
  va_end(ap);
  if (out.size() > kWsprintfLimit - 1) out.resize(kWsprintfLimit - 1);
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return int(out.size());
}
