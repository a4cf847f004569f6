// The window manager's internal state, shared by the USER sources of the core.
#pragma once

#include <any>
#include <deque>
#include <string>
#include <vector>

#include "win16.h"
#include "zorb/gfx.h"
#include "user_internal.h"
#include "zorb/core.h"
#include "zorb/handles.h"

namespace zorb {

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = 0;
  HCURSOR cursor = 0;
  HBRUSH background = 0;
  bool system = false;
};

struct Window : Object {
  static constexpr ObjKind kKind = ObjKind::Window;
  Window() : Object(kKind) {}
  WindowClass* cls = nullptr;
  std::string title;
  DWORD style = 0;
  Rect rect;    // window rectangle, screen coordinates
  Rect client;  // client rectangle, screen coordinates
  HWND parent = 0;
  HWND owner = 0;
  std::vector<HWND> children;  // topmost first
  HINSTANCE instance = 0;
  WORD id = 0;
  bool visible = false;
  bool enabled = true;
  bool destroying = false;
  Region update;  // screen coordinates
  bool erase_pending = false;
  bool nc_pending = false;
  std::any extra;  // per-window data of the system classes
};

Window* window_of(HWND h);


// Window manager operations used by the queue.
HWND window_from_point(int x, int y);
bool window_input_enabled(HWND h);  // it and all its ancestors enabled
HWND find_paint_window();
HWND top_level_of(HWND h);
std::vector<HWND> top_level_windows();  // topmost first
HWND active_window();
// Makes a shown top-level window the active one, on top, with the focus
// (what a click on it does).
void bring_forward(HWND h);
// Notes the window under the cursor; a window just shown there (`shown`)
// gets a mouse move.
void check_hover(HWND shown);
void kill_window_timers(HWND h);
// After the screen changed size: windows that covered it cover it again and
// everything is repainted.
void follow_screen_size(const Rect& old_screen);
void forget_window_input(HWND h);
Region visible_region(Window* w, bool client_only);

// Queue internals.
void post_input(const MSG& m);
void queue_reset();

// Per-class data access for system controls.
template <class T>
T* window_extra(HWND h) {
  Window* w = window_of(h);
  return w ? std::any_cast<T>(&w->extra) : nullptr;
}

}  // namespace zorb
