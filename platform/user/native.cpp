// Top-level windows as native windows of the host. On a host that offers
// NativeWindows (zorb/host.h) every top-level window draws on a surface of
// its own, of its own size, which the host shows as a window of the
// desktop's; top-level windows then neither clip nor uncover one another.
// What USER does to a top-level window (showing, hiding, moving, sizing,
// activating, destroying it) is told to the host; what the desktop does to
// one comes back as the host's window events and is carried out by the
// same workers, without telling the host again.
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "user_core.h"
#include "zorb/gdi.h"
#include "zorb/run_state.h"

namespace zorb {

namespace {

struct NativeState {
  std::map<HWND, std::shared_ptr<WindowSurface>> surfaces;  // of top-level windows
  std::set<HWND> in_place;  // those whose surface is the host's own pixels
  int following = 0;  // > 0 while USER carries out what the host reported
};

NativeState& native_state() {
  static NativeState s;
  return s;
}

NativeWindows* native_host() { return platform_running() ? host().native_windows() : nullptr; }

// The host, when it is to be told: not while USER follows what it reported.
NativeWindows* tell() { return native_state().following ? nullptr : native_host(); }

struct Following {
  Following() { ++native_state().following; }
  ~Following() { --native_state().following; }
  Following(const Following&) = delete;
  Following& operator=(const Following&) = delete;
};

Window* native_top(HWND h) {
  Window* w = window_of(h);
  return w && !is_child(w) && native_host() ? w : nullptr;
}

// The surface of a top-level window, of the window's size: the host's own
// pixels of the window where it offers them (drawn in place, so the window
// is held once), else pixels of ours. A new size, or the host's pixels
// where there were ours, starts a new surface holding what the old one
// showed, all of it changed.
std::shared_ptr<WindowSurface> surface_of(Window* w) {
  NativeState& st = native_state();
  std::shared_ptr<WindowSurface>& s = st.surfaces[w->handle];
  const int width = w->rect.width(), height = w->rect.height();
  const bool same_size = s && s->pixels.width == width && s->pixels.height == height;
  if (same_size && st.in_place.count(w->handle)) return s;
  if (s && st.in_place.count(w->handle)) {
    // The host's pixels are about to go: what a DC still draws into, and
    // what the new surface starts from, become ours.
    s->pixels = Surface(s->pixels);
    st.in_place.erase(w->handle);
  }
  NativeWindows* host = native_host();
  Surface* theirs = host && width > 0 && height > 0
                        ? host->window_pixels(unsigned(w->handle), width, height)
                        : nullptr;
  if (same_size && !theirs) return s;
  auto made = std::make_shared<WindowSurface>();
  if (theirs) {
    made->pixels = theirs->view();
    made->pixels.fill(made->pixels.bounds(), pixel_of(GetSysColor(COLOR_WINDOW)));
    st.in_place.insert(w->handle);
  } else {
    made->pixels = Surface(width, height, pixel_of(GetSysColor(COLOR_WINDOW)));
  }
  if (s) {
    const int cw = std::min(width, s->pixels.width), ch = std::min(height, s->pixels.height);
    for (int y = 0; y < ch; ++y)
      std::copy_n(s->pixels.row(y), cw, made->pixels.row(y));
  }
  made->dirty = Region(made->pixels.bounds());
  s = std::move(made);
  return s;
}

// Where on our frame a press is the desktop's: the caption without the
// system-menu box moves the window, a sizing frame sizes it.
NativeWindows::Frame frame_of(const Window* w) {
  NativeWindows::Frame f;
  const Rect client = client_rect_for(w->style, w->rect).offset(-w->rect.left, -w->rect.top);
  const int border = client.left;  // the frame's width on every side
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    const Rect box = sysmenu_box(w->style, w->rect);
    f.caption_left = box.empty() ? border : box.right + 1;
    f.caption_right = border;
    f.caption_top = border;
    f.caption_bottom = client.top;
  }
  if (w->style & WS_THICKFRAME) {
    f.border = kFrame;
    f.corner = kCaption + kFrame;
    // As small as the window lets itself be sized (WM_GETMINMAXINFO).
    const MINMAXINFO mmi = min_max_info(w->handle);
    f.min_width = std::max<int>(mmi.ptMinTrackSize.x, 1);
    f.min_height = std::max<int>(mmi.ptMinTrackSize.y, 1);
  }
  // An owned window without a caption (a menu) pops up over its owner.
  f.popup = w->owner != 0 && (w->style & WS_CAPTION) != WS_CAPTION;
  return f;
}

// A window that takes no input (the owner of a message box) hands what the
// desktop meant for it to the enabled window it owns, which is brought
// forward (and the host told so, even when it is the active one already).
void forward_to_popup(HWND owner) {
  HWND popup = 0;
  for (HWND h : top_level_windows())
    if (Window* t = window_of(h); t && t->owner == owner && t->visible && t->enabled) {
      popup = h;
      break;
    }
  if (!popup) return;
  if (active_window() != popup) {
    bring_forward(popup);
  } else if (NativeWindows* n = tell()) {
    n->window_activated(unsigned(popup));
  }
}

}  // namespace

