// The handle table: every window, DC, GDI object, memory block and resource
// handle the program sees is a 16-bit number looked up here. A stale or
// foreign handle finds nothing (or an object of another kind) and is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "win16.h"

namespace zorb {

enum class ObjKind : uint8_t {
  Window,
  DC,
  Brush,
  Pen,
  Font,
  Palette,
  Global,        // GlobalAlloc block
  ResourceInfo,  // HRSRC from FindResource
  ResourceData,  // HGLOBAL from LoadResource
  Instance,      // HINSTANCE of a loaded module
  Cursor,
  Count_
};

struct Object {
  explicit Object(ObjKind k) : kind(k) {}
  virtual ~Object() = default;
  const ObjKind kind;
  HANDLE handle = 0;
};

class HandleTable {
 public:
  HandleTable();
  // Takes ownership; returns the new handle, or 0 when all are in use.
  HANDLE add(std::unique_ptr<Object> obj);
  // The object behind `h` if it is alive and of kind `k`, else nullptr.
  Object* find(HANDLE h, ObjKind k) const;
  template <class T>
  T* get(HANDLE h) const {
    return static_cast<T*>(find(h, T::kKind));
  }
  // Destroys the object; the handle dies with it.
  void remove(HANDLE h);
  int count(ObjKind k) const { return counts_[size_t(k)]; }
  // Every live object of a kind, in handle order.
  std::vector<Object*> all(ObjKind k) const;
  void clear();

 private:
  // The live objects by handle: memory for what lives, not for every
  // number a handle can have.
  std::unordered_map<HANDLE, std::unique_ptr<Object>> slots_;
  std::set<HANDLE> live_[size_t(ObjKind::Count_)];  // live handles of each kind
  int counts_[size_t(ObjKind::Count_)] = {};
  uint32_t next_ = 0x40;  // below: system colour indices + 1 used as brushes
};

// The one handle table of the running platform.
HandleTable& handles();

}  // namespace zorb
