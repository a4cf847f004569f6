// The checks of stored pictures (picture_check.h).
#include "picture_check.h"

namespace zorb::import {

namespace {

constexpr int kHeaderSize = 40;

uint32_t get32(const uint8_t* p) {
  // Widened before shifting: as a plain int, a top byte of 0x80 or more would run into the sign
  // bit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Rounds a row up to a multiple of four bytes: width 5 takes 8, width 4 stays 4.
size_t stride_of(int width) { return (size_t(width) + 3) / 4 * 4; }

}  // namespace

bool check_picture(const uint8_t* d, size_t size, std::string& reason) {
  if (size < size_t(kHeaderSize)) {
    reason = "too short for a picture header";
    return false;
  }
  // Signed, so a stored 0xFFFFFFFF reads as -1 and is refused by the range check below.
  const int32_t w = int32_t(get32(d + 4)), h = int32_t(get32(d + 8));
  const uint32_t used = get32(d + 32);
  // A stored count of 0 means the full table of 256.
  const uint32_t colours = used ? used : 256;
  if (get32(d) != uint32_t(kHeaderSize) || get16(d + 12) != 1 || get16(d + 14) != 8 ||
      get32(d + 16) != 0 || used > 256) {
    reason = "not a 256-colour picture of zorb's form";
    return false;
  }
  if (w < 1 || h < 1 || w > kMaxPictureWidth || h > kMaxPictureHeight) {
    reason = "its size " + std::to_string(w) + " x " + std::to_string(h) + " is out of range";
    return false;
  }
  const size_t rows = stride_of(w) * size_t(h);
  const size_t want = size_t(kHeaderSize) + size_t(colours) * 4 + rows;
  // Must match exactly, so missing and trailing bytes both fail: 5 x 2 with count 0 needs 40 +
  // 1024 + 16 = 1080.
  if (size != want) {
    reason = "its length " + std::to_string(size) + " disagrees with its header (" +
             std::to_string(want) + ")";
    return false;
  }
  // Zero passes as a size left unstated.
  if (get32(d + 20) != 0 && get32(d + 20) != rows) {
    reason = "its header's image size " + std::to_string(get32(d + 20)) + " disagrees with its rows (" +
             std::to_string(rows) + " bytes)";
    return false;
  }
  // The length check above keeps these reads inside the data.
  for (uint32_t i = 0; i < colours; ++i)
    if (d[kHeaderSize + i * 4 + 3] != 0) {
      reason = "its colour table is damaged";
      return false;
    }
  return true;
}

int picture_width(const uint8_t* d) { return int(int32_t(get32(d + 4))); }
int picture_height(const uint8_t* d) { return int(int32_t(get32(d + 8))); }

}  // namespace zorb::import