bool native_mode() { return native_host() != nullptr; }

HDC make_window_dc(HWND hwnd, int org_x, int org_y, const Region& clip, bool paint) {
  Window* t = native_mode() ? window_of(top_level_of(hwnd)) : nullptr;
  if (!t) return gdi_create_dc(hwnd, org_x, org_y, clip, paint);
  Region c = clip;
  c.offset(-t->rect.left, -t->rect.top);
  return gdi_create_window_surface_dc(hwnd, surface_of(t), org_x - t->rect.left,
                                      org_y - t->rect.top, c, paint);
}

void native_shown(HWND h) {
  Window* w = native_top(h);
  if (!w) return;
  surface_of(w);
  const NativeWindows::Frame f = frame_of(w);
  if ((w = window_of(h)) == nullptr) return;
  native_host()->window_shown(unsigned(h), w->rect, w->title, unsigned(w->owner), f);
  // Now that the host has the window, it may offer its pixels.
  if ((w = window_of(h)) != nullptr) surface_of(w);
}

void native_hidden(HWND h) {
  if (native_top(h)) native_host()->window_hidden(unsigned(h));
}

void native_moved(HWND h) {
  Window* w = native_top(h);
  if (!w) return;
  surface_of(w);
  if (NativeWindows* n = tell()) n->window_moved(unsigned(h), w->rect);
}

void native_activated(HWND h) {
  if (!native_top(h)) return;
  if (NativeWindows* n = tell()) n->window_activated(unsigned(h));
}

void native_retitled(HWND h) {
  // Only a window the host has been shown has a native window to retitle.
  if (Window* w = native_top(h); w && native_state().surfaces.count(h))
    native_host()->window_retitled(unsigned(h), w->title);
}

void native_destroyed(HWND h) {
  NativeState& st = native_state();
  auto it = st.surfaces.find(h);
  if (it == st.surfaces.end()) return;
  // A DC that outlives the window draws on pixels of ours, of the same
  // size, not on the host's.
  if (st.in_place.erase(h) && it->second.use_count() > 1) it->second->pixels = Surface(it->second->pixels);
  st.surfaces.erase(it);
  if (native_host()) native_host()->window_destroyed(unsigned(h));
}

void native_present() {
  NativeWindows* n = native_host();
  if (!n) return;
  for (auto& [h, s] : native_state().surfaces) {
    Window* w = window_of(h);
    if (!w || !w->visible || s->dirty.empty()) continue;
    s->dirty.intersect(s->pixels.bounds());
    n->present_window(unsigned(h), s->pixels, s->dirty);
    s->dirty.clear();
  }
}

void deliver_native(const InputEvent& ev) {
  const HWND h = HWND(ev.window);
  Window* w = native_top(h);
  if (ev.kind == InputEvent::Kind::WindowFocus && ev.window == 0) {
    // The desktop's focus went to another program.
    Following f;
    deactivate();
    return;
  }
  if (!w) return;
  switch (ev.kind) {
    case InputEvent::Kind::WindowMoved: {
      const Rect r = Rect::xywh(ev.x, ev.y, ev.width, ev.height);
      if (r == w->rect) return;
      Following f;
      set_window_rect(h, r, true);
      return;
    }
    case InputEvent::Kind::WindowFocus: {
      if (!w->visible) return;
      if (!w->enabled) {
        forward_to_popup(h);
        return;
      }
      Following f;
      activate(h);
      if (window_of(h) && top_level_of(GetFocus()) != h) SetFocus(h);
      return;
    }
    case InputEvent::Kind::WindowClose:
      if (!w->enabled) {
        forward_to_popup(h);
        return;
      }
      PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
      return;
    default: return;
  }
}

void native_reset() { native_state() = NativeState{}; }

}  // namespace zorb
