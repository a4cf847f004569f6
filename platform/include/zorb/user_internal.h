// What USER's parts tell one another: window internals shared between the
// window core, the non-client frame, the controls and the message box.
#pragma once

#include <string>

#include "win16.h"
#include "zorb/gfx.h"

namespace zorb {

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

// A DC whose origin is the window's top-left corner and whose clip is the
// window's visible rectangle (frame included): for drawing the frame.
HDC get_window_dc(HWND hwnd);

// Draws the frame and caption of a window (WM_NCPAINT's default handling).
void paint_nonclient(HWND hwnd);

// Registers "Button", "STATIC", "SCROLLBAR" and the message-box class; called
// by platform_start.
void register_system_classes();

// Runs the program's message loop until `done` becomes true or WM_QUIT
// arrives (which is then posted again); used by modal windows.
void modal_loop(const bool& done);

}  // namespace zorb
