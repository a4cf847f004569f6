// Key symbols (X11's keysyms, which xkbcommon uses too) as Windows virtual
// keys, for every display host that reads keys through them.
#pragma once

namespace zorb::host {

// A key with no virtual-key code of its own (it still counts as a key).
constexpr int kNoVirtualKey = 0xFF;

// `sym` is the key's symbol in the current layout without modifiers;
// `base` the symbol of the same key in the first layout group, used when
// the first names no Latin letter or digit.
int virtual_key(unsigned long sym, unsigned long base);

}  // namespace zorb::host
