#include "import_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace zorb {

namespace {

constexpr const char* kModuleName = "libzorb-import.so";

// The module's place, relative to the directory of this executable (in
// bin/ or in the build tree; XScreenSaver's hack is a link to bin/zorb,
// which /proc/self/exe resolves). Only the executable's own place counts:
// nothing from the environment decides what code is loaded.
std::vector<std::filesystem::path> import_module_places() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return {(exe.parent_path() / ZORB_MODULE_FROM_BIN / kModuleName).lexically_normal()};
}

}  // namespace

ZorbImportPictureFn load_import_module(std::string& error) {
  static ZorbImportPictureFn loaded = nullptr;
  if (loaded) return loaded;
  const std::vector<std::filesystem::path> places = import_module_places();
  if (places.empty()) {
    error = std::string("cannot find the picture import module ") + kModuleName +
            ": the program's own place is unknown";
    return nullptr;
  }
  std::string tried;
  for (const std::filesystem::path& p : places) {
    std::error_code ec;
    if (!std::filesystem::exists(p, ec)) {
      tried += (tried.empty() ? "" : ", ") + p.string();
      continue;
    }
    // Kept loaded for the life of the process: libvips does not unload.
    void* lib = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = dlerror();
      error = "cannot load the picture import module " + p.string() + ": " +
              (why ? why : "unknown error");
      return nullptr;
    }
    auto abi = reinterpret_cast<ZorbImportModuleAbiFn>(dlsym(lib, "zorb_import_module_abi"));
    auto fn = reinterpret_cast<ZorbImportPictureFn>(dlsym(lib, "zorb_import_picture"));
    if (!abi || !fn || abi() != import::kImportModuleAbi) {
      error = "the picture import module " + p.string() + " is not of this build of zorb";
      dlclose(lib);
      return nullptr;
    }
    loaded = fn;
    return loaded;
  }
  error = std::string("the picture import module ") + kModuleName +
          " is not installed (looked for " + tried + ")";
  return nullptr;
}

}  // namespace zorb
