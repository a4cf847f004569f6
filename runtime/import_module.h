// The picture import module (libzorb-import.so), loaded on first use: only
// adding a cat decodes photographs, so only then are libvips and
// libimagequant mapped.
#pragma once

#include <string>

#include "picture_import.h"

namespace zorb {

// The module's import_picture, loaded from beside this executable and kept
// for the life of the process; null with one line naming the module and
// why it could not be used in `error`.
ZorbImportPictureFn load_import_module(std::string& error);

}  // namespace zorb
