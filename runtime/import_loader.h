// The picture import module (libzorb-import.so), loaded on first use: only
// adding a cat decodes photographs, so only then are libvips and
// libimagequant mapped.
#pragma once

#include <string>

#include "import/import_module.h"

namespace zorb {

// The module's table, loaded from beside this executable and kept for the
// life of the process (libvips does not unload); null with one line naming
// the module and why it could not be used in `error`.
const import::ImportModule* load_import_module(std::string& error);

}  // namespace zorb
