// TextOut, GetTextExtent and DrawText with the one system font.
#include "text.h"

#include <algorithm>
#include <cstring>

#include "changes.h"
#include "zorb/run_state.h"
#include "zorb/screen_device.h"
#include "font_data.h"
#include "zorb/handles.h"

namespace zorb::text {

namespace {

const sysfont::Font& font() { return sysfont::kSystemFont; }

// Adding 127 before dividing by 255 rounds to the nearest value, and a = 0 or 255 gives dst or src
// exactly. With dst 100, src 200 and a 128: (12700 + 25600 + 127) / 255 = 150.
inline uint8_t mix(uint8_t dst, uint8_t src, unsigned a) {
  return uint8_t((unsigned(dst) * (255 - a) + unsigned(src) * a + 127) / 255);
}

inline Pixel blend(Pixel dst, Pixel src, unsigned a) {
  if (a == 255) return src;
  return make_pixel(mix(pixel_r(dst), pixel_r(src), a), mix(pixel_g(dst), pixel_g(src), a),
                    mix(pixel_b(dst), pixel_b(src), a));
}

// Where a DC may draw, in surface coordinates, narrowed by `limit`.
Region drawable(const DC& dc, const Rect* limit) {
  Region clip = dc.clip;
  // draw_glyph writes through row pointers with no bounds check of its own, so the clip must not
  // reach past the surface.
  clip.intersect(dc.surface->bounds());
  if (limit) clip.intersect(limit->offset(dc.org_x, dc.org_y));
  return clip;
}

// Draws one glyph and widens `drawn` by what it covered.
void draw_glyph(Surface& s, const Region& clip, int pen_x, int cell_y,
                const sysfont::Glyph& g, Pixel color, Rect& drawn) {
  if (g.w == 0 || g.h == 0) return;
  const Rect box = Rect::xywh(pen_x + g.x, cell_y + g.y, g.w, g.h);
  const uint8_t* cov = font().coverage + g.offset;
  for (const Rect& c : clip.rects()) {
    const Rect r = box.intersect(c);
    if (r.empty()) continue;
    drawn = drawn.empty() ? r
                          : Rect{std::min(drawn.left, r.left), std::min(drawn.top, r.top),
                                 std::max(drawn.right, r.right), std::max(drawn.bottom, r.bottom)};
    for (int y = r.top; y < r.bottom; ++y) {
      // Coverage is one byte per pixel in rows of g.w, so a clipped glyph starts partway in: 3
      // rows down and 2 pixels right in a glyph 8 wide is byte 26.
      const uint8_t* src = cov + size_t(y - box.top) * g.w + size_t(r.left - box.left);
      Pixel* dst = s.row(y) + r.left;
      for (int x = r.left; x < r.right; ++x, ++src, ++dst) {
        if (*src) *dst = blend(*dst, color, *src);
      }
    }
  }
}

}  // namespace

int line_height() { return font().height; }

int width(const char* s, int n) {
  int w = 0;
  // The cast keeps bytes from 0x80 up from becoming negative glyph indexes where char is signed.
  for (int i = 0; i < n; ++i) w += font().glyph(uint8_t(s[i])).advance;
  return w;
}

std::vector<Line> layout(const char* s, int n, UINT format, int max_width) {
  // Paragraphs: the text between explicit line breaks.
  std::vector<Line> paragraphs(1);
  const bool single = format & DT_SINGLELINE;
  const bool prefix = !(format & DT_NOPREFIX);
  for (int i = 0; i < n; ++i) {
    const char c = s[i];
    if (c == '\r' || c == '\n') {
      if (single) continue;
      if (c == '\r' && i + 1 < n && s[i + 1] == '\n') ++i;
      paragraphs.emplace_back();
      continue;
    }
    Line& p = paragraphs.back();
    if (prefix && c == '&') {
      if (i + 1 >= n) break;  // a lone trailing '&' shows nothing
      const char next = s[i + 1];
      if (next == '\r' || next == '\n') continue;  // drop the '&' only
      ++i;
      // Only the first prefix is kept, as an index into the text with its '&' signs removed: "Save
      // &As" gives "Save As" and 5. A doubled '&&' adds one plain '&' and underlines nothing.
      if (next != '&' && p.underline < 0) p.underline = int(p.chars.size());
      p.chars.push_back(next);
      continue;
    }
    p.chars.push_back(c);
  }

  std::vector<Line> lines;
  for (Line& p : paragraphs) {
    p.width = width(p.chars);
    if (!(format & DT_WORDBREAK) || single || p.width <= max_width) {
      lines.push_back(std::move(p));
      continue;
    }
    // Greedy breaking at blanks; a word wider than the line stands alone.
    const std::string& t = p.chars;
    const size_t len = t.size();
    size_t start = 0;
    while (start < len) {
      size_t end = start;
      // Each pass takes the blanks before a word and the word itself, then measures from the
      // line's start. With characters 10 wide and max_width 50, "aa bb cc" measures 20, 50 and 80,
      // so the line ends after "bb" and "cc" starts the next.
      for (size_t scan = start; scan < len;) {
        size_t wend = scan;
        while (wend < len && t[wend] == ' ') ++wend;
        while (wend < len && t[wend] != ' ') ++wend;
        const int w = width(t.data() + start, int(wend - start));
        if (w > max_width && end > start) break;
        end = wend;
        scan = wend;
        // An overwide first word is accepted whole, so end always moves past start and the outer
        // loop finishes.
        if (w > max_width) break;
      }
      Line l;
      l.chars = t.substr(start, end - start);
      while (!l.chars.empty() && l.chars.back() == ' ') l.chars.pop_back();
      if (p.underline >= int(start) && p.underline < int(start + l.chars.size()))
        l.underline = p.underline - int(start);
      // Measured again without the trailing blanks, which would otherwise shift centred and
      // right-aligned text.
      l.width = width(l.chars);
      lines.push_back(std::move(l));
      start = end;
      while (start < len && t[start] == ' ') ++start;  // blanks at a break vanish
    }
    if (len == 0) lines.emplace_back();
  }
  return lines;
}

void draw_line(DC& dc, int x, int y, const Line& line, const Rect* limit) {
  if (!dc.surface) return;
  const Region clip = drawable(dc, limit);
  if (clip.empty()) return;
  Surface& s = device_for(*dc.surface).pixels();  // glyphs blend with what is there
  const int sx = x + dc.org_x;
  const int sy = y + dc.org_y;
  const Rect cell = Rect::xywh(sx, sy, line.width, font().height);
  // The background goes down first because glyph edges are blended with the pixels beneath them.
  // The filled cell is line.width wide, so callers must have set that.
  if (dc.bk_mode == OPAQUE) {
    Region fill(cell);
    fill.intersect(clip);
    fill_changed(s, fill, pixel_of(dc.bk_color));
  }
  const Pixel color = pixel_of(dc.text_color);
  int pen = sx;
  Rect drawn;
  for (size_t i = 0; i < line.chars.size(); ++i) {
    const sysfont::Glyph& g = font().glyph(uint8_t(line.chars[i]));
    draw_glyph(s, clip, pen, sy, g, color, drawn);
    if (int(i) == line.underline) {
      Region u(Rect::xywh(pen, sy + font().ascent + 1, g.advance, 1));
      u.intersect(clip);
      fill_changed(s, u, color);
    }
    pen += g.advance;
  }
  // draw_glyph wrote its pixels directly, so the box around them is reported once for the whole
  // line.
  mark_changed(s, drawn);
}

}  // namespace zorb::text

