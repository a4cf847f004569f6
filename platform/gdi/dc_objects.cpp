// Stock objects, the system colours, brushes, pens, selection and deletion.
#include <array>

#include "changes.h"
#include "gdi_objects.h"
#include "text.h"
#include "zorb/gdi.h"
#include "zorb/run_state.h"

namespace zorb {

namespace {
// Handles indexed by the stock object numbers. A number that gdi_make_stock_objects does not fill
// keeps 0, which GetStockObject then returns.
std::array<HGDIOBJ, 16> g_stock{};

// The mark set here makes DeleteObject leave the object alone and gdi_object_count pass over it.
template <class T>
HGDIOBJ add_stock(std::unique_ptr<T> o) {
  o->stock = true;
  return handles().add(std::move(o));
}

HGDIOBJ stock_brush(COLORREF c, bool hollow = false) {
  auto b = std::make_unique<Brush>();
  b->color = c;
  b->hollow = hollow;
  return add_stock(std::move(b));
}

HGDIOBJ stock_pen(COLORREF c, int style) {
  auto p = std::make_unique<Pen>();
  p->color = c;
  p->style = style;
  return add_stock(std::move(p));
}
}  // namespace

// Must run before the first DC is made: gdi_create_dc copies its default brush, pen, font and
// palette handles out of g_stock, and they would be 0 until then.
void gdi_make_stock_objects() {
  dib_clear_picture_cache();  // a new run draws its own pictures
  g_stock.fill(0);
  g_stock[WHITE_BRUSH] = stock_brush(RGB(255, 255, 255));
  g_stock[LTGRAY_BRUSH] = stock_brush(RGB(192, 192, 192));
  g_stock[GRAY_BRUSH] = stock_brush(RGB(128, 128, 128));
  g_stock[DKGRAY_BRUSH] = stock_brush(RGB(64, 64, 64));
  g_stock[BLACK_BRUSH] = stock_brush(RGB(0, 0, 0));
  g_stock[NULL_BRUSH] = stock_brush(0, true);
  g_stock[WHITE_PEN] = stock_pen(RGB(255, 255, 255), PS_SOLID);
  g_stock[BLACK_PEN] = stock_pen(RGB(0, 0, 0), PS_SOLID);
  g_stock[NULL_PEN] = stock_pen(0, PS_NULL);
  g_stock[SYSTEM_FONT] = add_stock(std::make_unique<Font>());
  // The default palette holds the twenty static colours.
  static const BYTE statics[20][3] = {
      {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
      {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
      {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
      {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  auto pal = std::make_unique<Palette>();
  // The order of the entries counts, since DIB_PAL_COLORS bitmaps name them by position: index 9
  // is (166, 202, 240), and an index of 20 or more finds no entry.
  for (auto& c : statics) pal->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
  g_stock[DEFAULT_PALETTE] = add_stock(std::move(pal));
}

// DCs keep plain handles and no use counts, so the answer comes from looking through every live
// DC.
bool gdi_object_selected(HGDIOBJ h) {
  for (Object* o : handles().all(ObjKind::DC)) {
    DC* dc = static_cast<DC*>(o);
    if (dc->brush == h || dc->pen == h || dc->font == h || dc->palette == h) return true;
  }
  return false;
}

// The clip region is in surface coordinates and is cut to the screen here. The origin is what
// drawing calls add to client coordinates to reach the surface.
HDC gdi_create_dc(HWND hwnd, int org_x, int org_y, const Region& clip, bool paint) {
  auto dc = std::make_unique<DC>();
  dc->hwnd = hwnd;
  dc->from_begin_paint = paint;
  dc->surface = &screen();
  dc->org_x = org_x;
  dc->org_y = org_y;
  dc->clip = clip;
  dc->clip.intersect(screen().bounds());
  dc->brush = g_stock[WHITE_BRUSH];
  dc->pen = g_stock[BLACK_PEN];
  dc->font = g_stock[SYSTEM_FONT];
  dc->palette = g_stock[DEFAULT_PALETTE];
  return handles().add(std::move(dc));
}

HDC gdi_create_window_surface_dc(HWND hwnd, std::shared_ptr<WindowSurface> target, int org_x,
                                 int org_y, const Region& clip, bool paint) {
  if (!target) return 0;
  const HDC h = gdi_create_dc(hwnd, org_x, org_y, clip, paint);
  DC* dc = handles().get<DC>(h);
  if (!dc) return h;
  dc->surface = &target->pixels;
  // Starts again from the caller's region, because gdi_create_dc has already cut its copy to the
  // screen's bounds, and this surface has bounds of its own.
  dc->clip = clip;
  dc->clip.intersect(target->pixels.bounds());
  // Shared ownership keeps the pixels that dc->surface points to alive as long as the DC. The move
  // comes last because it empties target, which the lines above still read.
  dc->own = std::move(target);
  return h;
}

// The whole clip region is added to the dirty area, whether or not anything was drawn, and this is
// done before the handle is removed, while the DC can still be read.
void gdi_delete_dc(HDC hdc) {
  DC* dc = handles().get<DC>(hdc);
  if (!dc) return;
  // What the DC could have drawn on its window's own surface is what the
  // host must show again (drawing on the screen marks what it changed).
  if (dc->own) dc->own->dirty.add(dc->clip);
  handles().remove(hdc);
}

COLORREF system_color(int index) {
  static const COLORREF colours[] = {
      RGB(192, 192, 192),  // COLOR_SCROLLBAR
      RGB(0, 128, 128),    // COLOR_BACKGROUND
      RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
      RGB(255, 255, 255),  // COLOR_INACTIVECAPTION
      RGB(255, 255, 255),  // COLOR_MENU
      RGB(255, 255, 255),  // COLOR_WINDOW
      RGB(0, 0, 0),        // COLOR_WINDOWFRAME
      RGB(0, 0, 0),        // COLOR_MENUTEXT
      RGB(0, 0, 0),        // COLOR_WINDOWTEXT
      RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
      RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
      RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
      RGB(255, 255, 255),  // COLOR_APPWORKSPACE
      RGB(0, 0, 128),      // COLOR_HIGHLIGHT
      RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
      RGB(192, 192, 192),  // COLOR_BTNFACE
      RGB(128, 128, 128),  // COLOR_BTNSHADOW
      RGB(128, 128, 128),  // COLOR_GRAYTEXT
      RGB(0, 0, 0),        // COLOR_BTNTEXT
      RGB(0, 0, 0),        // COLOR_INACTIVECAPTIONTEXT
      RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
  };
  // An index outside the table gives 0, which is the same value as black, so a caller cannot tell
  // the two apart.
  if (index < 0 || index >= int(sizeof colours / sizeof colours[0])) return 0;
  return colours[index];
}

// A brush handle, or a system colour index + 1 as Windows allows for class
// backgrounds; false for a hollow or unknown brush.
bool brush_color(HBRUSH h, COLORREF& out) {
  // Tested before the handle table, so 1 to COLOR_BTNHIGHLIGHT + 1 always mean system colours: 6
  // gives system_color(5), the white of COLOR_WINDOW.
  if (h >= 1 && h <= COLOR_BTNHIGHLIGHT + 1) {
    out = system_color(h - 1);
    return true;
  }
  Brush* b = handles().get<Brush>(h);
  if (!b || b->hollow) return false;
  out = b->color;
  return true;
}

bool gdi_dc_alive(HDC hdc) { return handles().get<DC>(hdc) != nullptr; }

bool gdi_dc_is_paint(HDC hdc) {
  const DC* dc = handles().get<DC>(hdc);
  return dc && dc->from_begin_paint;
}

HWND gdi_dc_window(HDC hdc) {
  const DC* dc = handles().get<DC>(hdc);
  return dc ? dc->hwnd : HWND(0);
}

// Counts the brushes, pens, fonts and palettes made since the stock set and not yet deleted; DCs
// are not included.
int gdi_object_count() {
  int n = 0;
  HandleTable& h = handles();
  for (Object* o : h.all(ObjKind::Brush)) n += !static_cast<Brush*>(o)->stock;
  for (Object* o : h.all(ObjKind::Pen)) n += !static_cast<Pen*>(o)->stock;
  for (Object* o : h.all(ObjKind::Font)) n += !static_cast<Font*>(o)->stock;
  for (Object* o : h.all(ObjKind::Palette)) n += !static_cast<Palette*>(o)->stock;
  return n;
}

// Takes client coordinates: with org_x 100, a left edge of 10 fills from surface column 110. True
// means the DC could be drawn on, even when the rectangle is empty or clipped away entirely.
bool gdi_fill(HDC hdc, const Rect& r, COLORREF c) {
  DC* dc = handles().get<DC>(hdc);
  if (!dc || !dc->surface) return false;
  if (r.empty()) return true;
  Region rg(r.offset(dc->org_x, dc->org_y));
  rg.intersect(dc->clip);
  rg.intersect(dc->surface->bounds());
  fill_changed(*dc->surface, rg, pixel_of(c));
  return true;
}

// Here the region is already in screen coordinates; no DC origin or clip applies.
void gdi_fill_screen(const Region& r, COLORREF c) { fill_changed(screen(), r, pixel_of(c)); }

// Borrows the DC's text colour and background mode for one DrawText call and puts both back, so
// the program's own settings survive. The coordinates must fit in 16 bits, as RECT holds shorts.
// DrawText works on a local copy, so a rectangle it changes does not reach the caller.
int gdi_draw_text(HDC hdc, const Rect& r, const std::string& s, UINT format, COLORREF fg) {
  DC* dc = handles().get<DC>(hdc);
  if (!dc || !dc->surface) return 0;
  const COLORREF old_fg = dc->text_color;
  const int old_mode = dc->bk_mode;
  dc->text_color = fg;
  dc->bk_mode = TRANSPARENT;
  RECT rc{short(r.left), short(r.top), short(r.right), short(r.bottom)};
  const int h = DrawText(hdc, s.c_str(), int(s.size()), &rc, format);
  dc->text_color = old_fg;
  dc->bk_mode = old_mode;
  return h;
}

}  // namespace zorb

using namespace zorb;

HGDIOBJ GetStockObject(int fnObject) {
  if (fnObject < 0 || fnObject >= int(g_stock.size())) return 0;
  return g_stock[size_t(fnObject)];
}

HBRUSH CreateSolidBrush(COLORREF crColor) {
  auto b = std::make_unique<Brush>();
  // Keeps the blue, green and red bytes and drops the top one, so 0x02FF0000 is stored as
  // 0xFF0000, plain blue.
  b->color = crColor & 0xFFFFFF;
  return handles().add(std::move(b));
}

HPEN CreatePen(int fnPenStyle, int nWidth, COLORREF crColor) {
  auto p = std::make_unique<Pen>();
  p->style = fnPenStyle;
  p->width = nWidth;
  p->color = crColor & 0xFFFFFF;
  return handles().add(std::move(p));
}

// The kind of the object decides which slot it takes. The handle returned is the one replaced, for
// the caller to select again later. A dead handle or a palette changes nothing and gives 0.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  DC* dc = handles().get<DC>(hdc);
  if (!dc) return 0;
  HGDIOBJ old = 0;
  if (handles().get<Brush>(h)) {
    old = dc->brush;
    dc->brush = h;
  } else if (handles().get<Pen>(h)) {
    old = dc->pen;
    dc->pen = h;
  } else if (handles().get<Font>(h)) {
    old = dc->font;
    dc->font = h;
  }
  return old;
}

// Finds the kind first, since each type carries its own stock mark. A program must select another
// object in place of this one before deleting it, or the call returns FALSE and the object stays.
BOOL DeleteObject(HGDIOBJ h) {
  HandleTable& t = handles();
  bool stock = false;
  if (Brush* b = t.get<Brush>(h)) stock = b->stock;
  else if (Pen* p = t.get<Pen>(h)) stock = p->stock;
  else if (Font* f = t.get<Font>(h)) stock = f->stock;
  else if (Palette* p = t.get<Palette>(h)) stock = p->stock;
  else return FALSE;  // dead, or not a GDI object
  if (stock) return TRUE;  // stock objects are never deleted
  // An object still selected into a device context cannot be deleted.
  if (gdi_object_selected(h)) return FALSE;
  // Safe for the DCs only after the check above: they store handles, and removing a selected
  // object would leave one of them naming a dead handle.
  t.remove(h);
  return TRUE;
}
