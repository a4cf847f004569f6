// What KERNEL offers the layers above it and the platform's start and stop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win16.h"

namespace zorb {

// One entry of a module's name table: the resource of integer type and id
// that a name (and, optionally, a type name) stands for.
struct ResourceName {
  uint16_t type = 0;
  uint16_t id = 0;
  std::string type_name;  // empty: the type is known by its number only
  std::string name;
};

// Parses a name table resource. Entries that do not fit inside `size` bytes,
// or whose strings are not terminated inside the entry, end the table.
std::vector<ResourceName> parse_name_table(const uint8_t* data, uint32_t size);

// The largest block GlobalAlloc hands out; larger requests fail.
constexpr DWORD kGlobalAllocLimit = 16u << 20;

// The host path behind a DOS path, if the DOS path names a file that may live
// in the mapped Windows directory (whether it exists or not). OpenFile uses
// the same mapping.
std::optional<std::string> host_path_of(const char* dos_path);

// Files the program has open now.
int open_file_count();
// Closes every open file; files being created are abandoned (their new data
// is thrown away, the old file stays). For the end of a run.
void close_all_files();

}  // namespace zorb
