#include "import_module.h"
#include "module_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <libimagequant.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace zorb::import {

namespace {

constexpr int kHeaderSize = 40;
constexpr int kTableEntries = 256;
constexpr int kStaticLow = 10;    // entries 0..9 are static colours
constexpr int kStaticHigh = 246;  // and so are 246..255
constexpr int kOwnColours = kStaticHigh - kStaticLow;
constexpr int32_t kPelsPerMeter = 2835;  // 72 dots an inch

// The twenty static colours of the 256-colour system palette, as the
// carried pictures hold them: red, green, blue.
constexpr uint8_t kStatic[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

size_t stride_of(int width) { return (size_t(width) + 3) / 4 * 4; }

bool vips_ready(std::string& reason) {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = VIPS_INIT("zorb") == 0;
    if (ok) {
      // A file that cannot be used is told in one line, from the error;
      // the loaders' warnings on the way are not the user's concern.
      g_log_set_handler("VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
      // One picture at a time, nothing kept for later.
      vips_cache_set_max(0);
      vips_cache_set_max_mem(0);
      // One worker thread: with several, a truncated JPEG was refused or
      // taken at random (the loader's end-of-input warning becomes an
      // error only on its next call, which the other workers' finishing
      // the picture could forestall), and a picture is small enough.
      vips_concurrency_set(1);
    }
  });
  if (!ok) reason = "the picture library could not start";
  return ok;
}

// The first line of what libvips reported, without the loader's name.
std::string vips_reason() {
  std::string e = vips_error_buffer();
  vips_error_clear();
  const size_t nl = e.find('\n');
  if (nl != std::string::npos) e.resize(nl);
  const size_t colon = e.find(": ");
  if (colon != std::string::npos && colon < 24) e = e.substr(colon + 2);
  while (!e.empty() && (e.back() == ' ' || e.back() == '.')) e.pop_back();
  return e;
}
// "what (libvips' reason)", or what alone when libvips said nothing.
std::string with_reason(const std::string& what) {
  const std::string r = vips_reason();
  return r.empty() ? what : what + " (" + r + ")";
}

struct UnrefSource {
  void operator()(VipsSource* s) const { g_object_unref(s); }
};
using Source = std::unique_ptr<VipsSource, UnrefSource>;

struct Unref {
  void operator()(VipsImage* i) const { g_object_unref(i); }
};
using Image = std::unique_ptr<VipsImage, Unref>;

struct LiqFree {
  void operator()(liq_attr* a) const { liq_attr_destroy(a); }
  void operator()(liq_image* i) const { liq_image_destroy(i); }
  void operator()(liq_result* r) const { liq_result_destroy(r); }
};

// The size a photograph of w x h gets: within the largest picture, its
// aspect kept, enlarged at most twice, never 0.
void fitted(int w, int h, int& fw, int& fh) {
  const double s = std::min({double(kMaxPictureWidth) / w, double(kMaxPictureHeight) / h,
                             kMaxEnlargement});
  fw = std::clamp(int(std::lround(w * s)), 1, kMaxPictureWidth);
  fh = std::clamp(int(std::lround(h * s)), 1, kMaxPictureHeight);
}

// The photograph format the file's first bytes announce, if one: a file
// that begins as one but that its loader refuses is a damaged one.
const char* announced_format(const unsigned char* b, size_t n) {
  auto starts = [&](const char* magic, size_t m, size_t at = 0) {
    return n >= at + m && std::memcmp(b + at, magic, m) == 0;
  };
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return "TIFF";
  if (starts("\xFF\xD8\xFF", 3)) return "JPEG";
  if (starts("\x89PNG\r\n\x1A\n", 8)) return "PNG";
  if (starts("GIF8", 4)) return "GIF";
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return "WebP";
  return nullptr;
}

}  // namespace

