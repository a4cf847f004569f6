// GDI objects and device contexts as the platform keeps them.
#pragma once

#include <memory>
#include <vector>

#include "win16.h"
#include "zorb/gfx.h"
#include "zorb/gdi.h"
#include "zorb/handles.h"

namespace zorb {

struct Brush : Object {
  static constexpr ObjKind kKind = ObjKind::Brush;
  Brush() : Object(kKind) {}
  COLORREF color = 0;
  bool hollow = false;
  bool stock = false;
};

struct Pen : Object {
  static constexpr ObjKind kKind = ObjKind::Pen;
  Pen() : Object(kKind) {}
  COLORREF color = 0;
  int style = PS_SOLID;
  int width = 0;
  bool stock = false;
};

struct Font : Object {
  static constexpr ObjKind kKind = ObjKind::Font;
  Font() : Object(kKind) {}
  bool stock = false;
};

struct Palette : Object {
  static constexpr ObjKind kKind = ObjKind::Palette;
  Palette() : Object(kKind) {}
  std::vector<PALETTEENTRY> entries;
  bool stock = false;
};

// A device context. Coordinates given to GDI are client coordinates of the
// window; (org_x, org_y) is the client origin on the screen and `clip` is
// where drawing may land, in screen coordinates. A DC of a window with a
// surface of its own (`own`) draws there instead, in that surface's
// coordinates.
struct DC : Object {
  static constexpr ObjKind kKind = ObjKind::DC;
  DC() : Object(kKind) {}
  HWND hwnd = 0;
  bool from_begin_paint = false;
  Surface* surface = nullptr;
  std::shared_ptr<WindowSurface> own;
  int org_x = 0, org_y = 0;
  Region clip;
  HBRUSH brush = 0;
  HPEN pen = 0;
  HFONT font = 0;
  HPALETTE palette = 0;
  int stretch_mode = BLACKONWHITE;
  COLORREF text_color = RGB(0, 0, 0);
  COLORREF bk_color = RGB(255, 255, 255);
  int bk_mode = OPAQUE;
  int pos_x = 0, pos_y = 0;  // MoveTo / LineTo
};

// True when the object is selected into some live DC.
bool gdi_object_selected(HGDIOBJ h);

}  // namespace zorb
