/*
 * Turns evdev key codes into virtual keys through an xkbcommon keymap and the state made from it,
 * which are replaced together so that they always match. press() finds the key's symbols, has
 * host::virtual_key choose, and stores the result in held_; release() takes it from there without
 * asking the keymap.
 */
#include "keys.h"

#include <cstring>

#include <xkbcommon/xkbcommon.h>

#include "keysyms.h"

namespace zorb::wl {

Keys::Keys() : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

Keys::~Keys() {
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (context_) xkb_context_unref(context_);
}

bool Keys::set_keymap(const char* text, size_t size) {
  if (!context_) return false;
  xkb_keymap* km = xkb_keymap_new_from_buffer(context_, text, strnlen(text, size), XKB_KEYMAP_FORMAT_TEXT_V1,
                                              XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!km) return false;
  set_keymap(km);
  return state_ != nullptr;
}

// Takes over the caller's reference even on failure: when no state can be made, the new keymap is
// dropped and the old pair stays in use.
void Keys::set_keymap(xkb_keymap* km) {
  xkb_state* st = km ? xkb_state_new(km) : nullptr;
  if (!st) {
    if (km) xkb_keymap_unref(km);
    return;
  }
  // Keys held now keep the virtual key they went down with (held_).
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  keymap_ = km;
  state_ = st;
}

void Keys::set_modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
  if (state_) xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
}

std::optional<int> Keys::press(uint32_t key) {
  if (!keymap_ || !state_) return std::nullopt;
  const xkb_keycode_t code = key + 8;  // evdev to XKB
  const xkb_layout_index_t layout = xkb_state_key_get_layout(state_, code);
  const xkb_keysym_t* syms = nullptr;
  xkb_keysym_t sym = XKB_KEY_NoSymbol, base = XKB_KEY_NoSymbol;
  // Both lookups ask for level 0, the symbol without Shift, so on a US layout Shift+1 is still
  // looked up as 1 and not as an exclamation mark.
  if (layout != XKB_LAYOUT_INVALID && xkb_keymap_key_get_syms_by_level(keymap_, code, layout, 0, &syms) > 0)
    sym = syms[0];
  if (xkb_keymap_key_get_syms_by_level(keymap_, code, 0, 0, &syms) > 0) base = syms[0];
  const int vk = host::virtual_key(sym, base);
  held_[key] = vk;
  return vk;
}

std::optional<int> Keys::release(uint32_t key) {
  auto it = held_.find(key);
  if (it == held_.end()) return std::nullopt;
  const int vk = it->second;
  held_.erase(it);
  return vk;
}

}  // namespace zorb::wl
