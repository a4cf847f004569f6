// Painting benchmarks. The program's painting of picture 1 ("Bmp01",
// 316 x 269, 8 bits) into a 1024 x 768 screen on the headless host, against
// libraries doing the same work into the same screen bytes:
//
//   paintexpbmp at 199 percent (628 x 535)  vs  pixman nearest-neighbour scale
//                                               of the picture pre-converted
//                                               to a8r8g8b8
//   paintbmp at 100 percent                 vs  SDL_BlitSurface from an 8-bit
//                                               paletted surface to ARGB8888
//
// with a memset of the same destination bytes as the floor of each. The
// GDI calls alone (StretchDIBits, SetDIBitsToDevice, without the resource
// lookups of the program's functions) are measured too. At the end the
// ratios are printed, all taken from this one run; run-paint-bench.sh runs
// this with repetitions interleaved at random and reports medians.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "headless_host.h"
#include "ssmulti.h"
#include "win16.h"
#include "zorb/gdi.h"
#include "zorb/module.h"
#include "zorb/platform.h"

// Heap use of the code under test: every allocation is counted.
namespace {
// Running totals since program start that are not reset: a benchmark notes both before its timed
// loop and count_heap takes the difference. They are plain integers, so the figures are exact only
// while one thread allocates.
size_t g_allocs = 0;
size_t g_alloc_bytes = 0;
}  // namespace

