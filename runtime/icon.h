// The program's icon, for the windows a display host makes.
#pragma once

#include "zorb/gfx.h"

namespace zorb {

// The 64 x 64 icon (an empty surface should it not decode).
const Surface& program_icon();

}  // namespace zorb
