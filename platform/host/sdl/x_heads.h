// The monitors of an X display, as Xinerama reports them (RandR keeps
// Xinerama's answer current), or the root window when Xinerama is off.
// SDL's display list is not used: it knows only the screen's first CRTC.
#pragma once

#include <vector>

#include <SDL2/SDL_rect.h>
#include <X11/Xlib.h>

namespace zorb::sdl {

std::vector<SDL_Rect> x11_heads(Display* d);

}  // namespace zorb::sdl
