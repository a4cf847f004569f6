// USER's internals, shared by its sources: the window and class records and
// what each part of the window manager offers the others. Each part keeps
// its own state in its own file:
//
//   class.cpp        window classes
//   window_tree.cpp  windows: creation, destruction, parents, owners, the
//                    z-order of the top-level windows, their words and text
//   winpos.cpp       showing, hiding, moving and sizing windows
//   focus.cpp        activation, the keyboard focus and the mouse capture
//   painting.cpp     update regions, WM_PAINT, DCs of windows
//   defwnd.cpp       DefWindowProc
//   nonclient.cpp    the frame: its parts and their painting
//   move_size.cpp    moving and sizing a window with the mouse or the keys
//   menu.cpp         popup menus and the system menu
//   queue.cpp        the message queue and the modal loop
//   timer.cpp        timers
//   input.cpp        turning the host's input into messages
//   user_main.cpp    USER's start and stop
//   system.cpp       cursor, system metrics and colours, rectangles
//   native.cpp       top-level windows as native windows of the host's
//
// The system's controls (button.cpp, static.cpp, scrollbar.cpp), the message
// box (msgbox.cpp) and their registration (controls.cpp) are built on these,
// with ui_internal.h and ui_draw.h between them.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win16.h"
#include "zorb/core.h"
#include "zorb/gfx.h"
#include "zorb/handles.h"
#include "zorb/host.h"
#include "zorb/user.h"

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

// ---------------------------------------------------------------------------
// Classes (class.cpp)

WindowClass* find_window_class(LPCSTR name);
void classes_reset();

// ---------------------------------------------------------------------------
// The window tree (window_tree.cpp)

// The window behind a handle, or null when it is dead. A window procedure
// may destroy any window, its own included, so a Window* is never kept
// across a message sent: after SendMessage, or a worker that sends one,
// USER fetches the window again from its handle and stops if it is gone.
Window* window_of(HWND h);
inline bool is_child(const Window* w) { return (w->style & WS_CHILD) != 0 && w->parent != 0; }
// Whether the window and all its ancestors are visible.
bool really_visible(const Window* w);
HWND top_level_of(HWND h);
// The top-level windows, topmost first (top_level_windows() in zorb/user.h
// copies it).
std::vector<HWND>& z_order();
bool window_input_enabled(HWND h);  // it and all its ancestors enabled
HWND window_from_point(int x, int y);
void window_tree_reset();

// CreateWindow and DestroyWindow without their trace records. USER calls
// these workers, never the traced API functions: the trace shows the
// program's own calls only.
HWND create_window(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                   int height, HWND parent, HMENU menu, HINSTANCE instance);
BOOL destroy_window(HWND h);

// Per-class data access for system controls.
template <class T>
T* window_extra(HWND h) {
  Window* w = window_of(h);
  return w ? std::any_cast<T>(&w->extra) : nullptr;
}

// ---------------------------------------------------------------------------
// Showing, moving and sizing (winpos.cpp)

// ShowWindow without its trace record.
BOOL show_window(HWND h, int cmd);
// Takes a window off the screen: what it covered is repainted.
void unmap_window(Window* w);
// Gives a window a new rectangle (parent client coordinates for a child,
// screen coordinates otherwise), as MoveWindow does: WM_MOVE when its client
// area's origin moved, then WM_SIZE. Its children keep their places in its
// client area.
void set_window_rect(HWND h, const Rect& r, bool repaint);
// The window's sizing limits: the system's defaults, as the window's
// WM_GETMINMAXINFO leaves them.
MINMAXINFO min_max_info(HWND h);
// After the screen changed size: windows that covered it cover it again and
// everything is repainted.
void follow_screen_size(const Rect& old_screen);

// ---------------------------------------------------------------------------
// Activation, focus and capture (focus.cpp)

