// X keys as Windows virtual keys: the key-symbol table of host/common.
#pragma once

#include "keysyms.h"

namespace zorb::x11 {

using host::kNoVirtualKey;
using host::virtual_key;

}  // namespace zorb::x11
