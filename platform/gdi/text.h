// Text output with the system font, shared by TextOut, DrawText and USER's
// own drawing (controls, frames, the message box).
#pragma once

#include <string>
#include <vector>

#include "win16.h"
#include "zorb/gdi_objects.h"
#include "zorb/gfx.h"

namespace zorb::text {

// The system font's cell height and average character width.
int line_height();
int average_width();

// Width in pixels of `n` bytes of `s` (no line breaks, no prefixes).
int width(const char* s, int n);
inline int width(const std::string& s) { return width(s.data(), int(s.size())); }

// One line of laid-out text: the characters to draw and, when an '&' prefix
// marked one, the index of the character to underline (-1 for none).
struct Line {
  std::string chars;
  int underline = -1;
  int width = 0;
};

// Breaks text into lines as DrawText does for `format`: explicit line breaks
// (CR, LF, CR LF) unless DT_SINGLELINE, breaks at blanks to fit `max_width`
// with DT_WORDBREAK, and '&' prefixes unless DT_NOPREFIX.
std::vector<Line> layout(const char* s, int n, UINT format, int max_width);

// Draws one line with its top-left corner at (x, y) in the DC's coordinates,
// in the DC's text colour, over a cell filled with its background colour
// when its mode is OPAQUE. `limit` (DC coordinates) narrows the DC's clip.
void draw_line(DC& dc, int x, int y, const Line& line, const Rect* limit);

}  // namespace zorb::text