HWND active_window();
// Makes a top-level window the active one and puts it on top.
void activate(HWND h);
// After `gone` was hidden or destroyed: its owner or the next window down
// becomes active.
void activate_next(HWND gone);
// Makes a shown top-level window the active one, on top, with the focus
// (what a click on it does).
void bring_forward(HWND h);
// Drops a dying window from the focus, the capture and the activation.
void forget_focus(HWND h);
// A hidden window loses the focus without being told.
void forget_focus_quietly(HWND h);
void focus_reset();

// ---------------------------------------------------------------------------
// Painting (painting.cpp)

// Adds `r` (screen coordinates) to the window's update region and, unless
// the window clips its children, to the children under it.
void invalidate_window_region(Window* w, const Region& r, bool erase);
// Everything under a rectangle that just became uncovered gets repainted,
// the desktop included; `except` is the window that uncovered it.
void expose(const Rect& r, HWND except);
Region visible_region(Window* w, bool client_only);
// The first window, parents before children, that wants painting.
HWND find_paint_window();
// InvalidateRect without its trace record.
void invalidate_rect(HWND h, const RECT* r, bool erase);
// A DC whose origin is the window's top-left corner and whose clip is the
// window's visible rectangle (frame included): for drawing the frame.
HDC get_window_dc(HWND hwnd);

// ---------------------------------------------------------------------------
// The frame (nonclient.cpp)

// Draws the frame and caption of a window (WM_NCPAINT's default handling).
void paint_nonclient(HWND hwnd);
// WM_NCHITTEST's default answer for a screen point.
LRESULT nonclient_hit_code(HWND hwnd, int screen_x, int screen_y);

// ---------------------------------------------------------------------------
// Moving and sizing by the user (move_size.cpp)

// Moves a top-level window with the mouse while the left button is held down
// on its caption, from the press at (x, y) on the screen.
void drag_by_caption(HWND h, int x, int y);
// Sizes a window with the mouse while the left button is held down on its
// sizing frame at `hit` (HTLEFT ... HTBOTTOMRIGHT), from the press at (x, y).
void drag_by_frame(HWND h, int hit, int x, int y);
// Moves (or, with `size`, sizes) a window with the arrow keys, as the system
// menu's Move and Size do: Enter keeps the new place, Escape goes back.
void move_size_by_keys(HWND h, bool size);

// ---------------------------------------------------------------------------
// Popup menus and the system menu (menu.cpp)

struct MenuItem {
  std::string text;  // '&' marks the mnemonic; a tab sets off the accelerator
  UINT id = 0;
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_SEPARATOR
};
struct MenuTracking {
  bool keyboard = false;     // opened from the keyboard: the first item is lit
  bool button_held = false;  // opened by a press that is still held
  // What opened it (the system-menu box), on the screen: letting go there
  // leaves the menu open, and a second press there within the double-click
  // time after `opened_at` is a double click on it.
  Rect opener;
  uint64_t opened_at = 0;
};
struct MenuChoice {
  UINT id = 0;  // 0: nothing was chosen
  bool opener_double_click = false;
};
// Shows a popup menu with its top-left corner at (x, y) on the screen, owned
// by `owner`'s top-level window, and tracks it in the modal loop, which it
// keeps all input from, until an item is chosen or the menu is left.
MenuChoice track_menu(HWND owner, const std::vector<MenuItem>& items, int x, int y,
                      const MenuTracking& how);
// The items of a window's system menu, enabled or greyed for its style.
std::vector<MenuItem> system_menu_items(HWND h);
// Shows the Task List given to set_task_list(); false when there is none.
bool show_task_list(HWND from);
// Opens the system menu of `h`'s top-level window under its system-menu box
// and sends the choice as WM_SYSCOMMAND (a double click on the box: SC_CLOSE).
void track_system_menu(HWND h, bool keyboard, uint64_t opened_at);
void menus_reset();

// ---------------------------------------------------------------------------
// The queue (queue.cpp)

