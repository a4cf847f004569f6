// The SDL host places the screen in its windows as every host does.
#pragma once

#include "viewport.h"

namespace zorb::sdl {
using host::floor_div;
using host::Viewport;
}  // namespace zorb::sdl
