// Logical palettes and the stretch mode.
//
// The screen is true colour, so there is no system palette to fight over:
// a logical palette is a list of colours kept with its peFlags, selecting it
// into a DC makes it the DC's palette (used by DIB_PAL_COLORS bitmaps), and
// realising it changes nothing on the screen. Deleting a palette that is
// still selected into a live DC is refused by DeleteObject.
#include <algorithm>
#include <memory>

#include "win16.h"
#include "gdi_objects.h"
#include "zorb/handles.h"

using zorb::DC;
using zorb::Palette;
using zorb::handles;

HPALETTE CreatePalette(const LOGPALETTE* lplgpl) {
  if (!lplgpl) return 0;
  auto pal = std::make_unique<Palette>();
  const UINT n = lplgpl->palNumEntries;
  // The entries follow the two header words; palPalEntry is declared with one
  // element but the caller's block holds palNumEntries of them.
  const PALETTEENTRY* src = lplgpl->palPalEntry;
  pal->entries.assign(src, src + n);
  return handles().add(std::move(pal));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL /*bForceBackground*/) {
  DC* dc = handles().get<DC>(hdc);
  if (!dc || !handles().get<Palette>(hpal)) return 0;
  HPALETTE old = dc->palette;
  dc->palette = hpal;
  return old;
}

// Nothing in the logical palette has to be mapped to new system-palette
// entries on a true-colour screen, so the count of newly mapped entries is 0.
UINT RealizePalette(HDC /*hdc*/) { return 0; }

UINT GetPaletteEntries(HPALETTE hpal, UINT iStartIndex, UINT nEntries, PALETTEENTRY* lppe) {
  const Palette* pal = handles().get<Palette>(hpal);
  if (!pal) return 0;
  const size_t size = pal->entries.size();
  if (!lppe) return UINT(size);
  if (iStartIndex >= size) return 0;
  const size_t n = std::min<size_t>(nEntries, size - iStartIndex);
  std::copy_n(pal->entries.begin() + iStartIndex, n, lppe);
  return UINT(n);
}

int SetStretchBltMode(HDC hdc, int iStretchMode) {
  DC* dc = handles().get<DC>(hdc);
  if (!dc || iStretchMode < BLACKONWHITE || iStretchMode > COLORONCOLOR) return 0;
  int old = dc->stretch_mode;
  dc->stretch_mode = iStretchMode;
  return old;
}

int GetStretchBltMode(HDC hdc) {
  const DC* dc = handles().get<DC>(hdc);
  return dc ? dc->stretch_mode : 0;
}
