#include "gif_lzw.h"

#include <algorithm>
#include <cstring>

namespace zorb {

namespace {

constexpr uint32_t kMaxCodes = 4096;

}  // namespace

GifLzw::GifLzw() : child_(size_t(kMaxCodes) * 256, 0) { given_.reserve(kMaxCodes); }

void GifLzw::encode_part(const uint8_t* indices, size_t n, int bits, bool first, bool last,
                         LzwCodes& codes) {
  const int min_size = min_code_size(bits);
  const uint32_t clear = 1u << min_size, end = clear + 1;
  // At most 12 bits a pixel, and a clear code every 4000 or so.
  const size_t room = n * 2 + 64;
  if (room > codes.bytes.capacity()) {
    codes.bytes.clear();  // nothing in it is kept: no copy
    codes.bytes.reserve(room + room / 2);
  }
  codes.bytes.resize(room);
  uint8_t* dst = codes.bytes.data();
  uint64_t acc = 0;
  int held = 0;
  int width = min_size + 1;
  auto put = [&](uint32_t code) {
    acc |= uint64_t(code) << held;
    held += width;
    if (held >= 32) {
      const uint32_t word = uint32_t(acc);
      std::memcpy(dst, &word, 4);  // little-endian, as GIF's bit order wants
      dst += 4;
      acc >>= 32;
      held -= 32;
    }
  };
  uint16_t* child = child_.data();
  auto restart = [&] {
    for (uint32_t slot : given_) child[slot] = 0;
    given_.clear();
  };
  restart();
  uint32_t next = end + 1;
  if (first) put(clear);
  if (n > 0) {
    uint32_t prefix = indices[0];
    for (size_t i = 1; i < n; ++i) {
      const uint32_t slot = prefix << 8 | indices[i];
      const uint32_t c = child[slot];
      if (c != 0) {
        prefix = c;
        continue;
      }
      put(prefix);
      // As giflib does, the last code (4095) is never given: the table
      // starts again before it, which every decoder reads alike.
      if (next < kMaxCodes - 1) {
        // The code given now may be the next one sent: the width grows as
        // soon as it would not fit.
        if (next == (1u << width)) ++width;
        child[slot] = uint16_t(next++);
        given_.push_back(slot);
      } else {
        put(clear);
        restart();
        width = min_size + 1;
        next = end + 1;
      }
      prefix = indices[i];
    }
    put(prefix);
  }
  put(last ? end : clear);
  codes.bits = size_t(dst - codes.bytes.data()) * 8 + size_t(held);
  while (held > 0) {
    *dst++ = uint8_t(acc);
    acc >>= 8;
    held -= 8;
  }
  codes.bytes.resize(size_t(dst - codes.bytes.data()));
}

void GifLzw::put_image_data(const LzwCodes* parts, size_t count, int bits,
                            std::vector<uint8_t>& out) {
  size_t total_bits = 0;
  for (size_t i = 0; i < count; ++i) total_bits += parts[i].bits;
  const size_t total = (total_bits + 7) / 8;
  const size_t at = out.size();
  // The minimum code size, the codes in sub-blocks of up to 255 bytes, and
  // the terminator.
  out.resize(at + 1 + total + (total + 254) / 255 + 1);
  uint8_t* o = out.data() + at;
  *o++ = uint8_t(min_code_size(bits));
  const LzwCodes* whole = count == 1 ? &parts[0] : nullptr;
  thread_local ScratchVector<uint8_t> joined;  // reused, never copied when grown
  if (!whole) {
    // Each part's bits follow the last one's, which may end inside a byte.
    if (total + 1 > joined.capacity()) {
      joined.clear();
      joined.reserve((total + 1) * 3 / 2);
    }
    joined.assign(total + 1, 0);
    size_t bit = 0;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* src = parts[i].bytes.data();
      const size_t n = (parts[i].bits + 7) / 8;
      uint8_t* d = joined.data() + bit / 8;
      const unsigned shift = unsigned(bit % 8);
      if (shift == 0) {
        std::memcpy(d, src, n);
      } else if (n > 0) {
        d[0] = uint8_t(d[0] | (src[0] << shift));
        for (size_t k = 1; k < n; ++k)
          d[k] = uint8_t((src[k] << shift) | (src[k - 1] >> (8 - shift)));
        d[n] = uint8_t(src[n - 1] >> (8 - shift));
      }
      bit += parts[i].bits;
      // Bits past the part's end are zero, so the next part's OR is clean.
    }
  }
  const uint8_t* codes = whole ? whole->bytes.data() : joined.data();
  for (size_t done = 0; done < total;) {
    const size_t k = std::min<size_t>(255, total - done);
    *o++ = uint8_t(k);
    std::memcpy(o, codes + done, k);
    o += k;
    done += k;
  }
  *o++ = 0;
}

}  // namespace zorb
