// Popup menus: a window of the menu class that lists items, tracked in the
// one modal loop until an item is chosen or the menu is left; the program's
// own popup menus (CreatePopupMenu, AppendMenu, TrackPopupMenu) and the
// system menu of a window with WS_SYSMENU are both shown this way.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "ui_draw.h"
#include "ui_internal.h"
#include "user_core.h"
#include "zorb/gdi.h"
#include "zorb/run_state.h"

namespace zorb {

namespace {

// Layout of an item row.
constexpr int kItemHeight = 18;       // SM_CYMENU
constexpr int kSeparatorHeight = 8;   // with its line across the middle
constexpr int kTextLeft = 16;         // room for a check mark before the text
constexpr int kAccelGap = 24;         // between the text and its accelerator
constexpr int kTextRight = 16;
constexpr uint64_t kDoubleClickMs = 500;

using ui::sys_color;

// Where an item's text and its accelerator ("Alt+F4", after a tab) start.
struct Row {
  Rect r;  // in the menu window's client coordinates
  std::string label, accel;
  int mnemonic = 0;  // the upper-case character after '&', 0 for none
};

struct MenuWindow {
  std::vector<MenuItem> items;
  std::vector<Row> rows;
  int accel_x = 0;
  int highlight = -1;
  bool* done = nullptr;  // the tracking loop's, while it runs
};

MenuWindow* menu_window(HWND h) { return window_extra<MenuWindow>(h); }

bool selectable(const MenuItem& it) { return !(it.flags & MF_SEPARATOR); }
bool enabled(const MenuItem& it) {
  return selectable(it) && !(it.flags & (MF_GRAYED | MF_DISABLED));
}

int mnemonic_of(const std::string& label) {
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != '&') continue;
    if (label[i + 1] == '&') {
      ++i;
      continue;
    }
    return std::toupper(static_cast<unsigned char>(label[i + 1]));
  }
  return 0;
}

// Lays the rows out; returns the size of the window (frame included).
Rect lay_out(MenuWindow& m) {
  int label_w = 0, accel_w = 0;
  m.rows.clear();
  for (const MenuItem& it : m.items) {
    Row row;
    const size_t tab = it.text.find('\t');
    row.label = it.text.substr(0, tab);
    if (tab != std::string::npos) row.accel = it.text.substr(tab + 1);
    row.mnemonic = mnemonic_of(row.label);
    label_w = std::max(label_w, ui::Painter::text_width(row.label));
    accel_w = std::max(accel_w, ui::Painter::text_width(row.accel, false));
    m.rows.push_back(row);
  }
  m.accel_x = kTextLeft + label_w + (accel_w ? kAccelGap : 0);
  const int inner_w = m.accel_x + accel_w + kTextRight;
  int y = 1;
  for (size_t i = 0; i < m.items.size(); ++i) {
    const int h = (m.items[i].flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
    m.rows[i].r = {1, y, 1 + inner_w, y + h};
    y += h;
  }
  return {0, 0, inner_w + 2, y + 1};
}

void paint_menu(HWND h, const ControlLook& l) {
  MenuWindow* m = menu_window(h);
  if (!m) return;
  ui::Painter& p = l.p;
  p.fill(l.r, sys_color(COLOR_MENU));
  p.frame(l.r, sys_color(COLOR_WINDOWFRAME));
  for (size_t i = 0; i < m->rows.size(); ++i) {
    const Row& row = m->rows[i];
    const MenuItem& it = m->items[i];
    if (it.flags & MF_SEPARATOR) {
      p.hline(row.r.left, row.r.right, row.r.top + row.r.height() / 2, sys_color(COLOR_MENUTEXT));
      continue;
    }
    const bool lit = int(i) == m->highlight;
    if (lit) p.fill(row.r, sys_color(COLOR_HIGHLIGHT));
    const COLORREF ink = !enabled(it) ? sys_color(COLOR_GRAYTEXT)
                         : lit        ? sys_color(COLOR_HIGHLIGHTTEXT)
                                      : sys_color(COLOR_MENUTEXT);
    const UINT f = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    p.text({row.r.left + kTextLeft - 1, row.r.top, row.r.right, row.r.bottom}, row.label, f, ink);
    if (!row.accel.empty())
      p.text({m->accel_x, row.r.top, row.r.right, row.r.bottom}, row.accel, f | DT_NOPREFIX, ink);
  }
}

void set_highlight(HWND h, MenuWindow& m, int i) {
  if (i == m.highlight) return;
  m.highlight = i;
  redraw_control(h, paint_menu);
}

// The selectable item under a screen point, or -1.
int item_at(HWND h, const MenuWindow& m, POINT pt) {
  const Rect c = client_screen_rect(h);
  for (size_t i = 0; i < m.rows.size(); ++i)
    if (selectable(m.items[i]) && m.rows[i].r.offset(c.left, c.top).contains(pt.x, pt.y))
      return int(i);
  return -1;
}

// The next selectable item from `from` in direction `step`, round the ends.
int step_highlight(const MenuWindow& m, int from, int step) {
  const int n = int(m.items.size());
  int i = from < 0 ? (step > 0 ? -1 : n) : from;
  for (int k = 0; k < n; ++k) {
    i = (i + step + n) % n;
    if (selectable(m.items[size_t(i)])) return i;
  }
  return from;
}

bool is_press(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN ||
         msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDOWN || msg == WM_MBUTTONDBLCLK;
}
bool is_release(UINT msg) {
  return msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP;
}

// The program's popup menus, by handle.
struct MenuTable {
  std::map<HMENU, std::vector<MenuItem>> menus;
  HMENU next = 0x7000;
};

MenuTable& menu_table() {
  static MenuTable t;
  return t;
}

std::vector<MenuItem>* menu_items(HMENU h) {
  auto it = menu_table().menus.find(h);
  return it == menu_table().menus.end() ? nullptr : &it->second;
}

}  // namespace

