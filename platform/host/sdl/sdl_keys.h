// SDL key codes as Windows virtual-key codes.
#pragma once

#include <SDL2/SDL_keyboard.h>

namespace zorb::sdl {

// The code Windows gives a key it has no name for (still a key press).
constexpr int kNoVirtualKey = 0xFF;

// The virtual-key code for a key, or kNoVirtualKey. Letters
// and digits follow the keyboard layout (the key's symbol); every other key
// goes by its position.
int virtual_key(const SDL_Keysym& key);

}  // namespace zorb::sdl