// Replaces the global operator new, and with it the default array form, which calls this one.
// Memory that C libraries take directly from malloc does not pass through here and is not counted.
// A request for 0 bytes asks malloc for 1, because malloc(0) may return NULL, which would be taken
// for exhaustion and throw.
__attribute__((noinline)) void* operator new(std::size_t n) {
  ++g_allocs;
  g_alloc_bytes += n;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both forms of delete must be replaced along with new: the memory came from malloc, so free has
// to release it.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr const char* kPicture = "Bmp01";
// Percent. World::dest_w and World::dest_h turn it into the size of the scaled picture.
constexpr int kRatio = 199;

// The platform on the headless host, the program's module and picture 1
// with its palette, and the same picture made ready for pixman and SDL.
struct World {
  // Owns the host, while the platform is given only a raw pointer to it. The host must therefore
  // outlive the platform, which is why main stops the platform before statics are destroyed.
  std::unique_ptr<zorb::HeadlessHost> host;
  HINSTANCE inst = 0;
  HDC hdc = 0;
  HPALETTE pal = 0;
  // Filled in by GetPalette. It is also the number of 4-byte colour table entries to step over to
  // reach the pixels.
  short colours = 0;
  int w = 0, h = 0;
  std::vector<uint8_t> dib;      // the packed DIB, copied out of the resource
  std::vector<uint32_t> argb;    // a8r8g8b8, top row first
  std::vector<uint8_t> indexed;  // 8-bit, top row first, rows of w bytes
  std::vector<SDL_Color> sdl_colours;

  // The order matters: the host exists before the platform starts on it, and the module is loaded
  // before its palette and picture can be looked up. The picture is then decoded once into the
  // forms the other libraries need, so none of that conversion falls into a timed loop.
  World() {
    zorb::HeadlessConfig hc;
    hc.width = kScreenW;
    hc.height = kScreenH;
    host = std::make_unique<zorb::HeadlessHost>(hc);
    zorb::PlatformConfig pc;
    pc.host = host.get();
    zorb::platform_start(pc);
    inst = zorb::load_module(zorb::program_module_image());
    hdc = zorb::gdi_create_dc(0, 0, 0, zorb::Region(zorb::screen().bounds()));
    pal = GetPalette(inst, kPicture, &colours);

    HRSRC info = FindResource(inst, kPicture, RT_BITMAP);
    HGLOBAL res = LoadResource(inst, info);
    const auto* p = static_cast<const uint8_t*>(LockResource(res));
    if (!p) {
      std::fprintf(stderr, "bench: picture %s not found\n", kPicture);
      std::exit(1);
    }
    // The copy lets the resource be unlocked and freed at once, while info() and bits() stay valid
    // for as long as the World.
    dib.assign(p, p + SizeofResource(inst, info));
    GlobalUnlock(res);
    FreeResource(res);

    const auto* bi = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
    w = bi->biWidth;
    h = bi->biHeight;
    const uint8_t* table = dib.data() + bi->biSize;
    const uint8_t* bits = table + 4 * colours;
    // DIB rows are padded to a multiple of 4 bytes: a width of 316 stays 316, while 317 would take
    // 320.
    const int stride = (w + 3) & ~3;
    // All 256 entries are filled, those past the picture's own colours with entry 0, so any pixel
    // byte is a valid index below. The table stores blue, green, red, hence q[2] goes first.
    for (int i = 0; i < 256; ++i) {
      const uint8_t* q = table + 4 * (i < colours ? i : 0);
      sdl_colours.push_back(SDL_Color{q[2], q[1], q[0], 255});
    }
    for (int y = 0; y < h; ++y) {
      // The DIB keeps its bottom row first. For h = 269, y = 0 reads stored row 268, which turns
      // the picture top row first for pixman and SDL.
      const uint8_t* row = bits + size_t(h - 1 - y) * size_t(stride);
      for (int x = 0; x < w; ++x) {
        const SDL_Color& c = sdl_colours[row[x]];
        indexed.push_back(row[x]);
        argb.push_back(0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
      }
    }
  }

  uint32_t* screen() { return zorb::screen().pixels.data(); }
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(dib.data()); }
  // 40 is the size of a BITMAPINFOHEADER, and the colour table follows it. The constructor takes
  // the header size from biSize instead, so the two agree only for a picture with the plain
  // 40-byte header.
  const uint8_t* bits() const { return dib.data() + 40 + 4 * colours; }
  // Multiplies before dividing, so only the final result is cut: 316 * 199 / 100 = 628, and for
  // the height 269 * 199 / 100 = 535.
  int dest_w() const { return w * kRatio / 100; }
  int dest_h() const { return h * kRatio / 100; }
};

// Built on the first call and shared by all benchmarks. main makes that first call, so no
// benchmark pays for the setup.
World& world() {
  static World w;
  return w;
}

// Destination rectangles: centred on the screen.
struct Place {
  int x, y, w, h;
};
// Odd remainders are cut: 628 x 535 lands at x = 198, y = 116, and 316 x 269 at x = 354, y = 249.
Place centred(int w, int h) { return {(kScreenW - w) / 2, (kScreenH - h) / 2, w, h}; }

// Call it after the timed loop, with totals noted just before the loop. Setup allocations then
// stay out, and the difference is averaged over the iterations.
void count_heap(benchmark::State& state, size_t allocs0, size_t bytes0) {
  const double n = double(state.iterations());
  state.counters["allocs/op"] = double(g_allocs - allocs0) / n;
  state.counters["heap_bytes/op"] = double(g_alloc_bytes - bytes0) / n;
}

// Writes the same rectangle as the painting benchmarks, row by row because it is narrower than the
// screen. Rows are kScreenW pixels apart: the 628 x 535 rectangle starts at pixel 116 * 1024 + 198
// = 118982.
void fill_floor(benchmark::State& state, const Place& d) {
  World& wd = world();
  for (auto _ : state) {
    uint32_t* s = wd.screen();
    for (int y = 0; y < d.h; ++y)
      std::memset(s + size_t(d.y + y) * kScreenW + d.x, 0x5A, size_t(d.w) * 4);
    // Makes the compiler treat the screen bytes as used, so the writes cannot be dropped or merged
    // across iterations.
    benchmark::ClobberMemory();
  }
  // Items are destination pixels, so the reported rate is pixels per second: 335980 per iteration
  // at 199 percent, 85004 at 100 percent.
  state.SetItemsProcessed(state.iterations() * int64_t(d.w) * d.h);
}

// --- 199 percent ---------------------------------------------------------------

// Arg 0: the plain row code, even where vector code is available. The
// _uncached cases draw without the cache of converted pictures.
void BM_paintexpbmp_199(benchmark::State& state) {
  World& wd = world();
  zorb::dib_use_vector_rows(state.range(0) != 0);
  const Place d = centred(wd.dest_w(), wd.dest_h());
  const size_t a0 = g_allocs, b0 = g_alloc_bytes;
  for (auto _ : state) {
    paintexpbmp(wd.inst, short(d.x), short(d.y), kRatio, wd.colours, kPicture, wd.pal, wd.hdc);
    benchmark::ClobberMemory();
  }
  // The switch is global to the platform. It is put back on so that the vector:0 case does not
  // slow whichever benchmark runs next.
  zorb::dib_use_vector_rows(true);
  count_heap(state, a0, b0);
  state.SetItemsProcessed(state.iterations() * int64_t(d.w) * d.h);
}

// Runs the same body with the picture cache switched off around it. The cache switch is global as
// well and has to be restored for the benchmarks that follow.
void BM_paintexpbmp_199_uncached(benchmark::State& state) {
  zorb::dib_use_picture_cache(false);
  BM_paintexpbmp_199(state);
  zorb::dib_use_picture_cache(true);
}

void BM_stretchdibits_199(benchmark::State& state) {
  World& wd = world();
  const Place d = centred(wd.dest_w(), wd.dest_h());
  // COLORONCOLOR drops or repeats pixels without blending them, which makes the work comparable to
  // pixman's nearest-neighbour filter. The mode stays set on the shared DC afterwards.
  SetStretchBltMode(wd.hdc, COLORONCOLOR);
  for (auto _ : state) {
    StretchDIBits(wd.hdc, d.x, d.y, d.w, d.h, 0, 0, wd.w, wd.h, wd.bits(), wd.info(),
                  DIB_RGB_COLORS, SRCCOPY);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(d.w) * d.h);
}

void BM_pixman_nearest_199(benchmark::State& state) {
  World& wd = world();
  const Place d = centred(wd.dest_w(), wd.dest_h());
  // Both pixman images wrap memory that the World and the screen own. Nothing is copied, and the
  // unref calls at the end release only the wrappers.
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, wd.w, wd.h, wd.argb.data(),
                                                 wd.w * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kScreenW, kScreenH,
                                                 wd.screen(), kScreenW * 4);
  pixman_transform_t t;
  // A pixman transform maps destination to source, so the factor is source over destination: 316 /
  // 628 in 16.16 fixed point is 32976, about 0.503, for an enlargement.
  pixman_transform_init_scale(&t, pixman_int_to_fixed(wd.w) / d.w,
                              pixman_int_to_fixed(wd.h) / d.h);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, d.x, d.y, d.w, d.h);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * int64_t(d.w) * d.h);
}

