/*
 * Packs a screen's pixels into plain RGB bytes and has libpng, bound at run time, compress them
 * into a PNG in memory. The surface is checked before the library is asked for, so an empty screen
 * never loads it. The result of loading, good or bad, is held in one static for the rest of the
 * process.
 */
#include "png_io.h"

#include <dlfcn.h>
#include <png.h>

#include <cstring>
#include <vector>

namespace zorb {

namespace {

// libpng, opened the first time a screen is encoded: only a run with
// --screenshot maps it (and the zlib under it). png.h gives the types and
// the library's name; the two functions are looked up by name.
struct Libpng {
  // decltype takes only the function's type, so no link-time reference to libpng arises.
  decltype(&png_image_write_to_memory) write_to_memory = nullptr;
  decltype(&png_image_free) free = nullptr;
  std::string error;
};

// Two steps, so that the argument is expanded before # quotes it: with both numbers 16 the name is
// libpng16.so.16.
#define ZORB_STR2(x) #x
#define ZORB_STR(x) ZORB_STR2(x)
constexpr const char* kLibpng = "libpng" ZORB_STR(PNG_LIBPNG_VER_DLLNUM) ".so." ZORB_STR(PNG_LIBPNG_VER_SONUM);

const Libpng& libpng() {
  // Runs once; a failed load is remembered too, not tried again.
  static const Libpng lib = [] {
    Libpng l;
    void* h = ::dlopen(kLibpng, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* why = ::dlerror();
      l.error = std::string("cannot load ") + kLibpng + (why ? std::string(" (") + why + ")" : "");
      return l;
    }
    l.write_to_memory =
        reinterpret_cast<decltype(&png_image_write_to_memory)>(::dlsym(h, "png_image_write_to_memory"));
    l.free = reinterpret_cast<decltype(&png_image_free)>(::dlsym(h, "png_image_free"));
    if (!l.write_to_memory || !l.free) {
      l.write_to_memory = nullptr;
      l.error = std::string(kLibpng) + " lacks png_image_write_to_memory";
    }
    // Kept loaded for the rest of the run.
    return l;
  }();
  return lib;
}

bool prepare(const Surface& surface, png_image& image, std::vector<uint8_t>& rgb) {
  // Signs are tested first, since a negative side would wrap in the size_t product.
  if (surface.width <= 0 || surface.height <= 0 ||
      surface.pixels.size() != size_t(surface.width) * size_t(surface.height))
    return false;
  rgb.resize(surface.pixels.size() * 3);
  for (size_t i = 0; i < surface.pixels.size(); ++i) {
    const Pixel p = surface.pixels[i];
    rgb[3 * i] = pixel_r(p);
    rgb[3 * i + 1] = pixel_g(p);
    rgb[3 * i + 2] = pixel_b(p);
  }
  // Zeroing also empties `message`, which the failure path tests.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(surface.width);
  image.height = png_uint_32(surface.height);
  image.format = PNG_FORMAT_RGB;
  return true;
}

}  // namespace

bool encode_png(const Surface& surface, std::vector<uint8_t>& out, std::string& error) {
  png_image image;
  std::vector<uint8_t> rgb;
  if (!prepare(surface, image, rgb)) {
    error = "nothing to write (empty screen)";
    return false;
  }
  const Libpng& png = libpng();
  if (!png.write_to_memory) {
    error = png.error;
    return false;
  }
  png_alloc_size_t size = 0;
  // A null buffer asks only for the size; stride 0 means rows packed without padding.
  if (png.write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    out.resize(size_t(size));
    if (png.write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) {
      out.resize(size_t(size));
      return true;
    }
  }
  // `out` may already be resized here, so it counts only on success.
  error = image.message[0] ? image.message : "cannot be encoded";
  png.free(&image);
  return false;
}

}  // namespace zorb