static bool import_picture(const std::string& path, Picture& out, std::string& reason) {
  // What the file is, before any library reads it.
  // The file is opened once and what was checked is what libvips reads:
  // a source made from this descriptor, never the name, which libvips
  // would read load options from ("y.jpg[...]") and open again.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    reason = errno == ENOENT ? "no such file" : std::string("cannot be read (") + std::strerror(errno) + ")";
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  const bool stat_ok = fstat(fd, &st) == 0;
  const int stat_errno = errno;
  unsigned char first[12];
  const ssize_t got = stat_ok && S_ISREG(st.st_mode) ? ::pread(fd, first, sizeof first, 0) : 0;
  const int read_errno = errno;
  if (!stat_ok) {
    reason = std::string("cannot be read (") + std::strerror(stat_errno) + ")";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? "is a directory, not a picture" : "is not a regular file";
    return false;
  }
  if (st.st_size == 0) {
    reason = "is empty (0 bytes)";
    return false;
  }
  if (got < 1) {
    reason = std::string("cannot be read (") + std::strerror(got < 0 ? read_errno : EIO) + ")";
    return false;
  }
  if (!vips_ready(reason)) return false;
  Source source(vips_source_new_from_descriptor(fd));
  if (!source) {
    reason = with_reason("cannot be read");
    return false;
  }

  // A loader that knows the file by its content, not by its name, and one
  // of the photograph formats: the library's other loaders (documents,
  // vector drawings, ImageMagick's many coders, scientific formats) read
  // more than a photograph needs and are not offered outside input.
  const char* loader = vips_foreign_find_load_source(source.get());
  const char* announced = announced_format(first, size_t(got));
  auto damaged = [&] {
    reason = std::string("is truncated or corrupt (a damaged ") + announced + " file)";
    return false;
  };
  if (!loader) {
    vips_error_clear();
    if (announced) return damaged();
    reason = "is not a picture zorb can read";
    return false;
  }
  static const char* const kPhotoLoaders[] = {
      "VipsForeignLoadJpeg", "VipsForeignLoadPng",   "VipsForeignLoadWebp",
      "VipsForeignLoadHeif", "VipsForeignLoadTiff",  "VipsForeignLoadNsgif",
      "VipsForeignLoadGif"};
  bool photo = false;
  for (const char* l : kPhotoLoaders) photo = photo || std::strncmp(loader, l, std::strlen(l)) == 0;
  if (!photo && announced) return damaged();
  if (!photo) {
    std::string kind = loader;
    kind = kind.substr(std::min(kind.size(), std::strlen("VipsForeignLoad")));
    for (const char* tail : {"File", "Source"}) {
      const size_t n = std::strlen(tail);
      if (kind.size() > n && kind.compare(kind.size() - n, n, tail) == 0) kind.resize(kind.size() - n);
    }
    reason = "is a kind of picture zorb does not take (" + kind +
             "); it takes JPEG, PNG, WebP, HEIC/HEIF, AVIF, TIFF and GIF";
    return false;
  }
  // The header only: its size is checked before a single pixel is decoded.
  Image header(vips_image_new_from_source(source.get(), "", "access", VIPS_ACCESS_SEQUENTIAL, NULL));
  if (!header) {
    reason = with_reason("is truncated or corrupt");
    return false;
  }
  int w = vips_image_get_width(header.get());
  int h = vips_image_get_height(header.get());
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || uint64_t(w) * uint64_t(h) > kMaxPixels) {
    reason = "is " + std::to_string(w) + " x " + std::to_string(h) +
             " pixels; at most 100 megapixels and 30000 pixels a side are taken";
    return false;
  }
  if (vips_image_get_orientation_swap(header.get())) std::swap(w, h);
  header.reset();

  int fw = 0, fh = 0;
  fitted(w, h, fw, fh);
  // Decoded at the size it is shown at: JPEG, WebP and HEIF shrink while
  // they load. Upright by the EXIF orientation; a truncated file fails.
  VipsImage* raw = nullptr;
  if (vips_thumbnail_source(source.get(), &raw, fw, "option_string", "fail_on=truncated", "height", fh, "size", VIPS_SIZE_BOTH, "fail_on",
                     VIPS_FAIL_ON_TRUNCATED, NULL) != 0) {
    reason = with_reason("is truncated or corrupt");
    return false;
  }
  Image img(raw);
  // sRGB, 8 bits a sample, transparency composited on black.
  VipsImage* next = nullptr;
  if (vips_colourspace(img.get(), &next, VIPS_INTERPRETATION_sRGB, NULL) != 0) {
    reason = with_reason("has colours zorb cannot convert");
    return false;
  }
  img.reset(next);
  if (vips_image_hasalpha(img.get())) {
    VipsArrayDouble* black = vips_array_double_newv(1, 0.0);
    const int r = vips_flatten(img.get(), &next, "background", black, NULL);
    vips_area_unref(VIPS_AREA(black));
    if (r != 0) {
      reason = with_reason("is truncated or corrupt");
      return false;
    }
    img.reset(next);
  }
  if (vips_cast(img.get(), &next, VIPS_FORMAT_UCHAR, "shift", TRUE, NULL) != 0) {
    reason = with_reason("is truncated or corrupt");
    return false;
  }
  img.reset(next);
  if (vips_image_get_bands(img.get()) > 3) {
    if (vips_extract_band(img.get(), &next, 0, "n", 3, NULL) != 0) {
      reason = with_reason("is truncated or corrupt");
      return false;
    }
    img.reset(next);
  }
  // RGBA for the quantiser, opaque; every pixel decoded here, so a
  // truncated file fails here at the latest.
  if (vips_bandjoin_const1(img.get(), &next, 255.0, NULL) != 0) {
    reason = with_reason("is truncated or corrupt");
    return false;
  }
  img.reset(next);
  size_t bytes = 0;
  void* mem = vips_image_write_to_memory(img.get(), &bytes);
  if (!mem) {
    reason = with_reason("is truncated or corrupt");
    return false;
  }
  std::unique_ptr<void, void (*)(void*)> rgba(mem, g_free);
  const int pw = vips_image_get_width(img.get());
  const int ph = vips_image_get_height(img.get());
  img.reset();
  if (bytes != size_t(pw) * size_t(ph) * 4) {
    reason = "decoded to an unexpected size";
    return false;
  }

  // At most 236 colours of its own, dithered.
  std::unique_ptr<liq_attr, LiqFree> attr(liq_attr_create());
  if (!attr || liq_set_max_colors(attr.get(), kOwnColours) != LIQ_OK) {
    reason = "out of memory";
    return false;
  }
  std::unique_ptr<liq_image, LiqFree> limg(liq_image_create_rgba(attr.get(), rgba.get(), pw, ph, 0));
  liq_result* res_raw = nullptr;
  if (!limg || liq_image_quantize(limg.get(), attr.get(), &res_raw) != LIQ_OK) {
    reason = "its colours could not be reduced";
    return false;
  }
  std::unique_ptr<liq_result, LiqFree> res(res_raw);
  liq_set_dithering_level(res.get(), 1.0f);
  std::vector<uint8_t> index(size_t(pw) * size_t(ph));
  if (liq_write_remapped_image(res.get(), limg.get(), index.data(), index.size()) != LIQ_OK) {
    reason = "its colours could not be reduced";
    return false;
  }
  const liq_palette* pal = liq_get_palette(res.get());

  // The DIB: header, table (static colours at both ends), rows bottom-up.
  const size_t stride = stride_of(pw);
  const size_t table = size_t(kTableEntries) * 4;
  std::vector<uint8_t> dib(kHeaderSize + table + stride * size_t(ph), 0);
  put32(dib, 0, kHeaderSize);
  put32(dib, 4, uint32_t(pw));
  put32(dib, 8, uint32_t(ph));
  put16(dib, 12, 1);
  put16(dib, 14, 8);
  put32(dib, 16, 0);  // BI_RGB
  put32(dib, 20, uint32_t(stride * size_t(ph)));
  put32(dib, 24, uint32_t(kPelsPerMeter));
  put32(dib, 28, uint32_t(kPelsPerMeter));
  put32(dib, 32, 0);
  put32(dib, 36, 0);
  auto entry = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* q = dib.data() + kHeaderSize + size_t(i) * 4;
    q[0] = b;
    q[1] = g;
    q[2] = r;
    q[3] = 0;
  };
  for (int i = 0; i < 10; ++i) entry(i, kStatic[i][0], kStatic[i][1], kStatic[i][2]);
  for (int i = 0; i < 10; ++i)
    entry(kStaticHigh + i, kStatic[10 + i][0], kStatic[10 + i][1], kStatic[10 + i][2]);
  for (unsigned i = 0; i < pal->count && i < unsigned(kOwnColours); ++i)
    entry(kStaticLow + int(i), pal->entries[i].r, pal->entries[i].g, pal->entries[i].b);
  uint8_t* bits = dib.data() + kHeaderSize + table;
  for (int y = 0; y < ph; ++y) {
    const uint8_t* src = index.data() + size_t(y) * size_t(pw);
    uint8_t* dst = bits + size_t(ph - 1 - y) * stride;
    for (int x = 0; x < pw; ++x) dst[x] = uint8_t(src[x] + kStaticLow);
  }

  out.dib = std::move(dib);
  out.width = pw;
  out.height = ph;
  out.source_width = w;
  out.source_height = h;
  return true;
}

}  // namespace zorb::import

// The module's face: what the loader looks up by name.
namespace {

const zorb::import::ImportModule kModule = {zorb::import::import_picture};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* zorb_module_key() { return ZORB_MODULE_KEY; }

extern "C" __attribute__((visibility("default"))) const zorb::import::ImportModule* zorb_import_module() {
  return &kModule;
}
