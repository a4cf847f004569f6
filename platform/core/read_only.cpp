// The locked read-only blocks. A program holds a handful at a time (the
// saver one picture), so a short list searched from its end is enough.
#include "zorb/read_only.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zorb {

namespace {

// Lists the blocks now locked, one entry for each start address with its lock count, so that a
// pointer into one can be traced to its identity. Locking adds an entry or counts it up, unlocking
// drops it at zero, and freeing drops it at once.
struct Block {
  const unsigned char* begin;
  size_t size;
  uint64_t identity;
  int locks;
};

std::vector<Block>& blocks() {
  static std::vector<Block> b;
  return b;
}

std::vector<Block>::iterator find_block(const void* begin) {
  std::vector<Block>& b = blocks();
  return std::find_if(b.begin(), b.end(), [&](const Block& k) { return k.begin == begin; });
}

}  // namespace

void read_only_locked(const void* begin, size_t size, uint64_t identity) {
  if (!begin || identity == 0) return;
  auto it = find_block(begin);
  if (it != blocks().end() && it->size == size && it->identity == identity) {
    ++it->locks;
    return;
  }
  // Another size or identity at this address means the old entry is out of date; its lock count
  // goes with it.
  if (it != blocks().end()) blocks().erase(it);
  blocks().push_back({static_cast<const unsigned char*>(begin), size, identity, 1});
}

void read_only_unlocked(const void* begin) {
  auto it = find_block(begin);
  if (it != blocks().end() && --it->locks <= 0) blocks().erase(it);
}

void read_only_gone(const void* begin) {
  auto it = find_block(begin);
  if (it != blocks().end()) blocks().erase(it);
}

uint64_t read_only_identity(const void* p, size_t size) {
  const uintptr_t q = reinterpret_cast<uintptr_t>(p);
  const std::vector<Block>& b = blocks();
  for (auto it = b.rbegin(); it != b.rend(); ++it) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(it->begin);
    // Comparing sizes first keeps the unsigned subtraction from wrapping. In a 100-byte block, 20
    // bytes at offset 80 fit (80 <= 80), at 81 they don't.
    if (q >= begin && size <= it->size && q - begin <= it->size - size) return it->identity;
  }
  return 0;
}

void read_only_clear() { blocks().clear(); }

uint64_t read_only_new_identity() {
  static uint64_t next = 0;
  // Counting starts at 1, as 0 means no block.
  return ++next;
}

}  // namespace zorb
