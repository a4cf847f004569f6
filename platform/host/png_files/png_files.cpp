// The PNG files of tests and tools: reference pictures read, screens
// written straight to a path. Linked with libpng; the program itself never
// is (see common/png_io.cpp).
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "png_io.h"

namespace zorb {

// Encoded as a screenshot is, then written straight to the path.
bool write_png(const Surface& surface, const std::string& path, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!encode_png(surface, bytes, error)) {
    error = path + ": " + error;
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) {
    error = path + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  if (!ok) {
    error = path + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

bool write_png(const Surface& surface, const std::string& path) {
  std::string error;
  return write_png(surface, path, error);
}

bool read_png(const std::string& path, Surface& out, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": " + (image.message[0] ? image.message : "cannot be read");
    png_image_free(&image);
    return false;
  }
  // Screens are at most a few thousand pixels a side; refuse absurd headers
  // before allocating for them.
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
    error = path + ": picture size " + std::to_string(image.width) + "x" +
            std::to_string(image.height) + " is out of range";
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(size_t(PNG_IMAGE_SIZE(image)));
  png_color black = {0, 0, 0};
  if (!png_image_finish_read(&image, &black, rgb.data(), 0, nullptr)) {
    error = path + ": " + (image.message[0] ? image.message : "cannot be read");
    png_image_free(&image);
    return false;
  }
  Surface s(int(image.width), int(image.height));
  for (size_t i = 0; i < s.pixels.size(); ++i)
    s.pixels[i] = make_pixel(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  out = std::move(s);
  return true;
}

bool read_png(const std::string& path, Surface& out) {
  std::string error;
  return read_png(path, out, error);
}

}  // namespace zorb
