// PNG files of screens: screenshots and reference pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zorb/gfx.h"

namespace zorb {

// The surface as the bytes of an 8-bit RGB PNG, by libpng, which the first
// call opens. On failure returns false with a one-line message.
bool encode_png(const Surface& surface, std::vector<uint8_t>& out, std::string& error);

// The files, for tests and tools only (in zorb_png_files, which links
// libpng; the program never does).
//
// Writes the surface as an 8-bit RGB PNG straight into `path` (for tests
// and tools; the run's screenshot is written aside, see OutputFile). On
// failure returns false with a one-line message.
bool write_png(const Surface& surface, const std::string& path, std::string& error);
bool write_png(const Surface& surface, const std::string& path);

// Reads any PNG into a surface (alpha is composed onto black). On failure
// returns false, leaves `out` alone and gives a one-line message.
bool read_png(const std::string& path, Surface& out, std::string& error);
bool read_png(const std::string& path, Surface& out);

}  // namespace zorb
