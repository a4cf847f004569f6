// The run's state: the host, the screen and what changed on it.
#include "zorb/core.h"
#include "zorb/read_only.h"
#include "zorb/screen_device.h"

#include <algorithm>

namespace zorb {

namespace {

struct RunState {
  bool running = false;
  PlatformConfig config;
  Surface own_screen;       // the screen, unless the host keeps its pixels
  Surface* screen = &own_screen;
  // The host's side draws the screen (HostScreen): own_screen has the
  // screen's size and no pixels.
  ServerScreen* server = nullptr;
  OwnPixels own_device;
  HostScreen host_device;
  NothingKept nothing_kept;
  ScreenDevice* device = &own_device;
  OwnPixels other;  // the device of a surface that is not the screen
  Pixel desktop = 0;
  Region dirty;
  ScreenSolid solid;
  int cursor_count = 0;
};

RunState& state() {
  static RunState s;
  return s;
}

// The screen's pixels as the platform's own: `screen` drawn in place.
void own_pixels(RunState& s, Surface* screen) {
  s.screen = screen;
  s.server = nullptr;
  s.own_device.target(screen, true, s.config.host ? s.config.host->server_pictures() : nullptr);
  s.device = &s.own_device;
}

// A screen of the given size filled with the desktop colour, and its
// device: drawn on the host's side when it offers that (nothing kept
// beneath native windows), else the host's own pixels when it offers them
// at that size, else a buffer of ours.
void take_screen(RunState& s, int width, int height) {
  Host* host = s.config.host;
  ServerScreen* server = host ? host->server_screen() : nullptr;
  if (server || (host && host->native_windows())) {
    s.own_screen = Surface();
    s.own_screen.width = width;
    s.own_screen.height = height;
    s.screen = &s.own_screen;
    s.server = server;
    if (server) {
      s.host_device.target(server);
      s.device = &s.host_device;
    } else {
      s.device = &s.nothing_kept;
    }
    s.device->fill(s.screen->bounds(), s.desktop);
    s.dirty.clear();
    s.solid = ScreenSolid{s.desktop, Rect{}};
    return;
  }
  Surface* fb = host ? host->framebuffer() : nullptr;
  if (fb && fb->width == width && fb->height == height) {
    s.own_screen = Surface();
    own_pixels(s, fb);
    s.screen->fill(s.screen->bounds(), s.desktop);
  } else {
    s.own_screen = Surface(width, height, s.desktop);
    own_pixels(s, &s.own_screen);
  }
  s.dirty = Region(s.screen->bounds());
  s.solid = ScreenSolid{s.desktop, Rect{}};
}

Rect hull(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

}  // namespace

namespace core {

void start(const PlatformConfig& config, Pixel desktop) {
  RunState& s = state();
  s.config = config;
  s.running = true;
  s.cursor_count = 0;
  s.desktop = desktop;
  take_screen(s, config.host->screen_width(), config.host->screen_height());
}

void stop() {
  RunState& s = state();
  s.running = false;
  read_only_clear();
  s.config = PlatformConfig{};
  s.own_screen = Surface();
  own_pixels(s, &s.own_screen);
  s.dirty.clear();
}

}  // namespace core

bool platform_running() { return state().running; }

Host& host() { return *state().config.host; }

const PlatformConfig& platform_config() { return state().config; }

Surface& screen() { return *state().screen; }

// Drawing reports what it changed piece by piece; past this many pieces
// the region is kept as the rectangle around them, which costs less to
// keep than it saves.
constexpr size_t kMaxDirtyRects = 32;

void mark_dirty(const Region& r) {
  Region c = r;
  c.intersect(state().screen->bounds());
  Region& d = state().dirty;
  d.add(c);
  state().solid.changed = hull(state().solid.changed, c.bounds());
  if (d.rects().size() > kMaxDirtyRects) d = Region(d.bounds());
}

void mark_dirty(const Rect& r) { mark_dirty(Region(r)); }

void mark_shown(const Rect& r) {
  Region& d = state().dirty;
  if (!d.empty()) d.subtract(r);
}

void resize_screen(int width, int height) {
  take_screen(state(), width, height);
}

void present_now() {
  RunState& s = state();
  if (s.device != &s.own_device) s.dirty.clear();  // every change went to the host as it was drawn
  if (!s.running || s.dirty.empty()) return;
  Region d = std::move(s.dirty);
  s.dirty.clear();
  s.config.host->present(*s.screen, d);
}

uint64_t now_ms() { return state().running ? state().config.host->now_ms() : 0; }

ServerScreen* screen_on_server() { return state().server; }

ScreenDevice& screen_device() { return *state().device; }

ScreenDevice& device_for(Surface& s) {
  RunState& st = state();
  if (st.running && &s == st.screen) return *st.device;
  st.other.target(&s, false, nullptr);
  return st.other;
}

bool is_screen(const Surface& s) { return &s == state().screen; }

// The one place the screen becomes the platform's own.
void screen_pixels_needed() {
  RunState& s = state();
  if (s.device == &s.own_device) return;
  ServerScreen* server = s.server;
  s.own_screen = Surface(s.own_screen.width, s.own_screen.height, s.desktop);
  own_pixels(s, &s.own_screen);
  // What the host cannot give back is lost: the desktop colour stands in,
  // and the host is shown it, so that both sides hold the same again.
  if (!server || !server->read(s.own_screen)) s.dirty = Region(s.own_screen.bounds());
}

void note_drawn_on_server(const Rect& r) {
  RunState& s = state();
  s.solid.changed = hull(s.solid.changed, r.intersect(s.screen->bounds()));
}

const ScreenSolid& screen_solid() { return state().solid; }

void screen_filled(Pixel p) { state().solid = ScreenSolid{p, Rect{}}; }

int& cursor_counter() { return state().cursor_count; }
int cursor_count() { return state().cursor_count; }

}  // namespace zorb
