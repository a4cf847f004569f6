// zorb-flash-check RECORDING.gif: counts the recording's flashes (see
// flash_count.h) with each frame shown for its own delay, and says whether
// it stays within three flashes a second.
//   exit 0: within (a line "flagged: ..." when two or three a second last
//           five seconds), 1: more than three in some second, 2: not read.
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "flash_count.h"

namespace {

using zorb::flash::Rgb;

// Plays a GIF frame by frame onto one canvas of the file's screen size and passes each composed
// view, with the rectangle that may have changed and its start time, to a FlashCounter. The
// counter's result and the sizes travel back in a Totals, which main prints and turns into the
// exit status. Every step depends on the one before, since a frame may cover only part of the
// canvas and leave the rest as it was. A read error is thrown as a Failure, so a recording that
// breaks off midway gives no counts at all.
struct Failure {
  std::string what;
};

// giflib's words for an error, which it may not have.
std::string gif_error(int code) {
  const char* s = code ? GifErrorString(code) : nullptr;
  return s ? s : code ? "error " + std::to_string(code) : "not a whole GIF";
}

// Owns the open GIF, so a Failure thrown from anywhere in the decoding still closes it. check()
// reads gif->Error, so gif must be set before it is called.
struct Reader {
  GifFileType* gif = nullptr;
  ~Reader() {
    int err = 0;
    if (gif) DGifCloseFile(gif, &err);
  }
  void check(int rc, const char* what) const {
    if (rc == GIF_ERROR) throw Failure{std::string(what) + ": " + gif_error(gif->Error)};
  }
};

struct Totals {
  zorb::flash::Result result;
  int width = 0, height = 0, field_w = 0, field_h = 0;
};

Totals count(const char* path) {
  Reader rd;
  int err = 0;
  rd.gif = DGifOpenFileName(path, &err);
  if (!rd.gif) throw Failure{"cannot open: " + gif_error(err)};
  GifFileType* g = rd.gif;
  const int w = g->SWidth, h = g->SHeight;
  // Bounds the canvas allocated below to 16384 x 16384, or 268,435,456 pixels.
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) throw Failure{"not a view's size"};

  std::vector<Rgb> view(size_t(w) * size_t(h));
  if (g->SColorMap && g->SBackGroundColor < g->SColorMap->ColorCount) {
    const GifColorType c = g->SColorMap->Colors[g->SBackGroundColor];
    std::fill(view.begin(), view.end(), Rgb{c.Red, c.Green, c.Blue});
  }
  zorb::flash::FlashCounter counter(w, h);
  GraphicsControlBlock gcb{.DisposalMode = DISPOSAL_UNSPECIFIED, .UserInputFlag = false,
                           .DelayTime = 0, .TransparentColor = NO_TRANSPARENT_COLOR};
  // GIF delays are hundredths of a second and the counter is given milliseconds: delays of 10 and
  // 5 start frames at 0 and 100 and end the recording at 150.
  uint64_t t_cs = 0;
  std::vector<GifPixelType> line;
  std::vector<Rgb> saved;  // for a frame to be disposed of by restoring what was before
  int pending_dispose = DISPOSAL_UNSPECIFIED;
  int px0 = 0, py0 = 0, px1 = 0, py1 = 0;  // the last frame's rectangle

