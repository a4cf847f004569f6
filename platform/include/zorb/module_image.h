// What an executable carries besides its code, as the resource compiler
// laid it down: the module definition text and the resources.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorb {

// One resource of a module image.
struct ResourceData {
  uint16_t type;  // RT_BITMAP = 2, RT_NAMETABLE = 15, ...
  uint16_t id;    // integer id
  const uint8_t* data;
  uint32_t size;
};

struct ModuleImage {
  const char* module_definition;
  const ResourceData* resources;
  size_t resource_count;
};

// The module image of the program itself (generated at build time).
const ModuleImage& program_module_image();

}  // namespace zorb
