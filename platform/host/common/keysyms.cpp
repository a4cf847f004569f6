/*
 * Finds the Windows virtual key for a key symbol by trying, in order, Latin letters and digits,
 * the function keys, a table of other keys, and last the key's symbol in the first layout group.
 * The current layout's symbol is thus tried in full before the fallback gets a say. Nothing is
 * kept between calls.
 */
#include "keysyms.h"

#include <X11/keysym.h>

#include "win16.h"

namespace zorb::host {

namespace {

// One row of the table below. Several symbols may share a virtual key: both Shift keys give
// VK_SHIFT, and XK_KP_0 and XK_KP_Insert both give 0x60, so a keypad key keeps its code whatever
// Num Lock makes of its symbol.
struct SymVk {
  unsigned long sym;
  int vk;
};

// Keys without a layout-dependent letter. Codes that the platform header
// does not name are the documented Windows values.
constexpr SymVk kBySym[] = {
    {XK_BackSpace, VK_BACK},   {XK_Tab, VK_TAB},          {XK_ISO_Left_Tab, VK_TAB},
    {XK_Clear, 0x0C},          {XK_Return, VK_RETURN},    {XK_KP_Enter, VK_RETURN},
    {XK_Shift_L, VK_SHIFT},    {XK_Shift_R, VK_SHIFT},    {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL}, {XK_Alt_L, VK_MENU},      {XK_Alt_R, VK_MENU},
    {XK_Meta_L, VK_MENU},      {XK_Meta_R, VK_MENU},      {XK_ISO_Level3_Shift, VK_MENU},
    {XK_Pause, VK_PAUSE},      {XK_Caps_Lock, VK_CAPITAL}, {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},      {XK_Prior, VK_PRIOR},      {XK_Next, VK_NEXT},
    {XK_End, VK_END},          {XK_Home, VK_HOME},        {XK_Left, VK_LEFT},
    {XK_Up, VK_UP},            {XK_Right, VK_RIGHT},      {XK_Down, VK_DOWN},
    {XK_Select, 0x29},         {XK_Execute, 0x2B},        {XK_Print, 0x2C},
    {XK_Insert, VK_INSERT},    {XK_Delete, VK_DELETE},    {XK_Help, 0x2F},
    {XK_Super_L, 0x5B},        {XK_Super_R, 0x5C},        {XK_Menu, 0x5D},
    {XK_KP_0, 0x60},           {XK_KP_1, 0x61},           {XK_KP_2, 0x62},
    {XK_KP_3, 0x63},           {XK_KP_4, 0x64},           {XK_KP_5, 0x65},
    {XK_KP_6, 0x66},           {XK_KP_7, 0x67},           {XK_KP_8, 0x68},
    {XK_KP_9, 0x69},           {XK_KP_Insert, 0x60},      {XK_KP_End, 0x61},
    {XK_KP_Down, 0x62},        {XK_KP_Next, 0x63},        {XK_KP_Left, 0x64},
    {XK_KP_Begin, 0x65},       {XK_KP_Right, 0x66},       {XK_KP_Home, 0x67},
    {XK_KP_Up, 0x68},          {XK_KP_Prior, 0x69},       {XK_KP_Multiply, 0x6A},
    {XK_KP_Add, 0x6B},         {XK_KP_Separator, 0x6C},   {XK_KP_Subtract, 0x6D},
    {XK_KP_Decimal, 0x6E},     {XK_KP_Delete, 0x6E},      {XK_KP_Divide, 0x6F},
    {XK_Num_Lock, 0x90},       {XK_Scroll_Lock, 0x91},    {XK_semicolon, 0xBA},
    {XK_equal, 0xBB},          {XK_comma, 0xBC},          {XK_minus, 0xBD},
    {XK_period, 0xBE},         {XK_slash, 0xBF},          {XK_grave, 0xC0},
    {XK_bracketleft, 0xDB},    {XK_backslash, 0xDC},      {XK_bracketright, 0xDD},
    {XK_apostrophe, 0xDE},     {XK_less, 0xE2},
};

int latin(unsigned long sym) {
  // Both cases give the capital's character code, which is what Windows uses as the virtual key of
  // a letter: XK_c and XK_C both give 'A' + 2 = 'C'. Digits work alike, and 0 means neither.
  if (sym >= XK_a && sym <= XK_z) return 'A' + int(sym - XK_a);
  if (sym >= XK_A && sym <= XK_Z) return 'A' + int(sym - XK_A);
  if (sym >= XK_0 && sym <= XK_9) return '0' + int(sym - XK_0);
  return 0;
}

}  // namespace

int virtual_key(unsigned long sym, unsigned long base) {
  if (int vk = latin(sym)) return vk;
  // The function key symbols and codes both run in sequence, so an offset is enough: XK_F5 gives
  // VK_F1 + 4.
  if (sym >= XK_F1 && sym <= XK_F24) return VK_F1 + int(sym - XK_F1);
  for (const auto& e : kBySym)
    if (e.sym == sym) return e.vk;
  // A layout without Latin letters: the letter or digit of the first one.
  const int vk = latin(base);
  // On a Russian layout the key with XK_Cyrillic_ef has XK_a as its base and so gives 'A'. Only a
  // letter or digit counts in `base`; other symbols there end as kNoVirtualKey.
  return vk ? vk : kNoVirtualKey;
}

}  // namespace zorb::host
