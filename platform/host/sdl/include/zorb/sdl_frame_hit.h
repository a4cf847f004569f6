// Where a press on a native window is the desktop's, for the SDL host's
// hit test: the frame arithmetic of host/common.
#pragma once

#include "frame_hit.h"

namespace zorb::sdl {

using host::FrameHit;
using host::frame_hit;

}  // namespace zorb::sdl