// Runs the program's message loop until `done` becomes true or WM_QUIT
// arrives (which is then posted again); used by modal windows and by the
// system's own tracking. A message for which `filter` returns true is taken
// by the filter and not dispatched.
using MessageFilter = std::function<bool(const MSG&)>;
// What a tracking filter keeps from the program: key messages (WM_KEYDOWN
// ... WM_SYSDEADCHAR) and mouse messages, client and non-client.
inline bool is_key_message(UINT m) { return m >= WM_KEYDOWN && m <= 0x0108; }
inline bool is_mouse_message(UINT m) {
  return (m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK) ||
         (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}
void modal_loop(const bool& done, const MessageFilter& filter = {});
void post_input(const MSG& m);
// Sends a message whose lParam stands for `data` (MessagePointer gives it
// back to the window procedure while the message is being sent).
LRESULT send_with_pointer(HWND h, UINT msg, WPARAM wp, void* data);
bool queue_empty();  // no posted or input message waits
MSG make_msg(HWND h, UINT m, WPARAM w, LPARAM l);
void queue_reset();

// ---------------------------------------------------------------------------
// System settings (system.cpp)

// ShowCursor without its trace record.
int show_cursor(bool show);

// ---------------------------------------------------------------------------
// Timers (timer.cpp)

// SetTimer and KillTimer without their trace records.
UINT set_timer(HWND h, UINT id, UINT ms, TIMERPROC proc);
BOOL kill_timer(HWND h, UINT id);
void kill_window_timers(HWND h);
std::optional<uint64_t> next_timer_deadline();
// The timer due first at `now` (of window `h`, or any when 0), as its
// WM_TIMER message; with `remove` it starts its period over.
bool take_due_timer(MSG& out, HWND h, uint64_t now, bool remove);
// Calls the timer's own procedure for a WM_TIMER message; false when the
// timer has none.
bool call_timer_proc(const MSG& m);
void timers_reset();

// ---------------------------------------------------------------------------
// Input (input.cpp)

// Delivers the host's pending resizes and input events while nothing else
// waits in the queue.
void pump_host_events();
// Turns one input event of the host into messages.
void deliver(const InputEvent& ev);
// The pointer as the queue last saw it, in screen coordinates.
POINT cursor_point();
// The state of the modifier keys as the queue last saw them.
bool key_down(int vk);
// Notes the window under the cursor; a window just shown there (`shown`)
// gets a mouse move.
void check_hover(HWND shown);
void forget_hover(HWND h);
void input_reset();

// ---------------------------------------------------------------------------
// Native windows (native.cpp): on a host that offers them, each top-level
// window is a window of the desktop's own with a surface of its own, and
// top-level windows do not clip one another. Without such a host all of
// this does nothing and the screen is a desktop.

bool native_mode();
// A DC of window `hwnd` whose origin is (org_x, org_y) on the screen and
// whose clip is `clip` (screen coordinates): on the screen, or in native
// mode on the surface of the window's top-level window.
HDC make_window_dc(HWND hwnd, int org_x, int org_y, const Region& clip, bool paint);
// What USER tells the host about a top-level window (nothing for a child,
// nothing without native windows, and nothing while it follows the host).
void native_shown(HWND h);
void native_hidden(HWND h);
void native_moved(HWND h);  // after its rectangle changed
void native_activated(HWND h);
void native_retitled(HWND h);
void native_destroyed(HWND h);
// Hands the host what changed on the top-level windows' surfaces.
void native_present();
// The host's WindowMoved, WindowFocus and WindowClose events.
void deliver_native(const InputEvent& ev);
// The window under a screen point within top-level window `top` (0 when
// the point is not on it).
HWND window_from_point_in(HWND top, int x, int y);
// The active window is no longer active, and none is (the desktop's focus
// went to another program).
void deactivate();
void native_reset();

}  // namespace zorb
