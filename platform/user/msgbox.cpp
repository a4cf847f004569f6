// MessageBox: a modal window with a caption, the text and a row of push
// buttons, centred on the screen, its owner disabled while it is up.
#include <algorithm>
#include <string>
#include <vector>

#include "zorb/gdi.h"
#include "ui_draw.h"
#include "ui_internal.h"
#include "user_core.h"
#include "zorb/run_state.h"
#include "zorb/trace.h"

namespace zorb {

namespace {

constexpr UINT kTypeMask = 0x000F;
constexpr UINT kDefButtonMask = 0x0F00;
constexpr UINT kOkCancel = 1, kAbortRetryIgnore = 2, kYesNoCancel = 3, kYesNo = 4,
               kRetryCancel = 5;
constexpr int kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7;

constexpr int kMarginX = 20;     // text and buttons to the sides
constexpr int kMarginTop = 14;   // client top to text
constexpr int kTextToButtons = 14;
constexpr int kMarginBottom = 12;
constexpr int kButtonW = 70;
constexpr int kButtonH = 26;
constexpr int kButtonGap = 12;
constexpr UINT kTextFormat = DT_WORDBREAK | DT_NOPREFIX;

struct ButtonDef {
  int id;
  const char* label;
};

struct ButtonSet {
  std::vector<ButtonDef> buttons;
  int escape_id;  // what Escape and closing mean; 0: they do nothing
};

ButtonSet button_set(UINT type) {
  switch (type & kTypeMask) {
    case kOkCancel: return {{{IDOK, "OK"}, {IDCANCEL, "Cancel"}}, IDCANCEL};
    case kAbortRetryIgnore:
      return {{{kIdAbort, "&Abort"}, {kIdRetry, "&Retry"}, {kIdIgnore, "&Ignore"}}, 0};
    case kYesNoCancel:
      return {{{kIdYes, "&Yes"}, {kIdNo, "&No"}, {IDCANCEL, "Cancel"}}, IDCANCEL};
    case kYesNo: return {{{kIdYes, "&Yes"}, {kIdNo, "&No"}}, 0};
    case kRetryCancel: return {{{kIdRetry, "&Retry"}, {IDCANCEL, "Cancel"}}, IDCANCEL};
    default: return {{{IDOK, "OK"}}, IDOK};
  }
}

// What a box keeps while it is up. `done` and `result` live in the
// MessageBox call that runs the box's loop.
struct BoxState {
  std::string text;
  int text_top = 0;
  int text_width = 0;
  std::vector<std::pair<HWND, int>> buttons;  // handle, id
  HWND default_button = 0;
  int escape_id = 0;
  bool* done = nullptr;
  int* result = nullptr;
};

BoxState* box_of(HWND h) { return window_extra<BoxState>(h); }

void finish(BoxState& b, int id) {
  if (b.done && !*b.done) {
    *b.result = id;
    *b.done = true;
  }
}

int focused_button_id(const BoxState& b) {
  const HWND f = GetFocus();
  for (auto& [h, id] : b.buttons)
    if (h == f) return id;
  for (auto& [h, id] : b.buttons)
    if (h == b.default_button) return id;
  return b.buttons.empty() ? IDOK : b.buttons.front().second;
}

void focus_next_button(const BoxState& b) {
  if (b.buttons.empty()) return;
  const HWND f = GetFocus();
  size_t i = 0;
  while (i < b.buttons.size() && b.buttons[i].first != f) ++i;
  SetFocus(b.buttons[(i + 1) % b.buttons.size()].first);
}

void paint(HWND h) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(h, &ps);
  if (BoxState* b = box_of(h)) {
    const Rect c = client_screen_rect(h);
    ui::Painter p(hdc);
    const int left = (c.width() - b->text_width) / 2;
    p.text({left, b->text_top, left + b->text_width, c.height()}, b->text,
           kTextFormat | DT_CENTER, ui::sys_color(COLOR_WINDOWTEXT));
  }
  EndPaint(h, &ps);
}

}  // namespace

