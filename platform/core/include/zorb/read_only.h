// Memory the program may read but never write while it holds it: a locked
// resource, whose bytes are the module image's own. KERNEL says where such
// a block lies while it is locked; a layer that keeps something made from
// the bytes (GDI's converted pictures) asks whether bytes lie inside one,
// and so knows they are as they were the last time it saw the same block
// instead of comparing them again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorb {

// The block [begin, begin + size) is locked and read-only; `identity`
// names its bytes for as long as they cannot change (never 0, never reused
// for other bytes). Locking a block that is already listed counts once more.
void read_only_locked(const void* begin, size_t size, uint64_t identity);
// One lock of the block at `begin` ends; with the last it leaves the list.
void read_only_unlocked(const void* begin);
// Every lock of the block at `begin` ends (the block is freed).
void read_only_gone(const void* begin);

// The identity of the locked read-only block that holds all of
// [p, p + size), or 0 when none does.
uint64_t read_only_identity(const void* p, size_t size);

// Forgets every block (the platform stops: the handles behind them are gone).
void read_only_clear();

// A new number for read_only_locked's identities, never handed out before
// in this process.
uint64_t read_only_new_identity();

}  // namespace zorb
