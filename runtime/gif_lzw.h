// GIF's LZW compression of a frame's colour indices, written for the
// recorder: one pass, the string table as a dense array of children (4096
// codes x 256 indices), so that a step is one load and no hashing, the
// codes gathered whole and cut into GIF's sub-blocks at the end.
//
// A large frame may be compressed in parts on several threads: each part
// but the last ends with a clear code, so that the next one starts from an
// empty table, and the parts' codes are joined bit to bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zorb {

// An allocator whose vectors leave new elements uninitialised: scratch
// that is written before it is read, resized for every frame.
template <class T>
struct Uninitialised : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = Uninitialised<U>;
  };
  Uninitialised() = default;
  template <class U>
  Uninitialised(const Uninitialised<U>&) {}
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
template <class T>
using ScratchVector = std::vector<T, Uninitialised<T>>;

// Codes packed least significant bit first, as GIF has them.
struct LzwCodes {
  ScratchVector<uint8_t> bytes;
  size_t bits = 0;
};

class GifLzw {
 public:
  GifLzw();

  // The codes of `indices` (each below 1 << bits; `bits` is the colour
  // table's size in bits, 1 to 8) as a part of a frame's image data: the
  // first part starts with a clear code, the last ends with the end code,
  // any other ends with a clear code.
  void encode_part(const uint8_t* indices, size_t n, int bits, bool first, bool last,
                   LzwCodes& codes);

  // Appends to `out` the image data of a GIF frame: the minimum code size
  // byte, the parts' codes in data sub-blocks and the block terminator.
  static void put_image_data(const LzwCodes* parts, size_t count, int bits,
                             std::vector<uint8_t>& out);

  // Both in one: a whole frame.
  void encode(const uint8_t* indices, size_t n, int bits, std::vector<uint8_t>& out) {
    encode_part(indices, n, bits, true, true, whole_);
    put_image_data(&whole_, 1, bits, out);
  }

  static int min_code_size(int bits) { return bits < 2 ? 2 : bits; }

 private:
  // [code << 8 | index]: the code of that string extended by that index,
  // 0 where the table has none; given_ lists the slots set since the last
  // clear code, so that starting again costs only what was used.
  std::vector<uint16_t> child_;
  std::vector<uint32_t> given_;
  LzwCodes whole_;  // scratch, reused
};

}  // namespace zorb
