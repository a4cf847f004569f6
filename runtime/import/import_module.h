// Photographs made into pictures of the program's own form: a packed
// 256-colour DIB (a 40-byte BITMAPINFOHEADER, 256 RGBQUADs, bottom-up rows
// padded to 4 bytes), as the pictures the program carries are.
//
// Decoding, orientation, scaling and colour handling are libvips's; the
// reduction to a dithered palette is libimagequant's. Both live only in the
// module libzorb-import.so, which the program loads when a cat is added
// (import_loader.h); the checks of stored pictures (picture_check.h) need
// neither. Its one entry point, zorb_import_module, gives the table below;
// its zorb_module_key is checked first (module_loader.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorb::import {

// The largest picture the program carries; a photograph is scaled to fit.
constexpr int kMaxPictureWidth = 316;
constexpr int kMaxPictureHeight = 269;
// Never enlarged more than this.
constexpr double kMaxEnlargement = 2.0;
// A photograph larger than these is refused before anything is decoded.
constexpr uint64_t kMaxPixels = 100'000'000;
constexpr int kMaxSide = 30'000;

struct Picture {
  std::vector<uint8_t> dib;  // the packed DIB, as a bitmap resource holds it
  int width = 0, height = 0;
  int source_width = 0, source_height = 0;  // upright, as the photograph has them
};

// Reads the photograph at `path` (JPEG, PNG, WebP, HEIC/HEIF, AVIF, TIFF,
// GIF's first frame and whatever else libvips reads), upright by its EXIF
// orientation, transparency composited on black, scaled to fit within
// 316 x 269 keeping its aspect (enlarged at most twice), reduced to at most
// 236 colours of its own with dithering behind the 20 static colours.
// False with the reason (no path in it) when the file cannot be used.
struct ImportModule {
  bool (*import_picture)(const std::string& path, Picture& out, std::string& reason);
};

}  // namespace zorb::import

extern "C" {
using ZorbImportModuleFn = const zorb::import::ImportModule* (*)();
}
