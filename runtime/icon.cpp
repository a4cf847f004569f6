/*
 * Decodes the PNG linked into the program into a Surface through libpng's simplified API, once, on
 * the first request; later callers share the same surface.
 */
#include "icon.h"

#include <png.h>

#include <cstring>
#include <vector>

extern const unsigned char zorb_icon_png[];
extern const unsigned long zorb_icon_png_size;

namespace zorb {

namespace {

Surface decode() {
  png_image image;
  std::memset(&image, 0, sizeof image);
  // libpng refuses an image struct whose version is not set before the read begins.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, zorb_icon_png, zorb_icon_png_size)) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(size_t(PNG_IMAGE_SIZE(image)));
  if (image.width > 1024 || image.height > 1024 ||
      !png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  Surface s(int(image.width), int(image.height));
  // Rows are packed without padding (stride 0), so pixel i starts at byte 3 * i: pixel 2 takes
  // bytes 6, 7 and 8.
  for (size_t i = 0; i < s.pixels.size(); ++i)
    s.pixels[i] = make_pixel(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  return s;
}

}  // namespace

const Surface& program_icon() {
  static const Surface icon = decode();
  return icon;
}

}  // namespace zorb
