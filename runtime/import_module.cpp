/*
 * Looks up the module's two entry points through open_module and caches the import function in a
 * static once the module is accepted; a failed call caches nothing, so the next one tries again.
 */
#include "import_module.h"

#include <dlfcn.h>

#include "module_loader.h"

namespace zorb {

ZorbImportPictureFn load_import_module(std::string& error) {
  static ZorbImportPictureFn loaded = nullptr;
  if (loaded) return loaded;
  const ModuleName name{"libzorb-import.so", "picture import module"};
  std::string path;
  // Kept loaded for the life of the process: libvips does not unload.
  void* lib = open_module(name, path, error);
  if (!lib) return nullptr;
  auto abi = reinterpret_cast<ZorbImportModuleAbiFn>(dlsym(lib, "zorb_import_module_abi"));
  auto fn = reinterpret_cast<ZorbImportPictureFn>(dlsym(lib, "zorb_import_picture"));
  // The null tests come first because abi() is called through a looked-up pointer.
  if (!abi || !fn || abi() != import::kImportModuleAbi) {
    error = module_not_of_this_build(name, path);
    dlclose(lib);
    return nullptr;
  }
  loaded = fn;
  return loaded;
}

}  // namespace zorb
