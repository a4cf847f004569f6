// PNG files of screens: screenshots and reference pictures.
#pragma once

#include <string>

#include "zorb/gfx.h"

namespace zorb {

// Writes the surface as an 8-bit RGB PNG. On failure returns false with a
// one-line message.
bool write_png(const Surface& surface, const std::string& path, std::string& error);
bool write_png(const Surface& surface, const std::string& path);

// Reads any PNG into a surface (alpha is composed onto black). On failure
// returns false, leaves `out` alone and gives a one-line message.
bool read_png(const std::string& path, Surface& out, std::string& error);
bool read_png(const std::string& path, Surface& out);

}  // namespace zorb