LRESULT msgbox_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  BoxState* b = box_of(h);
  if (!b) return DefWindowProc(h, msg, wp, lp);
  switch (msg) {
    case WM_PAINT:
      paint(h);
      return 0;
    case WM_COMMAND:
      for (auto& [bh, id] : b->buttons)
        if (id == int(wp)) finish(*b, id);
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_RETURN) finish(*b, focused_button_id(*b));
      else if (wp == VK_ESCAPE && b->escape_id) finish(*b, b->escape_id);
      else if (wp == VK_TAB) focus_next_button(*b);
      return 0;
    case WM_SETFOCUS:
      // The box passes the focus on to its button.
      if (b->default_button) SetFocus(b->default_button);
      return 0;
    case WM_CLOSE:
      if (b->escape_id) finish(*b, b->escape_id);
      return 0;
    case WM_DESTROY:
      // Destroyed from outside (its owner went): the loop must still end.
      finish(*b, b->escape_id ? b->escape_id : focused_button_id(*b));
      return 0;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

int message_box(HWND hWndParent, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  if (!platform_running()) return 0;

  const std::string text = lpText ? lpText : "";
  const std::string caption = lpCaption ? lpCaption : "Error";
  const ButtonSet set = button_set(uType);
  const HWND owner = IsWindow(hWndParent) ? top_level_of(hWndParent) : 0;

  // Size the box to its text, broken to at most five eighths of the screen.
  const int max_text_w = std::max(200, screen().width * 5 / 8);
  int text_w = 0;
  const auto lines = text::layout(text.data(), int(text.size()), kTextFormat, max_text_w);
  for (const auto& l : lines) text_w = std::max(text_w, l.width);
  const int text_h = int(lines.size()) * text::line_height();
  const int n = int(set.buttons.size());
  const int row_w = n * kButtonW + (n - 1) * kButtonGap;
  const int title_w = ui::Painter::text_width(caption, false) + kCaption + 2 * kMarginX;
  const int client_w = std::max({text_w + 2 * kMarginX, row_w + 2 * kMarginX, title_w});
  const int client_h = kMarginTop + text_h + kTextToButtons + kButtonH + kMarginBottom;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME;
  const int win_w = client_w + 2 * kDlgFrame;
  const int win_h = client_h + 2 * kDlgFrame + kCaption;
  const int x = (screen().width - win_w) / 2;
  const int y = (screen().height - win_h) / 2;

  HWND box =
      create_window(kMessageBoxClass, caption.c_str(), style, x, y, win_w, win_h, owner, 0, 0);
  if (!box) return 0;

  bool done = false;
  int result = set.escape_id ? set.escape_id : set.buttons.front().id;
  {
    BoxState st;
    st.text = text;
    st.text_top = kMarginTop;
    st.text_width = text_w;
    st.escape_id = set.escape_id;
    st.done = &done;
    st.result = &result;
    window_of(box)->extra = std::move(st);
  }
  size_t def = std::min<size_t>((uType & kDefButtonMask) >> 8, set.buttons.size() - 1);
  const int bx = (client_w - row_w) / 2;
  const int by = client_h - kMarginBottom - kButtonH;
  for (int i = 0; i < n; ++i) {
    const ButtonDef& d = set.buttons[size_t(i)];
    const DWORD bs = WS_CHILD | WS_VISIBLE | (size_t(i) == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND bh = create_window(kButtonClass, d.label, bs, bx + i * (kButtonW + kButtonGap), by,
                            kButtonW, kButtonH, box, HMENU(d.id), 0);
    if (!bh) continue;
    button_set_keys_to_parent(bh, true);
    if (BoxState* b = box_of(box)) {
      b->buttons.emplace_back(bh, d.id);
      if (size_t(i) == def) b->default_button = bh;
    }
  }

  // The owner takes no input while the box is up.
  const bool owner_was_enabled = owner && IsWindowEnabled(owner);
  if (owner_was_enabled) EnableWindow(owner, FALSE);
  show_window(box, SW_SHOWNORMAL);
  if (BoxState* b = box_of(box); b && b->default_button) SetFocus(b->default_button);
  UpdateWindow(box);

  modal_loop(done);

  if (owner_was_enabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (BoxState* b = box_of(box)) {
    b->done = nullptr;  // the loop is over; nothing may reach this frame now
    b->result = nullptr;
    destroy_window(box);
  }
  return result;
}

}  // namespace zorb

using namespace zorb;

int MessageBox(HWND hWndParent, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  TraceRecord("MessageBox").str("text", lpText).str("caption", lpCaption).emit();
  return message_box(hWndParent, lpText, lpCaption, uType);
}

// The platform has no speaker: the beep is the call itself, in the trace.
void MessageBeep(UINT uType) { TraceRecord("MessageBeep").num("type", uType).emit(); }
