// KERNEL's objects as the platform keeps them: module instances, their
// resources, and global memory blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win16.h"
#include "zorb/handles.h"
#include "zorb/kernel.h"
#include "zorb/module_image.h"

namespace zorb {


// A loaded module (HINSTANCE). Its resources each have one ResourceInfo
// handle for the life of the instance, made when the module is loaded.
struct Instance : Object {
  static constexpr ObjKind kKind = ObjKind::Instance;
  Instance() : Object(kKind) {}
  const ModuleImage* image = nullptr;
  std::vector<ResourceName> names;  // from every RT_NAMETABLE resource
  std::vector<HRSRC> infos;         // parallel to image->resources
};

// A resource found by FindResource (HRSRC).
struct ResourceInfo : Object {
  static constexpr ObjKind kKind = ObjKind::ResourceInfo;
  ResourceInfo() : Object(kKind) {}
  HINSTANCE instance = 0;
  size_t index = 0;  // into the instance's image->resources
  const ResourceData* resource = nullptr;
  HGLOBAL loaded = 0;  // its LoadResource handle while it is loaded
  // Names the resource's bytes while they are locked (see read_only.h):
  // they are the module image's and never change while the instance lives.
  uint64_t identity = 0;
};

// A loaded resource (the HGLOBAL of LoadResource). Its bytes are the
// module image's own, read-only and exactly as long as the resource, so
// nothing needs copying; the size is known to every reader.
struct LoadedResource : Object {
  static constexpr ObjKind kKind = ObjKind::ResourceData;
  LoadedResource() : Object(kKind) {}
  HINSTANCE instance = 0;
  HRSRC info = 0;
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  int load_count = 0;  // LoadResource calls not yet matched by FreeResource
  int lock_count = 0;  // LockResource calls not yet matched by GlobalUnlock
};

// A GlobalAlloc block.
struct GlobalBlock : Object {
  static constexpr ObjKind kKind = ObjKind::Global;
  GlobalBlock() : Object(kKind) {}
  UINT flags = 0;
  DWORD size = 0;
  std::unique_ptr<uint8_t[]> bytes;
  int lock_count = 0;
};





// Case-insensitive comparison of the Windows character set: ASCII letters
// and the accented letters of codes 0xC0..0xFE compare equal to their other
// case. Result < 0, 0 or > 0 as for strcmp.
int compare_no_case(const char* a, const char* b);

}  // namespace zorb
