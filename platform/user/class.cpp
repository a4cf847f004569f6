// Window classes: registration and lookup by name.
#include <strings.h>

#include <memory>
#include <vector>

#include "user_core.h"

namespace zorb {

namespace {

// One table holds the registered classes: registration appends to it and lookup scans it. Entries
// are held by pointer, so a WindowClass* handed out stays valid while the table grows, until
// classes_reset() clears it.
std::vector<std::unique_ptr<WindowClass>>& class_table() {
  static std::vector<std::unique_ptr<WindowClass>> table;
  return table;
}

}  // namespace

WindowClass* find_window_class(LPCSTR name) {
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  for (auto& c : class_table())
    if (strcasecmp(c->name.c_str(), name) == 0) return c.get();
  return nullptr;
}

void classes_reset() { class_table().clear(); }

}  // namespace zorb

using namespace zorb;

BOOL RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc)
    return FALSE;
  // Lookup ignores case, so once "Button" is registered, "BUTTON" is refused too.
  if (find_window_class(wc->lpszClassName)) return FALSE;
  auto c = std::make_unique<WindowClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->instance = wc->hInstance;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  // A zero hInstance marks a system class.
  c->system = wc->hInstance == 0;
  class_table().push_back(std::move(c));
  return TRUE;
}