LRESULT menu_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (LRESULT r = 0; control_paint_message(h, msg, paint_menu, r)) return r;
  MenuWindow* m = menu_window(h);
  switch (msg) {
    case WM_CLOSE:
    case WM_DESTROY:
      // Closed from outside (the run ends, its owner goes): the tracking ends.
      if (m && m->done) *m->done = true;
      return 0;
    case WM_MOUSEACTIVATE:
      return 3;  // a menu never becomes the active window
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

MenuChoice track_menu(HWND owner, const std::vector<MenuItem>& items, int x, int y,
                      const MenuTracking& how) {
  MenuChoice choice;
  if (!IsWindow(owner) || items.empty()) return choice;
  MenuWindow layout;
  layout.items = items;
  const Rect size = lay_out(layout);
  // The menu stays on the screen: moved left or up where it would not fit.
  const Rect scr = screen().bounds();
  x = std::max(scr.left, std::min(x, scr.right - size.width()));
  y = std::max(scr.top, std::min(y, scr.bottom - size.height()));
  const HWND menu = create_window(kMenuClass, "", WS_POPUP, x, y, size.width(), size.height(),
                                  top_level_of(owner), 0, 0);
  if (!menu) return choice;
  bool done = false;
  if (Window* w = window_of(menu)) {
    layout.done = &done;
    if (how.keyboard) layout.highlight = step_highlight(layout, -1, 1);
    w->extra = std::move(layout);
  }
  show_window(menu, SW_SHOWNA);
  UpdateWindow(menu);
  SetCapture(menu);

  bool held = how.button_held;  // the button that opened it is still down
  auto finish = [&](int index) {
    MenuWindow* m = menu_window(menu);
    if (m && index >= 0 && index < int(m->items.size()) && enabled(m->items[size_t(index)]))
      choice.id = m->items[size_t(index)].id;
    done = true;
  };
  modal_loop(done, [&](const MSG& msg) {
    MenuWindow* m = menu_window(menu);
    if (!m || !IsWindow(owner)) {
      done = true;
      return false;
    }
    if (GetCapture() != menu) SetCapture(menu);
    if (is_mouse_message(msg.message)) {
      const int at = item_at(menu, *m, msg.pt);
      const bool inside = window_screen_rect(menu).contains(msg.pt.x, msg.pt.y);
      const bool on_opener = how.opener.contains(msg.pt.x, msg.pt.y);
      if (msg.message == WM_MOUSEMOVE) {
        if (inside || held) set_highlight(menu, *m, at);
      } else if (is_press(msg.message)) {
        held = true;
        if (inside) {
          set_highlight(menu, *m, at);
        } else if (on_opener && uint64_t(msg.time) >= how.opened_at &&
                   uint64_t(msg.time) - how.opened_at <= kDoubleClickMs) {
          choice.opener_double_click = true;  // the second press of a double click
          done = true;
        } else {
          done = true;  // a press outside leaves the menu, and is spent on it
        }
      } else if (is_release(msg.message)) {
        const bool was_held = held;
        held = false;
        if (at >= 0 && enabled(m->items[size_t(at)]))
          finish(at);
        else if (was_held && !inside && !on_opener)
          done = true;  // dragged off the menu and let go
      }
      return true;
    }
    if (is_key_message(msg.message)) {
      if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return true;
      switch (msg.wParam) {
        case VK_UP: set_highlight(menu, *m, step_highlight(*m, m->highlight, -1)); break;
        case VK_DOWN: set_highlight(menu, *m, step_highlight(*m, m->highlight, 1)); break;
        case VK_HOME: set_highlight(menu, *m, step_highlight(*m, -1, 1)); break;
        case VK_END: set_highlight(menu, *m, step_highlight(*m, -1, -1)); break;
        case VK_RETURN:
          if (m->highlight >= 0 && enabled(m->items[size_t(m->highlight)])) finish(m->highlight);
          break;
        case VK_ESCAPE:
        case VK_MENU: done = true; break;
        default:
          // The underlined letter of an item chooses it.
          for (size_t i = 0; i < m->rows.size(); ++i)
            if (m->rows[i].mnemonic && m->rows[i].mnemonic == int(msg.wParam) &&
                enabled(m->items[i])) {
              finish(int(i));
              break;
            }
          break;
      }
      return true;
    }
    return false;  // paint, timers and posted messages go on
  });
  if (GetCapture() == menu) ReleaseCapture();
  if (MenuWindow* m = menu_window(menu)) m->done = nullptr;
  destroy_window(menu);
  return choice;
}

namespace {
void (*g_task_list)(HWND) = nullptr;
}  // namespace

bool show_task_list(HWND from) {
  if (!g_task_list) return false;
  g_task_list(from);
  return true;
}

std::vector<MenuItem> system_menu_items(HWND h) {
  const DWORD style = window_style(h);
  auto unless = [](bool on) -> UINT { return on ? 0 : UINT(MF_GRAYED); };
  // A dialog's system menu only moves and closes it.
  if (window_class_name(h) == kMessageBoxClass)
    return {{"&Move", SC_MOVE, 0}, {"&Close\tAlt+F4", SC_CLOSE, 0}};
  const bool minimized = style & WS_MINIMIZE, maximized = style & WS_MAXIMIZE;
  return {
      {"&Restore", SC_RESTORE, unless(minimized || maximized)},
      {"&Move", SC_MOVE, unless(!maximized)},
      {"&Size", SC_SIZE, unless((style & WS_THICKFRAME) && !minimized && !maximized)},
      {"Mi&nimize", SC_MINIMIZE, unless((style & WS_MINIMIZEBOX) && !minimized)},
      {"Ma&ximize", SC_MAXIMIZE, unless((style & WS_MAXIMIZEBOX) && !maximized)},
      {"", 0, MF_SEPARATOR},
      {"&Close\tAlt+F4", SC_CLOSE, 0},
      {"", 0, MF_SEPARATOR},
      {"S&witch To...\tCtrl+Esc", SC_TASKLIST, unless(g_task_list != nullptr)},
  };
}

void track_system_menu(HWND h, bool keyboard, uint64_t opened_at) {
  h = top_level_of(h);
  const DWORD style = window_style(h);
  if (!(style & WS_SYSMENU) || (style & WS_CAPTION) != WS_CAPTION) return;
  const Rect wr = window_screen_rect(h);
  const Rect box = sysmenu_box(style, wr).offset(wr.left, wr.top);
  MenuTracking how;
  how.keyboard = keyboard;
  how.button_held = !keyboard;
  how.opener = {box.left, box.top, box.right + 1, box.bottom + 1};
  how.opened_at = opened_at;
  // Under the box, below the line under the caption.
  const MenuChoice c = track_menu(h, system_menu_items(h), box.left, box.bottom + 1, how);
  if (!IsWindow(h)) return;
  if (c.opener_double_click)
    SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  else if (c.id)
    SendMessage(h, WM_SYSCOMMAND, WPARAM(c.id), 0);
}

void menus_reset() {
  menu_table() = MenuTable{};
  g_task_list = nullptr;
}

void set_task_list(void (*show)(HWND from)) { g_task_list = show; }

}  // namespace zorb

