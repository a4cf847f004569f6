// What USER offers the platform's start and stop, and what its tests may
// ask about windows.
#pragma once

#include <string>
#include <vector>

#include "win16.h"
#include "zorb/gfx.h"

namespace zorb {

void user_start();
void user_stop();
// Registers "Button", "STATIC", "SCROLLBAR" and the message-box class.
void register_system_classes();

// "Switch To..." (SC_TASKLIST, also Ctrl+Esc) shows the Task List, when
// there is one: `show` is called with the top-level window it was chosen
// from. There is none by default (the desktop's own switcher is not ours to
// open), and the system menu greys the item, as it greys what a window
// cannot do. Null takes it away again; user_stop() forgets it.
void set_task_list(void (*show)(HWND from));

// What a window is, for the platform's own tests and tools.
// Frame geometry. A window's rectangle minus its non-client frame is its
// client area:
//   WS_THICKFRAME: kFrame pixels on every side;
//   WS_DLGFRAME without WS_BORDER, or WS_BORDER alone: kBorder pixel(s);
//   WS_CAPTION (= WS_BORDER | WS_DLGFRAME) adds a caption of kCaption pixels
//   (including the line under it) below the top frame. With WS_CAPTION and no
//   thick frame the frame is kDlgFrame pixels.
constexpr int kFrame = 4;
constexpr int kDlgFrame = 4;
constexpr int kBorder = 1;
constexpr int kCaption = 20;
Rect client_rect_for(DWORD style, const Rect& window_rect);

// Screen rectangles of a window (empty for a dead handle).
Rect window_screen_rect(HWND hwnd);
Rect client_screen_rect(HWND hwnd);
DWORD window_style(HWND hwnd);
std::string window_text(HWND hwnd);
std::string window_class_name(HWND hwnd);
bool window_is_active_top(HWND hwnd);  // the active top-level window
std::vector<HWND> top_level_windows();  // topmost first

// Which part of a window a screen point falls on.
enum class NcHit {
  Nowhere,  // outside the window
  Client,
  Caption,  // the title bar, system-menu box excluded
  SysMenu,  // the system-menu box
  Frame,    // the border or sizing frame
};
NcHit nonclient_hit(HWND hwnd, int screen_x, int screen_y);

// The system-menu box of a window with WS_CAPTION | WS_SYSMENU, in window
// coordinates (empty when it has none).
Rect sysmenu_box(DWORD style, const Rect& window_rect);

}  // namespace zorb
