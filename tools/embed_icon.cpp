// zorb_embed_icon IN.png OUT.cpp NAME: decodes the icon on the build
// machine and writes it as pixels (0xAARRGGBB with alpha 0xFF, rows top
// first) for a run to use as they are:
//   extern const int NAME_width, NAME_height;
//   extern const uint32_t NAME_pixels[];
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zorb_embed_icon IN.png OUT.cpp NAME\n");
    return 2;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) {
    std::fprintf(stderr, "zorb_embed_icon: %s: %s\n", argv[1], image.message);
    return 1;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  png_color black = {0, 0, 0};
  if (image.width > 1024 || image.height > 1024 ||
      !png_image_finish_read(&image, &black, rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "zorb_embed_icon: %s: cannot be decoded\n", argv[1]);
    png_image_free(&image);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  const char* name = argv[3];
  out << "// Generated from " << argv[1] << "; do not edit.\n#include <cstdint>\n"
      << "extern const int " << name << "_width, " << name << "_height;\n"
      << "extern const uint32_t " << name << "_pixels[];\n"
      << "const int " << name << "_width = " << image.width << ";\n"
      << "const int " << name << "_height = " << image.height << ";\n"
      << "const uint32_t " << name << "_pixels[] = {\n";
  char word[16];
  for (size_t i = 0; i < size_t(image.width) * image.height; ++i) {
    std::snprintf(word, sizeof word, "0x%08x,", 0xFF000000u | unsigned(rgb[3 * i]) << 16 |
                                                    unsigned(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2]);
    out << word << ((i + 1) % 8 ? "" : "\n");
  }
  out << "};\n";
  return out.good() ? 0 : 1;
}
