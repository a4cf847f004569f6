// The SDL host hit-tests its native windows as every native-window host does.
#pragma once

#include "frame_hit.h"

namespace zorb::sdl {
using host::frame_hit;
using host::FrameHit;
}  // namespace zorb::sdl