using namespace zorb;

BOOL TextOut(HDC hdc, int x, int y, LPCSTR lpString, int nCount) {
  DC* dc = handles().get<DC>(hdc);
  if (!dc || (!lpString && nCount > 0)) return FALSE;
  if (nCount <= 0) return TRUE;
  text::Line line;
  // The bytes are taken as they are: '&' and line breaks get no special handling here, unlike in
  // layout().
  line.chars.assign(lpString, size_t(nCount));
  line.width = text::width(line.chars);
  text::draw_line(*dc, x, y, line, nullptr);
  return TRUE;
}

DWORD GetTextExtent(HDC hdc, LPCSTR lpString, int nCount) {
  if (!handles().get<DC>(hdc)) return 0;
  const int w = (lpString && nCount > 0) ? text::width(lpString, nCount) : 0;
  return DWORD(MAKELONG(w, text::line_height()));
}

int DrawText(HDC hDC, LPCSTR lpString, int nCount, LPRECT lpRect, UINT uFormat) {
  DC* dc = handles().get<DC>(hDC);
  if (!dc || !lpRect) return 0;
  // Null text is laid out as one empty line, so the call still returns one line height.
  if (!lpString) nCount = 0;
  else if (nCount < 0) nCount = int(std::strlen(lpString));

  const Rect box{lpRect->left, lpRect->top, lpRect->right, lpRect->bottom};
  const std::vector<text::Line> lines = text::layout(lpString, nCount, uFormat, box.width());
  const int lh = text::line_height();
  const int height = int(lines.size()) * lh;

  if (uFormat & DT_CALCRECT) {
    int widest = 0;
    for (const text::Line& l : lines) widest = std::max(widest, l.width);
    lpRect->right = short(lpRect->left + widest);
    lpRect->bottom = short(lpRect->top + height);
    return height;
  }

  int y = box.top;
  if (uFormat & DT_SINGLELINE) {
    // A line taller than the box can get a negative offset and start above it; passing &box as the
    // limit below cuts off the overhang.
    if (uFormat & DT_VCENTER) y = box.top + (box.height() - lh) / 2;
    else if (uFormat & DT_BOTTOM) y = box.bottom - lh;
  }
  for (const text::Line& l : lines) {
    int x = box.left;
    if (uFormat & DT_CENTER) x = box.left + (box.width() - l.width) / 2;
    else if (uFormat & DT_RIGHT) x = box.right - l.width;
    text::draw_line(*dc, x, y, l, &box);
    y += lh;
  }
  return height;
}