  for (;;) {
    GifRecordType type;
    rd.check(DGifGetRecordType(g, &type), "bad record");
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      rd.check(DGifGetExtension(g, &code, &ext), "bad extension");
      // ext[0] is the block's length and its data starts at ext + 1. The loop after this reads the
      // remaining sub-blocks, or the next record would be looked for in the middle of the
      // extension.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] == 4)
        rd.check(DGifExtensionToGCB(4, ext + 1, &gcb), "bad graphics control");
      while (ext) rd.check(DGifGetExtensionNext(g, &ext), "bad extension");
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    rd.check(DGifGetImageDesc(g), "bad image");
    const GifImageDesc& d = g->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
    if (!map) throw Failure{"a frame without colours"};
    if (d.Width <= 0 || d.Height <= 0 || d.Width > 16384 || d.Height > 16384)
      throw Failure{"a frame of no size"};

    // What the frame before asked to be done with its rectangle.
    int dx0 = px0, dy0 = py0, dx1 = px1, dy1 = py1;
    // Disposal waits until the next image arrives, so the counter has seen the frame before it is
    // undone. The px/py rectangle was already clipped to the canvas.
    if (pending_dispose == DISPOSE_BACKGROUND) {
      for (int y = py0; y < py1; ++y)
        for (int x = px0; x < px1; ++x) view[size_t(y) * size_t(w) + size_t(x)] = Rgb{};
    } else if (pending_dispose == DISPOSE_PREVIOUS && !saved.empty()) {
      view = saved;
    } else {
      // Nothing was undone: an empty rectangle keeps the old frame out of the changed part.
      dx0 = dx1 = dy0 = dy1 = 0;
    }
    const int x0 = std::max(0, d.Left), y0 = std::max(0, d.Top);
    const int x1 = std::min(w, d.Left + d.Width), y1 = std::min(h, d.Top + d.Height);
    // Copied after the last frame's disposal and before this one is drawn, so restoring it removes
    // just this frame.
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = view;

    line.resize(size_t(d.Width));
    // The line is decoded even when its row lies off the canvas, because the decoder hands out
    // lines in sequence. Transparent pixels and indexes beyond the colour map leave the canvas as
    // it was.
    auto put_row = [&](int row) {
      rd.check(DGifGetLine(g, line.data(), d.Width), "truncated frame");
      const int y = d.Top + row;
      if (y < 0 || y >= h) return;
      for (int i = 0; i < d.Width; ++i) {
        const int x = d.Left + i;
        if (x < 0 || x >= w || line[size_t(i)] == gcb.TransparentColor) continue;
        const int k = line[size_t(i)];
        if (k >= map->ColorCount) continue;
        const GifColorType c = map->Colors[k];
        view[size_t(y) * size_t(w) + size_t(x)] = Rgb{c.Red, c.Green, c.Blue};
      }
    };
    if (d.Interlace) {
      // Interlaced rows arrive in four passes; with a height of 10 they are 0, 8, then 4, then 2,
      // 6, then 1, 3, 5, 7, 9.
      static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int row = start[pass]; row < d.Height; row += step[pass]) put_row(row);
    } else {
      for (int row = 0; row < d.Height; ++row) put_row(row);
    }
    // The changed part: this frame's rectangle and what was disposed of.
    int cx0 = x0, cy0 = y0, cx1 = x1, cy1 = y1;
    if (dx1 > dx0 && dy1 > dy0) {
      cx0 = std::min(cx0, dx0);
      cy0 = std::min(cy0, dy0);
      cx1 = std::max(cx1, dx1);
      cy1 = std::max(cy1, dy1);
    }
    if (pending_dispose == DISPOSE_PREVIOUS) cx0 = cy0 = 0, cx1 = w, cy1 = h;
    counter.frame(view, cx0, cy0, cx1, cy1, t_cs * 10);
    // Added after the frame is counted, so t_cs is each frame's start and, after the loop, the end
    // of the last one.
    t_cs += uint64_t(std::max(0, gcb.DelayTime));
    pending_dispose = gcb.DisposalMode;
    px0 = x0, py0 = y0, px1 = x1, py1 = y1;
    // A graphics control applies to one image only; without the reset its delay and transparency
    // would carry over to a frame that has none.
    gcb = GraphicsControlBlock{.DisposalMode = DISPOSAL_UNSPECIFIED, .UserInputFlag = false,
                               .DelayTime = 0, .TransparentColor = NO_TRANSPARENT_COLOR};
  }
  Totals t;
  t.result = counter.finish(t_cs * 10);
  t.width = w;
  t.height = h;
  t.field_w = counter.field_width();
  t.field_h = counter.field_height();
  return t;
}

void print_kind(const char* name, const zorb::flash::KindResult& k) {
  std::printf("%s flashes: at most %d in one second", name, k.max_flashes);
  if (k.max_flashes > 0) std::printf(" (from %.2f s)", k.max_at);
  std::printf(", %d transitions over a quarter of a field\n", k.transitions);
  if (k.extended)
    std::printf("flagged: %s flashes two or three a second for five seconds from %.2f s\n", name,
                k.extended_at);
}

}  // namespace

int main(int argc, char** argv) {
  // An argument starting with a dash gets the usage text, so a file named that way needs a path
  // such as ./ before it.
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: zorb-flash-check RECORDING.gif\n");
    return 2;
  }
  Totals t;
  try {
    t = count(argv[1]);
  } catch (const Failure& f) {
    std::fprintf(stderr, "zorb-flash-check: %s: %s\n", argv[1], f.what.c_str());
    return 2;
  }
  std::printf("%s: %dx%d, %d frames, %.2f s, a field is %dx%d\n", argv[1], t.width, t.height,
              t.result.frames, t.result.seconds, t.field_w, t.field_h);
  print_kind("general", t.result.general);
  print_kind("red", t.result.red);
  std::printf("%s\n", t.result.fails() ? "FAIL: more than three flashes in one second" : "pass");
  return t.result.fails() ? 1 : 0;
}
