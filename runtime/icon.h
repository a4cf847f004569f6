// The program's icon, for the windows a display host makes.
#pragma once

#include "zorb/gfx.h"

namespace zorb {

// The 64 x 64 icon, decoded when zorb was built.
const Surface& program_icon();

}  // namespace zorb
