// What an executable carries besides its code, as the resource compiler
// laid it down: the module definition text and the resources.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorb {

// Where a resource that the image does not carry is read from, when it is
// first needed (a user's own picture, which the run may never show).
class ResourceSource {
 public:
  virtual ~ResourceSource() = default;
  // The resource's bytes, read at the first call and the same ever after;
  // no bytes (size 0) when they cannot be read.
  virtual const uint8_t* bytes(uint32_t& size) const = 0;
};

// One resource of a module image.
struct ResourceData {
  uint16_t type;  // RT_BITMAP = 2, RT_NAMETABLE = 15, ...
  uint16_t id;    // integer id
  const uint8_t* data;
  uint32_t size;
  const ResourceSource* source = nullptr;  // if set, data and size are the source's
};

// A resource's bytes (read from its source, if it has one), or null.
inline const uint8_t* resource_bytes(const ResourceData& r, uint32_t& size) {
  if (r.source) return r.source->bytes(size);
  size = r.data ? r.size : 0;
  return r.data;
}

struct ModuleImage {
  const char* module_definition;
  const ResourceData* resources;
  size_t resource_count;
};

// The module image of the program itself (generated at build time).
const ModuleImage& program_module_image();

}  // namespace zorb
