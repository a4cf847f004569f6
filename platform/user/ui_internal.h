// What the controls share, and what they and the message box offer the
// rest of USER beyond user_core.h.
#pragma once

#include <string>

#include "ui_draw.h"
#include "win16.h"
#include "zorb/gfx.h"
#include "zorb/user.h"

namespace zorb {

// The class names of the system controls.
inline constexpr const char* kButtonClass = "Button";
inline constexpr const char* kStaticClass = "STATIC";
inline constexpr const char* kScrollBarClass = "SCROLLBAR";
inline constexpr const char* kMessageBoxClass = "#32770";
inline constexpr const char* kMenuClass = "#32768";

// Window procedures of the system classes.
LRESULT button_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT static_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT scrollbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT msgbox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT menu_proc(HWND, UINT, WPARAM, LPARAM);

// ---------------------------------------------------------------------------
// What every control's drawing starts from (controls.cpp), as one update
// routine serves every widget of an immediate-mode toolkit: a painter on the
// control's DC and what the window says about itself.
struct ControlLook {
  ui::Painter& p;
  Rect r;  // the client area, from (0, 0)
  DWORD style;
  std::string text;
  bool enabled;
};
using ControlPainter = void (*)(HWND, const ControlLook&);

// WM_ERASEBKGND and WM_PAINT of a control that paints every pixel it owns:
// true when `msg` was one of them, with its result in `result`.
bool control_paint_message(HWND h, UINT msg, ControlPainter paint, LRESULT& result);
// Draws a control at once, outside WM_PAINT: a state change shows at once,
// as it does on a real screen.
void redraw_control(HWND h, ControlPainter paint);

// ---------------------------------------------------------------------------
// A press of the left button on a part of a control, held (controls.cpp).
// The control holds the capture while it lasts; the part looks pressed while
// the pointer is over it, and letting go over it is a click. A button presses
// its whole face, a scroll bar an arrow, a page area or its thumb.
struct Press {
  int part = 0;       // what was pressed; 0 while nothing is
  bool over = false;  // the pointer is over it
  bool active() const { return part != 0; }
};
void press_start(HWND h, Press& p, int part);
// The pointer is over the pressed part or not; true when that changed.
bool press_follow(Press& p, bool over);
// Lets go; true when that was over the part (a click).
bool press_finish(HWND h, Press& p);
// Ends a press without a click (the focus went, the control is going).
void press_cancel(HWND h, Press& p);

// ---------------------------------------------------------------------------
// MessageBox without its trace record.
int message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// A push button inside a message box hands Enter, Escape and Tab to its
// parent as WM_KEYDOWN, which a plain button ignores.
void button_set_keys_to_parent(HWND button, bool on);

}  // namespace zorb
