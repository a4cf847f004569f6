// What GDI offers USER and the platform's start: screen DCs, the system
// font's metrics and layout, and drawing for the system's own look. The
// objects behind the handles stay GDI's own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "win16.h"
#include "zorb/gfx.h"

namespace zorb {

// Converts a COLORREF to a screen pixel.
inline Pixel pixel_of(COLORREF c) { return make_pixel(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The colours of the standard Windows 3.1 scheme by COLOR_ index (0 for an
// unknown index): what GetSysColor answers and what a brush of a system
// colour index + 1 paints.
COLORREF system_color(int index);

// The stock objects are made when the platform starts.
void gdi_make_stock_objects();
// GDI objects alive, stock objects excluded.
int gdi_object_count();

// Creates a DC on the screen for window `hwnd` (0: the whole screen) whose
// coordinates start at (org_x, org_y) on the screen, drawing only inside
// `clip` (screen coordinates); used by USER for BeginPaint, GetDC and its
// own drawing. `paint` marks the DC of a BeginPaint, which only EndPaint ends.
HDC gdi_create_dc(HWND hwnd, int org_x, int org_y, const Region& clip, bool paint = false);
// A surface of a top-level window's own (each top-level window a native
// window of its own): what the DCs of it and its children draw on instead of
// the screen, and what changed on it since it was last shown.
struct WindowSurface {
  Surface pixels;
  Region dirty;
};
// A DC as gdi_create_dc makes, on `target`: origin and clip are given in the
// target's coordinates. The DC keeps the target alive.
HDC gdi_create_window_surface_dc(HWND hwnd, std::shared_ptr<WindowSurface> target, int org_x,
                                 int org_y, const Region& clip, bool paint);
void gdi_delete_dc(HDC hdc);
bool gdi_dc_alive(HDC hdc);
bool gdi_dc_is_paint(HDC hdc);
HWND gdi_dc_window(HDC hdc);  // 0 for a dead handle or a screen DC

// The colour of a brush handle, or of a system colour index + 1 used as a
// brush; false for a hollow or unknown brush.
bool brush_color(HBRUSH h, COLORREF& out);

// Fills `r` (DC coordinates) with a colour within the DC's clip; false for
// a dead DC.
bool gdi_fill(HDC hdc, const Rect& r, COLORREF c);
// Fills a region of the screen with `c` (the desktop where no window is).
void gdi_fill_screen(const Region& r, COLORREF c);
// DrawText in `fg`, transparent over what is there, leaving the DC's own
// text colour and mode as they were; returns the height drawn.
int gdi_draw_text(HDC hdc, const Rect& r, const std::string& s, UINT format, COLORREF fg);

// SetDIBitsToDevice and StretchDIBits without their trace records: what the
// platform calls, should it ever draw a DIB of its own.
int set_dib_bits_to_device(HDC hdc, int x, int y, DWORD width, DWORD height, int src_x,
                           int src_y, UINT start_scan, UINT scan_lines, const void* bits,
                           const BITMAPINFO* info, UINT color_use);
int stretch_dib_bits(HDC hdc, int x, int y, int width, int height, int src_x, int src_y,
                     int src_width, int src_height, const void* bits, const BITMAPINFO* info,
                     UINT usage, DWORD rop);

// How the DIB calls convert 8-bit rows and enlarge rows: AVX2 code (table
// gathers, 32-byte stores) where the processor has it, otherwise plain
// table lookups and runs; both give the same pixels. Tests and benchmarks
// switch the vector code off to check and measure the plain code too.
bool dib_vector_rows_available();
void dib_use_vector_rows(bool on);  // on: where available
bool dib_vector_rows();

// Whole pictures drawn again are converted to screen pixels once and copied
// from then on (one picture kept, compared in full with the bits before
// it is used). Tests switch it off to compare with the pixels drawn without
// it (what it holds stays for when it is switched on again). The bytes held
// are what it costs in memory.
void dib_use_picture_cache(bool on);
void dib_clear_picture_cache();
size_t dib_picture_cache_bytes();

namespace text {

// The system font's cell height.
int line_height();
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

}  // namespace text

}  // namespace zorb
