// Text output with the system font, shared by TextOut and DrawText.
#pragma once

#include "gdi_objects.h"
#include "zorb/gdi.h"

namespace zorb::text {

// Draws one line with its top-left corner at (x, y) in the DC's coordinates,
// in the DC's text colour, over a cell filled with its background colour
// when its mode is OPAQUE. `limit` (DC coordinates) narrows the DC's clip.
void draw_line(DC& dc, int x, int y, const Line& line, const Rect* limit);

}  // namespace zorb::text
