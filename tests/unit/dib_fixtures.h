// Test helpers: packed device-independent bitmaps and module images built in
// memory, laid out as the resource compiler lays out the program's own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win16.h"
#include "zorb/module_image.h"

namespace zorb::test {

struct DibLayout {
  int width = 1;
  int height = 1;        // negative: rows stored top-down
  int bit_count = 8;     // 1, 4, 8 or 24
  uint32_t clr_used = 0;  // 0: the table length follows the bit count
  // Colour table; entries missing at the end are black, extra ones dropped.
  std::vector<RGBQUAD> colours;
  // Pixel (x, y), y counted from the top: a colour index for 1, 4 and 8 bits,
  // 0x00RRGGBB for 24 bits. Unset: every pixel 0.
  std::function<uint32_t(int x, int y)> pixel;
  int32_t pels_per_meter = 0;
};

// Table entries of a DIB header: biClrUsed when non-zero, else 2, 16, 256 or
// 0 for 1, 4, 8 and 24 bits.
int dib_colour_count(int bit_count, uint32_t clr_used);
// Bytes per stored row (a multiple of 4).
int dib_row_bytes(int width, int bit_count);

// A packed DIB: 40-byte header, colour table, rows padded to 4 bytes.
std::vector<uint8_t> make_dib(const DibLayout& layout);

// The same bytes with a 14-byte BMP file header in front.
std::vector<uint8_t> make_bmp_file(const DibLayout& layout);

// A resource of a fixture module. A name makes a name-table entry for it.
struct FixtureResource {
  uint16_t type = 2;  // RT_BITMAP
  uint16_t id = 1;
  std::string name;   // empty: no name-table entry
  std::vector<uint8_t> bytes;
};

// The name table that zorb_embed builds for these resources (entries for
// named ones only, ended by a zero length word).
std::vector<uint8_t> name_table_bytes(const std::vector<FixtureResource>& resources);

// A module image and the storage behind it. Not copyable or movable: the
// image points into it.
struct ModuleFixture {
  ModuleFixture() = default;
  ModuleFixture(const ModuleFixture&) = delete;
  ModuleFixture& operator=(const ModuleFixture&) = delete;

  std::string definition;
  std::vector<std::vector<uint8_t>> storage;
  std::vector<ResourceData> table;
  ModuleImage image{};
};

// Builds a module of these resources plus, when any is named, a name-table
// resource (type 15, id 1) made by name_table_bytes. `raw_name_table`, when
// given, is used as the name table's bytes instead.
std::unique_ptr<ModuleFixture> make_module(
    std::vector<FixtureResource> resources,
    std::string definition = "NAME TEST\nDESCRIPTION 'Test module'\n",
    const std::vector<uint8_t>* raw_name_table = nullptr);

// Reads a whole file (empty when it cannot be read).
std::vector<uint8_t> read_file_bytes(const std::string& path);

}  // namespace zorb::test