void BM_memset_199(benchmark::State& state) {
  fill_floor(state, centred(world().dest_w(), world().dest_h()));
}

// --- 100 percent ---------------------------------------------------------------

void BM_paintbmp_100(benchmark::State& state) {
  World& wd = world();
  zorb::dib_use_vector_rows(state.range(0) != 0);
  // Unscaled, so the destination has the picture's own size.
  const Place d = centred(wd.w, wd.h);
  const size_t a0 = g_allocs, b0 = g_alloc_bytes;
  for (auto _ : state) {
    paintbmp(wd.inst, short(d.x), short(d.y), wd.colours, kPicture, wd.pal, wd.hdc);
    benchmark::ClobberMemory();
  }
  zorb::dib_use_vector_rows(true);
  count_heap(state, a0, b0);
  state.SetItemsProcessed(state.iterations() * int64_t(d.w) * d.h);
}

void BM_paintbmp_100_uncached(benchmark::State& state) {
  zorb::dib_use_picture_cache(false);
  BM_paintbmp_100(state);
  zorb::dib_use_picture_cache(true);
}

void BM_setdibitstodevice_100(benchmark::State& state) {
  World& wd = world();
  const Place d = centred(wd.w, wd.h);
  for (auto _ : state) {
    SetDIBitsToDevice(wd.hdc, d.x, d.y, DWORD(wd.w), DWORD(wd.h), 0, 0, 0, UINT(wd.h), wd.bits(),
                      wd.info(), DIB_RGB_COLORS);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(d.w) * d.h);
}

void BM_sdl_blit_100(benchmark::State& state) {
  World& wd = world();
  const Place d = centred(wd.w, wd.h);
  // The pitch is wd.w because the rows of indexed carry no padding, unlike those of the DIB.
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(wd.indexed.data(), wd.w, wd.h, 8, wd.w,
                                                        SDL_PIXELFORMAT_INDEX8);
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormatFrom(wd.screen(), kScreenW, kScreenH, 32,
                                                        kScreenW * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!src || !dst) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  // An indexed surface starts with a palette of its own. Without the picture's colours the blit
  // would do its lookups in the wrong table.
  SDL_SetPaletteColors(src->format->palette, wd.sdl_colours.data(), 0, 256);
  for (auto _ : state) {
    // SDL_BlitSurface writes the clipped rectangle back into r, so each pass starts from a fresh
    // one.
    SDL_Rect r{d.x, d.y, d.w, d.h};
    SDL_BlitSurface(src, nullptr, dst, &r);
    benchmark::ClobberMemory();
  }
  // Frees the surface records only; the pixels still belong to the World and the screen.
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
  state.SetItemsProcessed(state.iterations() * int64_t(d.w) * d.h);
}

void BM_memset_100(benchmark::State& state) { fill_floor(state, centred(world().w, world().h)); }

