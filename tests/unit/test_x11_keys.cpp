// X key symbols as Windows virtual keys, as the X11 saver host reports them.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "win16.h"
#include "x11_keys.h"

TEST(X11Keys, Table) {
  using zorb::x11::kNoVirtualKey;
  struct {
    unsigned long sym, base;
    int want;
  } cases[] = {
      {XK_a, XK_a, 'A'},
      {XK_Z, XK_Z, 'Z'},             // shifted letters are the same key
      {XK_0, XK_0, '0'},
      {XK_9, XK_9, '9'},
      {XK_F1, XK_F1, VK_F1},
      {XK_F10, XK_F10, VK_F1 + 9},
      {XK_F24, XK_F24, VK_F1 + 23},
      {XK_Escape, XK_Escape, VK_ESCAPE},
      {XK_Return, XK_Return, VK_RETURN},
      {XK_KP_Enter, XK_KP_Enter, VK_RETURN},
      {XK_Alt_L, XK_Alt_L, VK_MENU},
      {XK_Shift_R, XK_Shift_R, VK_SHIFT},
      {XK_Control_L, XK_Control_L, VK_CONTROL},
      {XK_space, XK_space, VK_SPACE},
      {XK_Left, XK_Left, VK_LEFT},
      {XK_Next, XK_Next, VK_NEXT},
      {XK_KP_5, XK_KP_5, 0x65},
      {XK_KP_Begin, XK_KP_Begin, 0x65},
      {XK_comma, XK_comma, 0xBC},
      {XK_Cyrillic_ef, XK_a, 'A'},   // a Cyrillic layout: the letter of the first layout
      {XK_Greek_alpha, XK_Greek_alpha, kNoVirtualKey},
      {XK_VoidSymbol, 0, kNoVirtualKey},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zorb::x11::virtual_key(c.sym, c.base), c.want) << std::hex << c.sym << " " << c.base;
}
