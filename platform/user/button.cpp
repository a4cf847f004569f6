// The "Button" class: push buttons, check boxes, option (radio) buttons and
// group boxes.
#include <algorithm>
#include <cmath>
#include <string>

#include "zorb/gdi.h"
#include "ui_draw.h"
#include "ui_internal.h"
#include "user_core.h"

namespace zorb {

namespace {

using ui::sys_color;

constexpr int kBoxSize = 12;  // check box square and option circle
constexpr int kBoxGap = 4;    // between the box and the text
// The bits of the BM_GETSTATE answer: the check value in the lowest two, then pushed, then focus.
// A checked box with the focus answers 1 + 8 = 9.
constexpr WPARAM kStateChecks = 0x0003;
constexpr WPARAM kStatePushed = 0x0004;
constexpr WPARAM kStateFocus = 0x0008;

// Kept in the window's extra data from WM_CREATE on, so a pointer to it must be fetched again
// after a call that may destroy the window.
struct ButtonState {
  int check = 0;         // 0 clear, 1 checked, 2 indeterminate
  bool pushed = false;   // drawn pressed in
  bool focus = false;
  Press press;           // the mouse went down on it and holds it
  bool space = false;     // the space bar is held on it
  // Set for Return, Escape and Tab to go to the parent's WM_KEYDOWN instead of DefWindowProc.
  bool keys_to_parent = false;
};

ButtonState* state_of(HWND h) { return window_extra<ButtonState>(h); }

// The low four bits of the style are one number, not separate flags, so kinds are compared for
// equality and not tested bit by bit.
int kind_of(DWORD style) { return int(style & 0x0F); }

bool is_checkbox(int kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
         kind == BS_AUTO3STATE;
}
bool is_radio(int kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }

Rect inset(const Rect& r, int d) { return {r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// The rectangle that a line of text takes when centred in `r`, for the
// focus mark around it.
Rect centred_text_box(const Rect& r, int text_w) {
  // Text wider than `r` gives an x left of it, so callers clip the result. In a width of 75, a
  // text of 31 starts 22 pixels in.
  const int lh = text::line_height();
  const int x = r.left + (r.width() - text_w) / 2;
  const int y = r.top + (r.height() - lh) / 2;
  return {x, y, x + text_w, y + lh};
}

void draw_push(ui::Painter& p, const Rect& r, const ButtonState& s, const std::string& label,
               bool is_default, bool enabled) {
  if (r.width() < 2 || r.height() < 2) return;
  const COLORREF edge = sys_color(COLOR_WINDOWFRAME);
  // The outline leaves the corner pixels alone, which rounds the button off.
  p.hline(r.left + 1, r.right - 1, r.top, edge);
  p.hline(r.left + 1, r.right - 1, r.bottom - 1, edge);
  p.vline(r.left, r.top + 1, r.bottom - 1, edge);
  p.vline(r.right - 1, r.top + 1, r.bottom - 1, edge);
  // The face shrinks as frames are added: one pixel for the outline and one more for the second
  // frame of a default button.
  Rect face = inset(r, 1);
  if (is_default) {
    p.frame(face, edge);
    face = inset(face, 1);
  }
  p.fill(face, sys_color(COLOR_BTNFACE));
  int shift = 0;
  if (s.pushed) {
    p.hline(face.left, face.right, face.top, sys_color(COLOR_BTNSHADOW));
    p.vline(face.left, face.top, face.bottom, sys_color(COLOR_BTNSHADOW));
    // The label and its focus mark move two pixels right and down together, while the face stays
    // where it is.
    shift = 2;
  } else {
    p.bevel(face, sys_color(COLOR_BTNHIGHLIGHT), sys_color(COLOR_BTNSHADOW), 2);
  }
  const Rect area = face.offset(shift, shift);
  p.text(area, label, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
         sys_color(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  if (s.focus && !label.empty()) {
    Rect f = centred_text_box(area, ui::Painter::text_width(label));
    f = {f.left - 2, f.top, f.right + 2, f.bottom};
    // Keeps the mark off the two-pixel bevel even when the label is wider than the button.
    f = f.intersect(inset(face, 2));
    p.dotted_frame(f, sys_color(COLOR_BTNTEXT));
  }
}

// The option button's circle: a ring and, when checked, a dot, from the
// distance of each pixel's centre to the circle's centre.
void draw_radio_mark(ui::Painter& p, int x0, int y0, bool thick, bool checked, COLORREF ink) {
  // With a box of 12 the centre is 5.5 and the outer radius 6; the ring begins at 4.8, or at 3.8
  // when thick. Pixel (0, 5) lies about 5.52 away and is ring; corner (0, 0) lies about 7.8 away
  // and keeps the background.
  const float c = (kBoxSize - 1) / 2.0f;
  const float outer = kBoxSize / 2.0f;
  const float inner = outer - (thick ? 2.2f : 1.2f);
  for (int y = 0; y < kBoxSize; ++y)
    for (int x = 0; x < kBoxSize; ++x) {
      const float d = std::hypot(float(x) - c, float(y) - c);
      if (d >= outer) continue;
      if (d >= inner)
        p.pixel(x0 + x, y0 + y, ink);
      else if (checked && d < 2.6f)
        p.pixel(x0 + x, y0 + y, ink);
      else
        p.pixel(x0 + x, y0 + y, sys_color(COLOR_WINDOW));
    }
}

void draw_check_mark(ui::Painter& p, int x0, int y0, bool thick, int check, COLORREF ink) {
  const Rect box = Rect::xywh(x0, y0, kBoxSize, kBoxSize);
  p.fill(box, sys_color(COLOR_WINDOW));
  p.frame(box, ink, thick ? 2 : 1);
  if (check == 0) return;
  // The indeterminate state shows the same X in grey, so on a disabled box, whose ink is grey
  // already, it looks like a checked one.
  const COLORREF x_ink = check == 2 ? sys_color(COLOR_GRAYTEXT) : ink;
  // An X from corner to corner inside the frame.
  for (int i = 2; i < kBoxSize - 2; ++i) {
    // For a box of 12, i runs from 2 to 9, which just clears a frame two pixels thick. The first
    // step sets (2, 2) and (9, 2), the last (9, 9) and (2, 9).
    p.pixel(x0 + i, y0 + i, x_ink);
    p.pixel(x0 + kBoxSize - 1 - i, y0 + i, x_ink);
  }
}

void draw_check_or_radio(ui::Painter& p, const Rect& r, const ButtonState& s,
                         const std::string& label, bool radio, bool enabled) {
  p.fill(r, sys_color(COLOR_WINDOW));
  const int by = r.top + (r.height() - kBoxSize) / 2;
  const COLORREF ink = sys_color(enabled ? COLOR_WINDOWFRAME : COLOR_GRAYTEXT);
  if (radio)
    draw_radio_mark(p, r.left, by, s.pushed, s.check != 0, ink);
  else
    draw_check_mark(p, r.left, by, s.pushed, s.check, ink);
  const Rect area{r.left + kBoxSize + kBoxGap, r.top, r.right, r.bottom};
  p.text(area, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE,
         sys_color(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  if (s.focus && !label.empty()) {
    const int lh = text::line_height();
    const int ty = area.top + (area.height() - lh) / 2;
    Rect f{area.left - 1, ty - 1, area.left + ui::Painter::text_width(label) + 1, ty + lh + 1};
    // The mark starts one pixel left of the text area, so the clip is moved left by one too;
    // otherwise its left side would be cut off.
    p.dotted_frame(f.intersect(area.offset(-1, 0)), sys_color(COLOR_WINDOWTEXT));
  }
}

void draw_group(ui::Painter& p, const Rect& r, const std::string& label, bool enabled) {
  const int lh = text::line_height();
  // The top line runs at half the height of the label, which then interrupts it.
  const int line_y = r.top + lh / 2;
  const COLORREF edge = sys_color(COLOR_WINDOWFRAME);
  p.hline(r.left, r.right, line_y, edge);
  p.hline(r.left, r.right, r.bottom - 1, edge);
  p.vline(r.left, line_y, r.bottom, edge);
  p.vline(r.right - 1, line_y, r.bottom, edge);
  if (label.empty()) return;
  const int tw = ui::Painter::text_width(label);
  // Wipes the line from two pixels before the label to two after it, but stops short of the right
  // border when the label is long.
  const Rect cell{r.left + 6, r.top, std::min(r.left + 8 + tw + 2, r.right - 1), r.top + lh};
  p.fill(cell, sys_color(COLOR_WINDOW));
  p.text({r.left + 8, r.top, r.right - 1, r.top + lh}, label, DT_LEFT | DT_SINGLELINE,
         sys_color(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
}

// Kinds that are neither group box, check box nor option button are all drawn as push buttons.
void paint(HWND h, const ControlLook& l) {
  ButtonState* s = state_of(h);
  if (!s) return;
  const int kind = kind_of(l.style);
  if (kind == BS_GROUPBOX)
    draw_group(l.p, l.r, l.text, l.enabled);
  else if (is_checkbox(kind) || is_radio(kind))
    draw_check_or_radio(l.p, l.r, *s, l.text, is_radio(kind), l.enabled);
  else
    draw_push(l.p, l.r, *s, l.text, kind == BS_DEFPUSHBUTTON, l.enabled);
}

void redraw(HWND h) { redraw_control(h, paint); }

// Redraws on a change only, so mouse moves that stay on one side of the button's edge cost no
// painting.
void set_pushed(HWND h, ButtonState& s, bool pushed) {
  if (s.pushed == pushed) return;
  s.pushed = pushed;
  redraw(h);
}

// Clears the other automatic option buttons of the group: the siblings from
// the nearest WS_GROUP window at or before this one up to the next WS_GROUP.
void clear_radio_group(HWND h) {
  Window* w = window_of(h);
  Window* parent = w ? window_of(w->parent) : nullptr;
  if (!parent) return;
  const std::vector<HWND>& sib = parent->children;  // in creation order
  auto self = std::find(sib.begin(), sib.end(), h);
  if (self == sib.end()) return;
  // Without a WS_GROUP on the way back, the group starts at the first sibling. With A and D marked
  // in A B C D, a click on C walks back to A, clears A and B, and stops at D.
  auto first = self;
  while (first != sib.begin() && !(window_style(*first) & WS_GROUP)) --first;
  for (auto it = first; it != sib.end(); ++it) {
    if (it != first && (window_style(*it) & WS_GROUP)) break;
    if (*it == h || kind_of(window_style(*it)) != BS_AUTORADIOBUTTON) continue;
    ButtonState* o = state_of(*it);
    if (o && o->check) {
      o->check = 0;
      redraw(*it);
    }
  }
}

// The automatic kinds change their check before the parent hears of the click, so a BM_GETCHECK
// sent from its WM_COMMAND handler reads the new value. Other kinds only notify and leave the
// check to the parent.
void click(HWND h) {
  ButtonState* s = state_of(h);
  if (!s) return;
  const int kind = kind_of(window_style(h));
  switch (kind) {
    case BS_AUTOCHECKBOX:
      s->check = s->check ? 0 : 1;
      redraw(h);
      break;
    case BS_AUTO3STATE:
      // Goes round 0, 1, 2 and back to 0.
      s->check = (s->check + 1) % 3;
      redraw(h);
      break;
    case BS_AUTORADIOBUTTON:
      // Done even when this button is already checked, because BM_SETCHECK leaves the siblings
      // alone and may have left two of them checked.
      clear_radio_group(h);
      if (!s->check) {
        s->check = 1;
        redraw(h);
      }
      break;
    default:
      break;
  }
  // The parent may destroy this button while it handles the command.
  const HWND parent = GetParent(h);
  const WPARAM id = WPARAM(GetDlgCtrlID(h));
  // Comes last because the state may be gone on return; callers of click touch nothing of the
  // button afterwards either.
  SendMessage(parent, WM_COMMAND, id, MAKELONG(h, BN_CLICKED));
}

bool inside(HWND h, LPARAM lp) {
  // The words are read as signed, since a held press can follow the mouse outside the button:
  // 0xFFFB is 5 pixels left of it, not 65531 to the right.
  const int x = short(LOWORD(lp)), y = short(HIWORD(lp));
  const Rect c = client_screen_rect(h);
  return Rect{0, 0, c.width(), c.height()}.contains(x, y);
}

}  // namespace

void button_set_keys_to_parent(HWND button, bool on) {
  if (ButtonState* s = state_of(button)) s->keys_to_parent = on;
}

// A press by mouse or space bar sets `pushed` on the way down and clicks on the way up if it is
// still set. Moving the held mouse off the button clears it and moving back sets it again, so a
// release outside does nothing.
LRESULT button_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = window_of(h);
  if (!w) return 0;
  if (msg == WM_CREATE) {
    w->extra = ButtonState{};
    return 0;
  }
  // Messages that arrive before WM_CREATE has stored the state get default handling.
  ButtonState* s = state_of(h);
  if (!s) return DefWindowProc(h, msg, wp, lp);
  const int kind = kind_of(w->style);
  const bool group = kind == BS_GROUPBOX;

  // A group box paints only its frame and keeps its inside.
  if (LRESULT r = 0; control_paint_message(h, msg, paint, r)) return r;
  switch (msg) {
    case WM_NCHITTEST:
      // A group box only frames the controls inside it; the mouse is theirs.
      if (group) return HTTRANSPARENT;
      return DefWindowProc(h, msg, wp, lp);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (group) return 0;
      SetFocus(h);
      // SetFocus sends messages whose handlers may destroy this button, so the old pointer cannot
      // be used after it.
      s = state_of(h);
      if (!s) return 0;
      press_start(h, s->press, 1);
      set_pushed(h, *s, true);
      return 0;
    case WM_MOUSEMOVE:
      if (press_follow(s->press, inside(h, lp))) set_pushed(h, *s, s->press.over);
      return 0;
    case WM_LBUTTONUP: {
      if (!s->press.active()) return 0;
      press_follow(s->press, inside(h, lp));
      // Read before the next line clears `pushed`. A BM_SETSTATE of 0 during the press therefore
      // also prevents the click.
      const bool hit = press_finish(h, s->press) && s->pushed;
      // The button is drawn released before the click, since the click may end its life.
      set_pushed(h, *s, false);
      if (hit) click(h);
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_SPACE && !group) {
        // A held key repeats WM_KEYDOWN, and only the first one counts. While the mouse holds the
        // button, the space bar is swallowed without effect.
        if (!s->space && !s->press.active()) {
          s->space = true;
          set_pushed(h, *s, true);
        }
        return 0;
      }
      if (s->keys_to_parent && (wp == VK_RETURN || wp == VK_ESCAPE || wp == VK_TAB))
        return SendMessage(GetParent(h), WM_KEYDOWN, wp, lp);
      return DefWindowProc(h, msg, wp, lp);
    case WM_KEYUP:
      if (wp == VK_SPACE && s->space) {
        s->space = false;
        const bool hit = s->pushed;
        set_pushed(h, *s, false);
        if (hit) click(h);
        return 0;
      }
      return DefWindowProc(h, msg, wp, lp);
    case WM_SETFOCUS:
      if (!s->focus) {
        s->focus = true;
        redraw(h);
      }
      return 0;
    case WM_KILLFOCUS:
      // Forgetting the space bar and the press here means that a release arriving after the focus
      // has gone does not click.
      s->space = false;
      if (s->press.active()) press_cancel(h, s->press);
      s->focus = false;
      // Set directly and not through set_pushed, so that one redraw shows the lost focus and the
      // release together.
      s->pushed = false;
      redraw(h);
      return 0;
    case BM_GETCHECK:
      return (is_checkbox(kind) || is_radio(kind)) ? s->check : 0;
    case BM_SETCHECK: {
      if (!is_checkbox(kind) && !is_radio(kind)) return 0;
      const bool three = kind == BS_3STATE || kind == BS_AUTO3STATE;
      // Three-state kinds cut larger values to 2, so 5 becomes 2; for the others any non-zero
      // value, 2 included, becomes 1.
      const int v = three ? std::min<int>(wp, 2) : (wp ? 1 : 0);
      if (v != s->check) {
        s->check = v;
        redraw(h);
      }
      return 0;
    }
    case BM_GETSTATE:
      return LRESULT((WPARAM(s->check) & kStateChecks) | (s->pushed ? kStatePushed : 0) |
                     (s->focus ? kStateFocus : 0));
    case BM_SETSTATE:
      // Changes the look alone: no click follows and the parent is not told.
      set_pushed(h, *s, wp != 0);
      return 0;
    case WM_NCDESTROY:
      press_cancel(h, s->press);
      return 0;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace zorb
