// GIF's LZW compression of a frame's colour indices, written for the
// recorder: one pass, the string table as a dense array of children (4096
// codes x 256 indices), so that a step is one load and no hashing, the
// codes gathered whole and cut into GIF's sub-blocks at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorb {

class GifLzw {
 public:
  GifLzw();

  // Appends to `out` the image data of a GIF frame: the minimum code size
  // byte, the codes of `indices` (each below 1 << bits) in data sub-blocks
  // and the block terminator. `bits` is the colour table's size in bits,
  // 1 to 8.
  void encode(const uint8_t* indices, size_t n, int bits, std::vector<uint8_t>& out);

 private:
  // [code << 8 | index]: the code of that string extended by that index,
  // 0 where the table has none; given_ lists the slots set since the last
  // clear code, so that starting again costs only what was used.
  std::vector<uint16_t> child_;
  std::vector<uint32_t> given_;
  std::vector<uint8_t> codes_;  // the codes, packed; scratch, reused
};

}  // namespace zorb