// The argument name becomes part of the benchmark's name, as in "BM_paintexpbmp_199/vector:1".
// Finalize looks results up by these exact strings, so a renamed benchmark or argument must be
// changed there too.
BENCHMARK(BM_paintexpbmp_199)->ArgName("vector")->Arg(1)->Arg(0);
BENCHMARK(BM_paintexpbmp_199_uncached)->ArgName("vector")->Arg(1);
BENCHMARK(BM_stretchdibits_199);
BENCHMARK(BM_pixman_nearest_199);
BENCHMARK(BM_memset_199);
BENCHMARK(BM_paintbmp_100)->ArgName("vector")->Arg(1)->Arg(0);
BENCHMARK(BM_paintbmp_100_uncached)->ArgName("vector")->Arg(1);
BENCHMARK(BM_setdibitstodevice_100);
BENCHMARK(BM_sdl_blit_100);
BENCHMARK(BM_memset_100);

// The console report, then the ratios of this run: from the medians when the
// run has repetitions, else from the single measurements.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(bool colour)
      : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}

  // Gathers one time per benchmark while passing every run on to the console. Repetitions share a
  // key: single runs overwrite one another until a median arrives, which replaces them and,
  // through from_median_, cannot be overwritten by a later single run.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // A failed run leaves no time behind, so the ratios that need it are left out.
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
      if (median) {
        times_[name] = r.GetAdjustedRealTime();
        from_median_[name] = true;
      } else if (r.run_type == Run::RT_Iteration && !from_median_[name]) {
        times_[name] = r.GetAdjustedRealTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nRatios (this run, real time):\n");
    ratio("paintexpbmp 199% / pixman nearest", "BM_paintexpbmp_199/vector:1",
          "BM_pixman_nearest_199", " (goal <= 0.45)");
    ratio("  same, plain row code", "BM_paintexpbmp_199/vector:0", "BM_pixman_nearest_199", "");
    ratio("  same, without the picture cache", "BM_paintexpbmp_199_uncached/vector:1",
          "BM_pixman_nearest_199", "");
    ratio("StretchDIBits 199% / pixman nearest", "BM_stretchdibits_199",
          "BM_pixman_nearest_199", "");
    ratio("paintexpbmp 199% / memset floor", "BM_paintexpbmp_199/vector:1", "BM_memset_199", "");
    ratio("pixman nearest / memset floor", "BM_pixman_nearest_199", "BM_memset_199", "");
    ratio("paintbmp 100% / SDL blit", "BM_paintbmp_100/vector:1", "BM_sdl_blit_100",
          " (goal <= 0.7)");
    ratio("  same, plain row code", "BM_paintbmp_100/vector:0", "BM_sdl_blit_100", "");
    ratio("  same, without the picture cache", "BM_paintbmp_100_uncached/vector:1",
          "BM_sdl_blit_100", "");
    ratio("SetDIBitsToDevice 100% / SDL blit", "BM_setdibitstodevice_100", "BM_sdl_blit_100",
          "");
    ratio("paintbmp 100% / memset floor", "BM_paintbmp_100/vector:1", "BM_memset_100", "");
    ratio("SDL blit / memset floor", "BM_sdl_blit_100", "BM_memset_100", "");
  }

 private:
  // Prints a's time over b's, so below 1 means a is faster: 0.9 against 2.0 prints 0.450. A line
  // is skipped when either benchmark has no result, for instance when a filter excluded it, or
  // when the divisor is not positive.
  void ratio(const char* label, const char* a, const char* b, const char* goal) {
    auto ia = times_.find(a), ib = times_.find(b);
    if (ia == times_.end() || ib == times_.end() || ib->second <= 0) return;
    std::printf("  %-38s %6.3f%s\n", label, ia->second / ib->second, goal);
  }

  std::map<std::string, double> times_;
  std::map<std::string, bool> from_median_;
};

}  // namespace

int main(int argc, char** argv) {
  // --no-colour: plain text even on a terminal.
  bool no_colour = false;
  // The option is taken out before the library sees the arguments, as ReportUnrecognizedArguments
  // would otherwise reject it and end the program. With "bench --no-colour X", X moves to argv[1]
  // and argc drops from 3 to 2. Only the first occurrence is removed.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--no-colour") == 0) {
      no_colour = true;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  world();  // set up before anything is timed
  RatioReporter reporter(isatty(fileno(stdout)) != 0 && !no_colour);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Must come before main returns: the World, and the host the platform points to, are destroyed
  // after that.
  zorb::platform_stop();
  return 0;
}
