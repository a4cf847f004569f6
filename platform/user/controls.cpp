// Registration of the system's window classes.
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

}  // namespace

void register_system_classes() {
  // The controls paint every pixel they own, so they need no background.
  register_one(kButtonClass, button_proc, 0, 0);
  register_one(kStaticClass, static_proc, 0, 0);
  register_one(kScrollBarClass, scrollbar_proc, 0, 0);
  register_one(kMessageBoxClass, msgbox_proc, CS_DBLCLKS, HBRUSH(COLOR_WINDOW + 1));
}

}  // namespace zorb
