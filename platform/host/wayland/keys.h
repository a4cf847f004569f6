// The keyboard as xkbcommon reads it: the keymap the compositor sent last
// (it may send a new one at any time, also while keys are held) and the
// keys that are down. A key gives the virtual key of its symbol in the
// current layout, or of the first layout's letter or digit when the current
// one has none; its release gives the virtual key it went down with, so
// that a new keymap never leaves a key down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace zorb::wl {

class Keys {
 public:
  Keys();
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;
  ~Keys();
  bool ok() const { return context_ != nullptr; }
  xkb_context* context() const { return context_; }

  // A keymap in XKB's text form (`size` bytes at most, ending at the first
  // NUL); false when it cannot be read, and the last one stays.
  bool set_keymap(const char* text, size_t size);
  // A keymap made here (for a test): taken over, the last one dropped.
  void set_keymap(xkb_keymap* keymap);
  void set_modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
  // Keys already down when the keyboard came, or when it went, are not ours.
  void forget_held() { held_.clear(); }

  // An evdev key code went down or up: the virtual key to report, or none
  // (a release of a key we did not see go down; a press before any keymap).
  std::optional<int> press(uint32_t key);
  std::optional<int> release(uint32_t key);

 private:
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  std::map<uint32_t, int> held_;
};

}  // namespace zorb::wl
