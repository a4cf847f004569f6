// The platform's life: start, stop, the screen, and what it counts.
#include "zorb/platform.h"

#include <stdexcept>

#include "zorb/files.h"
#include "zorb/gdi_objects.h"
#include "zorb/kernel_objects.h"
#include "zorb/objects.h"
#include "../user/user_core.h"

namespace zorb {


namespace {

// Keeps the run in one static state: the configuration, the screen surface and the region changed
// since the last present. Starting fills the screen and marks it all dirty; mark_dirty adds to
// that region, and present_now hands it to the host and empties it. Stopping takes files, windows
// and handles down before the configuration goes, so host() still works meanwhile.
struct PlatformState {
  bool running = false;
  PlatformConfig config;
  Surface screen;
  Region dirty;
  int cursor_count = 0;
};

PlatformState& state() {
  static PlatformState s;
  return s;
}

}  // namespace

void platform_start(const PlatformConfig& config) {
  if (!config.host) throw std::invalid_argument("platform_start: no host");
  PlatformState& s = state();
  if (s.running) platform_stop();
  handles().clear();
  s.config = config;
  s.running = true;
  s.cursor_count = 0;
  s.screen = Surface(config.host->screen_width(), config.host->screen_height(),
                     pixel_of(GetSysColor(COLOR_BACKGROUND)));
  s.dirty = Region(s.screen.bounds());
  gdi_make_stock_objects();
  user_start();
  register_system_classes();
}

void platform_stop() {
  PlatformState& s = state();
  if (!s.running) return;
  close_all_files();
  set_global_alloc_hook(nullptr);
  user_stop();
  handles().clear();
  s.running = false;
  s.config = PlatformConfig{};
  s.screen = Surface();
  s.dirty.clear();
}

bool platform_running() { return state().running; }

// Valid only between start and stop: outside a run the host pointer is null.
Host& host() { return *state().config.host; }

const PlatformConfig& platform_config() { return state().config; }

Surface& screen() { return state().screen; }

void mark_dirty(const Region& r) {
  Region c = r;
  // Clipped to the screen, so the host is never handed pixels outside the surface: a span from -10
  // to 20 is kept as 0 to 20.
  c.intersect(state().screen.bounds());
  state().dirty.add(c);
}

void mark_dirty(const Rect& r) { mark_dirty(Region(r)); }

void resize_screen(int width, int height) {
  PlatformState& s = state();
  s.screen = Surface(width, height, pixel_of(GetSysColor(COLOR_BACKGROUND)));
  // Replaces the old region, which was in the old size's bounds; the host has seen nothing of the
  // new surface.
  s.dirty = Region(s.screen.bounds());
}

void present_now() {
  PlatformState& s = state();
  if (!s.running || s.dirty.empty()) return;
  // Taken out and emptied before the host is called, so that anything marked during present()
  // waits for the next one instead of being lost.
  Region d = std::move(s.dirty);
  s.dirty.clear();
  s.config.host->present(s.screen, d);
}

uint64_t now_ms() { return state().running ? state().config.host->now_ms() : 0; }

int& cursor_counter() { return state().cursor_count; }
int cursor_count() { return state().cursor_count; }

ObjectCounts object_counts() {
  ObjectCounts c;
  HandleTable& h = handles();
  c.windows = h.count(ObjKind::Window);
  c.dcs = h.count(ObjKind::DC);
  int stock = 0;
  for (ObjKind k : {ObjKind::Brush, ObjKind::Pen, ObjKind::Font, ObjKind::Palette}) {
    for (Object* o : h.all(k)) {
      bool is_stock = false;
      if (k == ObjKind::Brush) is_stock = static_cast<Brush*>(o)->stock;
      if (k == ObjKind::Pen) is_stock = static_cast<Pen*>(o)->stock;
      if (k == ObjKind::Font) is_stock = static_cast<Font*>(o)->stock;
      if (k == ObjKind::Palette) is_stock = static_cast<Palette*>(o)->stock;
      // Stock objects are made at every start, so counting them would hide whether the program's
      // own objects were all deleted.
      if (is_stock) ++stock;
      else ++c.gdi_objects;
    }
  }
  (void)stock;
  c.global_blocks = h.count(ObjKind::Global);
  c.resources_locked = h.count(ObjKind::ResourceData);
  c.open_files = open_file_count();
  return c;
}

}  // namespace zorb
