// What the frame, the controls and the message box offer the rest of USER
// beyond user_internal.h.
#pragma once

#include "win16.h"
#include "zorb/gfx.h"
#include "zorb/user.h"

namespace zorb {

// The class names of the system controls.
inline constexpr const char* kButtonClass = "Button";
inline constexpr const char* kStaticClass = "STATIC";
inline constexpr const char* kScrollBarClass = "SCROLLBAR";
inline constexpr const char* kMessageBoxClass = "#32770";

// Window procedures of the system classes.
LRESULT button_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT static_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT scrollbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT msgbox_proc(HWND, UINT, WPARAM, LPARAM);

// MessageBox without its trace record.
int message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// A push button inside a message box hands Enter, Escape and Tab to its
// parent as WM_KEYDOWN, which a plain button ignores.
void button_set_keys_to_parent(HWND button, bool on);

}  // namespace zorb
