// Global memory: GlobalAlloc, GlobalLock, GlobalUnlock, GlobalFree,
// GlobalSize. GlobalLock, GlobalUnlock and GlobalSize also take the handle
// of a loaded resource, as LockResource's partners.
#include <cstring>
#include <utility>

#include "win16.h"
#include "kernel_objects.h"
#include "zorb/faults.h"
#include "zorb/read_only.h"

namespace zorb {

namespace {

// What a block holds before it is written when GMEM_ZEROINIT was not asked
// for: never zeros, so a program that relies on them shows it at once.
constexpr uint8_t kFreshFill = 0xCD;

}  // namespace

}  // namespace zorb

using namespace zorb;

HGLOBAL GlobalAlloc(UINT uFlags, DWORD dwBytes) {
  if (dwBytes > kGlobalAllocLimit) return 0;
  if (faults::global_alloc_refused(dwBytes)) return 0;
  auto block = std::make_unique<GlobalBlock>();
  block->flags = uFlags;
  block->size = dwBytes;
  if (dwBytes) {
    block->bytes = std::make_unique<uint8_t[]>(dwBytes);
    std::memset(block->bytes.get(), (uFlags & GMEM_ZEROINIT) ? 0 : kFreshFill, dwBytes);
  }
  return handles().add(std::move(block));
}

// Moveable blocks count their locks; a fixed block is always where it is and
// its lock count stays 0. A block of no bytes has no address.
void* GlobalLock(HGLOBAL hMem) {
  if (GlobalBlock* b = handles().get<GlobalBlock>(hMem)) {
    if (!b->bytes) return nullptr;
    if (b->flags & GMEM_MOVEABLE) b->lock_count++;
    return b->bytes.get();
  }
  if (handles().get<LoadedResource>(hMem)) return LockResource(hMem);
  return nullptr;
}

// TRUE while the block is still locked after this unlock, FALSE once it is
// unlocked (or was not locked, or is no block).
BOOL GlobalUnlock(HGLOBAL hMem) {
  int* count = nullptr;
  const void* read_only = nullptr;
  if (GlobalBlock* b = handles().get<GlobalBlock>(hMem)) {
    count = &b->lock_count;
  } else if (LoadedResource* r = handles().get<LoadedResource>(hMem)) {
    count = &r->lock_count;
    read_only = r->bytes;
  }
  if (!count || *count == 0) return FALSE;
  if (read_only) read_only_unlocked(read_only);
  return --*count > 0;
}

// 0 when freed; the handle itself when it is no live block (a stale handle,
// a resource, another object).
HGLOBAL GlobalFree(HGLOBAL hMem) {
  if (!handles().get<GlobalBlock>(hMem)) return hMem;
  handles().remove(hMem);
  return 0;
}

DWORD GlobalSize(HGLOBAL hMem) {
  if (GlobalBlock* b = handles().get<GlobalBlock>(hMem)) return b->size;
  if (LoadedResource* r = handles().get<LoadedResource>(hMem)) return r->size;
  return 0;
}
