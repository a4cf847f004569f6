// What the system controls share: their registration, the preamble of their
// painting and the tracking of a press of the mouse.
#include "ui_internal.h"
#include "user_core.h"

namespace zorb {

namespace {

void register_one(const char* name, WNDPROC proc, UINT style, HBRUSH background) {
  WNDCLASS wc{};
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = 0;  // owned by the system
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

void paint_on(HWND h, HDC hdc, ControlPainter paint) {
  ui::Painter p(hdc);
  if (!p.ok()) return;
  const Rect c = client_screen_rect(h);
  const ControlLook look{p, Rect{0, 0, c.width(), c.height()}, window_style(h), window_text(h),
                         IsWindowEnabled(h) != FALSE};
  paint(h, look);
}

}  // namespace

void register_system_classes() {
  // The controls paint every pixel they own, so they need no background.
  register_one(kButtonClass, button_proc, 0, 0);
  register_one(kStaticClass, static_proc, 0, 0);
  register_one(kScrollBarClass, scrollbar_proc, 0, 0);
  register_one(kMessageBoxClass, msgbox_proc, CS_DBLCLKS, HBRUSH(COLOR_WINDOW + 1));
  register_one(kMenuClass, menu_proc, 0, 0);
}

bool control_paint_message(HWND h, UINT msg, ControlPainter paint, LRESULT& result) {
  switch (msg) {
    case WM_ERASEBKGND:
      result = 1;  // the painting covers what needs covering
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const HDC hdc = BeginPaint(h, &ps);
      paint_on(h, hdc, paint);
      EndPaint(h, &ps);
      result = 0;
      return true;
    }
    default:
      return false;
  }
}

void redraw_control(HWND h, ControlPainter paint) {
  if (!IsWindowVisible(h)) return;
  const HDC hdc = GetDC(h);
  if (!hdc) return;
  paint_on(h, hdc, paint);
  ReleaseDC(h, hdc);
}

void press_start(HWND h, Press& p, int part) {
  SetCapture(h);
  p.part = part;
  p.over = true;
}

bool press_follow(Press& p, bool over) {
  if (!p.active() || p.over == over) return false;
  p.over = over;
  return true;
}

bool press_finish(HWND h, Press& p) {
  const bool click = p.active() && p.over;
  press_cancel(h, p);
  return click;
}

void press_cancel(HWND h, Press& p) {
  p = Press{};
  if (GetCapture() == h) ReleaseCapture();
}

}  // namespace zorb
