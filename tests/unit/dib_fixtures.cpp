/*
 * Builds test input as raw bytes: packed bitmaps, BMP files, resource name tables and whole module
 * images. Header fields go out low byte first through put16 and put32, whatever the machine's own
 * byte order. make_bmp_file wraps the output of make_dib, and both take the table length from
 * dib_colour_count, so the stated pixel offset matches the bytes. make_module first moves all
 * bytes into storage and then takes pointers into it.
 */
#include "dib_fixtures.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zorb::test {

namespace {

void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

}  // namespace

// A non-zero clr_used wins for 24 bits too, and its low 16 bits alone count: 300 gives 300 entries
// for an 8-bit picture, 0x10000 gives none.
int dib_colour_count(int bit_count, uint32_t clr_used) {
  if (clr_used) return int(clr_used & 0xFFFF);
  switch (bit_count) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) /
// 32 = 4 words, 16 bytes.
int dib_row_bytes(int width, int bit_count) { return ((width * bit_count + 31) / 32) * 4; }

std::vector<uint8_t> make_dib(const DibLayout& s) {
  if (s.bit_count != 1 && s.bit_count != 4 && s.bit_count != 8 && s.bit_count != 24)
    throw std::invalid_argument("make_dib: bit count must be 1, 4, 8 or 24");
  const int rows = std::abs(s.height);
  const int row_bytes = dib_row_bytes(s.width, s.bit_count);
  const int colours = dib_colour_count(s.bit_count, s.clr_used);
  std::vector<uint8_t> v;
  put32(v, 40);
  put32(v, uint32_t(s.width));
  put32(v, uint32_t(s.height));
  put16(v, 1);
  put16(v, uint16_t(s.bit_count));
  put32(v, 0);  // BI_RGB
  put32(v, uint32_t(row_bytes * rows));
  put32(v, uint32_t(s.pels_per_meter));
  put32(v, uint32_t(s.pels_per_meter));
  put32(v, s.clr_used);
  put32(v, 0);
  for (int i = 0; i < colours; ++i) {
    RGBQUAD q{0, 0, 0, 0};
    if (size_t(i) < s.colours.size()) q = s.colours[size_t(i)];
    v.insert(v.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved});
  }
  const size_t pixels_at = v.size();
  v.resize(pixels_at + size_t(row_bytes) * size_t(rows), 0);
  for (int y = 0; y < rows; ++y) {
    // Bottom-up unless the height is negative.
    const int stored = s.height > 0 ? rows - 1 - y : y;
    // With 6 rows stored bottom-up, the top row y = 0 lands in stored row 5.
    uint8_t* row = v.data() + pixels_at + size_t(stored) * size_t(row_bytes);
    for (int x = 0; x < s.width; ++x) {
      const uint32_t p = s.pixel ? s.pixel(x, y) : 0;
      switch (s.bit_count) {
        // The leftmost pixel takes the highest bit: x = 9 is bit 6 of byte 1. Or-ing packed pixels
        // in works because resize filled the rows with zeros.
        case 1: row[x / 8] |= uint8_t((p & 1) << (7 - x % 8)); break;
        case 4: row[x / 2] |= uint8_t((p & 15) << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = uint8_t(p); break;
        case 24:
          row[3 * x] = uint8_t(p);
          row[3 * x + 1] = uint8_t(p >> 8);
          row[3 * x + 2] = uint8_t(p >> 16);
          break;
      }
    }
  }
  return v;
}

std::vector<uint8_t> make_bmp_file(const DibLayout& layout) {
  std::vector<uint8_t> dib = make_dib(layout);
  const uint32_t off_bits = 14 + 40 + 4 * uint32_t(dib_colour_count(layout.bit_count, layout.clr_used));
  std::vector<uint8_t> v{'B', 'M'};
  put32(v, uint32_t(14 + dib.size()));
  put16(v, 0);
  put16(v, 0);
  put32(v, off_bits);
  v.insert(v.end(), dib.begin(), dib.end());
  return v;
}

std::vector<uint8_t> name_table_bytes(const std::vector<FixtureResource>& resources) {
  std::vector<uint8_t> t;
  for (const FixtureResource& r : resources) {
    if (r.name.empty()) continue;
    // The length word counts itself, the type, the id, a zero byte, the name and its terminator: a
    // two-letter name gives 10.
    put16(t, uint16_t(2 + 2 + 2 + 1 + r.name.size() + 1));
    put16(t, r.type);
    put16(t, uint16_t(0x8000 | r.id));
    t.push_back(0);
    t.insert(t.end(), r.name.begin(), r.name.end());
    t.push_back(0);
  }
  put16(t, 0);
  return t;
}

std::unique_ptr<ModuleFixture> make_module(std::vector<FixtureResource> resources,
                                           std::string definition,
                                           const std::vector<uint8_t>* raw_name_table) {
  auto m = std::make_unique<ModuleFixture>();
  m->definition = std::move(definition);
  bool named = false;
  for (const FixtureResource& r : resources) named = named || !r.name.empty();
  std::vector<uint8_t> names;
  // A raw table replaces the generated one even when resources have names, and an empty one still
  // becomes a resource.
  if (raw_name_table)
    names = *raw_name_table;
  else if (named)
    names = name_table_bytes(resources);
  for (FixtureResource& r : resources) m->storage.push_back(std::move(r.bytes));
  if (raw_name_table || named) m->storage.push_back(std::move(names));
  // Storage is complete: its buffers no longer move.
  for (size_t i = 0; i < resources.size(); ++i)
    m->table.push_back({resources[i].type, resources[i].id, m->storage[i].data(),
                        uint32_t(m->storage[i].size())});
  if (raw_name_table || named)
    m->table.push_back({15, 1, m->storage.back().data(), uint32_t(m->storage.back().size())});
  // Taken last, as a push_back could have moved the table that the image points to.
  m->image = ModuleImage{m->definition.c_str(), m->table.data(), m->table.size()};
  return m;
}

std::vector<uint8_t> read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zorb::test
