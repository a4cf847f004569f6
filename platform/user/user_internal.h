// What USER's parts tell one another: window internals shared between the
// window core, the non-client frame, the controls and the message box.
#pragma once

#include <string>

#include "win16.h"
#include "zorb/gfx.h"
#include "zorb/user.h"

namespace zorb {

// A DC whose origin is the window's top-left corner and whose clip is the
// window's visible rectangle (frame included): for drawing the frame.
HDC get_window_dc(HWND hwnd);

// Draws the frame and caption of a window (WM_NCPAINT's default handling).
void paint_nonclient(HWND hwnd);

// Runs the program's message loop until `done` becomes true or WM_QUIT
// arrives (which is then posted again); used by modal windows.
void modal_loop(const bool& done);

}  // namespace zorb
