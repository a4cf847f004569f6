// zorb-flash-fixture KIND OUT.gif: a 1024x768 recording, six seconds long,
// that the flash checker's tests judge:
//   bw4     the whole view black and white in turn, four flashes a second
//   bw2     the same, two a second
//   red4    saturated red and a grey of about the same luminance in turn,
//           four a second (a red flash, no general one)
//   square  a 100x100 white square on black, ten flashes a second: less
//           than a quarter of a field
//   block   the same with a 200x150 square, more than a quarter of one
//   checker 64-pixel squares of black and white changing places, four
//           times a second: half of the view brightens as half darkens
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1024, kH = 768;
constexpr int kSeconds = 6;

struct Kind {
  const char* name;
  int hz;                  // flashes a second: two changes each
  GifColorType a, b;       // the two states
  int sq_w, sq_h;          // 0: the whole view
  int checker = 0;         // the side of a checkerboard's squares
};

constexpr GifColorType kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0},
    kGrey{128, 128, 128};
constexpr Kind kKinds[] = {
    {"bw4", 4, kBlack, kWhite, 0, 0},   {"bw2", 2, kBlack, kWhite, 0, 0},
    {"red4", 4, kGrey, kRed, 0, 0},     {"square", 10, kBlack, kWhite, 100, 100},
    {"block", 10, kBlack, kWhite, 200, 150},  {"checker", 4, kBlack, kWhite, 0, 0, 64},
};

// A w x h frame at (left, top) in the colour `colour`; with a checkerboard
// of squares of the side `checker`, its squares in the other colour.
bool put(GifFileType* g, int left, int top, int w, int h, int colour, int delay_cs,
         int checker = 0) {
  GraphicsControlBlock gcb{.DisposalMode = DISPOSE_DO_NOT, .UserInputFlag = false,
                           .DelayTime = delay_cs, .TransparentColor = NO_TRANSPARENT_COLOR};
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  if (EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_ERROR) return false;
  if (EGifPutImageDesc(g, left, top, w, h, false, nullptr) == GIF_ERROR) return false;
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool other = checker && ((x / checker + y / checker) % 2 == 1);
      line[size_t(x)] = static_cast<GifPixelType>(other ? 1 - colour : colour);
    }
    if (EGifPutLine(g, line.data(), w) == GIF_ERROR) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const Kind* kind = nullptr;
  for (const Kind& k : kKinds)
    if (argc == 3 && std::strcmp(argv[1], k.name) == 0) kind = &k;
  if (!kind) {
    std::fprintf(stderr, "usage: zorb-flash-fixture bw4|bw2|red4|square|block|checker OUT.gif\n");
    return 2;
  }
  int err = 0;
  GifFileType* g = EGifOpenFileName(argv[2], false, &err);
  if (!g) {
    std::fprintf(stderr, "zorb-flash-fixture: %s: %s\n", argv[2], GifErrorString(err));
    return 1;
  }
  GifColorType colours[4] = {kind->a, kind->b, kBlack, kBlack};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(g, true);
  bool ok = map && EGifPutScreenDesc(g, kW, kH, 2, 0, map) != GIF_ERROR;
  const int left = kind->sq_w ? (kW - kind->sq_w) / 2 : 0;
  const int top = kind->sq_h ? (kH - kind->sq_h) / 2 : 0;
  const int w = kind->sq_w ? kind->sq_w : kW, h = kind->sq_h ? kind->sq_h : kH;
  // The first frame, all of the view in the first state; then the
  // changing part, each state for half of a flash's period.
  const int half_cs = 100 / (2 * kind->hz);
  ok = ok && put(g, 0, 0, kW, kH, 0, half_cs, kind->checker);
  for (int i = 1; ok && i < kSeconds * 2 * kind->hz; ++i)
    ok = put(g, left, top, w, h, i % 2, half_cs, kind->checker);
  GifFreeMapObject(map);
  if (EGifCloseFile(g, &err) == GIF_ERROR) ok = false;
  if (!ok) {
    std::fprintf(stderr, "zorb-flash-fixture: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
