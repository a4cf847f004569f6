/*
 * Keeps the import module's table in a static after the first successful load; a failure leaves it
 * null, so the next call tries again.
 */
#include "import_loader.h"

#include "module_loader.h"

namespace zorb {

const import::ImportModule* load_import_module(std::string& error) {
  static const import::ImportModule* loaded = nullptr;
  if (!loaded) {
    auto entry = reinterpret_cast<ZorbImportModuleFn>(
        open_module_entry({"libzorb-import.so", "picture import module"}, "zorb_import_module", error));
    if (entry) loaded = entry();
  }
  return loaded;
}

}  // namespace zorb