using namespace zorb;

HMENU CreatePopupMenu(void) {
  MenuTable& t = menu_table();
  if (t.menus.size() >= 0x0FFF) return 0;
  while (t.next == 0 || t.menus.count(t.next)) t.next = HMENU(0x7000 + ((t.next + 1) & 0x0FFF));
  const HMENU h = t.next;
  t.menus[h] = {};
  t.next = HMENU(0x7000 + ((h + 1) & 0x0FFF));
  return h;
}

BOOL AppendMenu(HMENU hMenu, UINT fuFlags, UINT idNewItem, LPCSTR lpNewItem) {
  std::vector<MenuItem>* items = menu_items(hMenu);
  if (!items) return FALSE;
  MenuItem it;
  it.flags = fuFlags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR);
  if (!(it.flags & MF_SEPARATOR)) {
    it.id = idNewItem;
    it.text = lpNewItem ? lpNewItem : "";
  }
  items->push_back(std::move(it));
  return TRUE;
}

int EnableMenuItem(HMENU hMenu, UINT idEnableItem, UINT uEnable) {
  std::vector<MenuItem>* items = menu_items(hMenu);
  if (!items) return -1;
  MenuItem* it = nullptr;
  if (uEnable & MF_BYPOSITION) {
    if (idEnableItem < items->size()) it = &(*items)[idEnableItem];
  } else {
    for (MenuItem& i : *items)
      if (!(i.flags & MF_SEPARATOR) && i.id == idEnableItem) {
        it = &i;
        break;
      }
  }
  if (!it) return -1;
  const int was = int(it->flags & (MF_GRAYED | MF_DISABLED));
  it->flags = (it->flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return was;
}

BOOL DestroyMenu(HMENU hMenu) { return menu_table().menus.erase(hMenu) ? TRUE : FALSE; }

BOOL TrackPopupMenu(HMENU hMenu, UINT fuFlags, int x, int y, int nReserved, HWND hWnd,
                    const RECT* lprc) {
  (void)nReserved;
  (void)lprc;
  std::vector<MenuItem>* items = menu_items(hMenu);
  if (!items || !IsWindow(hWnd)) return FALSE;
  const std::vector<MenuItem> copy = *items;  // the owner may change the menu meanwhile
  MenuWindow probe;
  probe.items = copy;
  const int w = lay_out(probe).width();
  if (fuFlags & TPM_RIGHTALIGN)
    x -= w;
  else if (fuFlags & TPM_CENTERALIGN)
    x -= w / 2;
  SendMessage(hWnd, WM_INITMENU, hMenu, 0);
  MenuTracking how;
  how.button_held = false;
  const MenuChoice c = track_menu(hWnd, copy, x, y, how);
  if (c.id && IsWindow(hWnd)) PostMessage(hWnd, WM_COMMAND, WPARAM(c.id), 0);
  return TRUE;
}
