// The X11 host places the screen in its window as every host does.
#pragma once

#include "viewport.h"

namespace zorb::x11 {
using host::floor_div;
using host::Viewport;
}  // namespace zorb::x11
