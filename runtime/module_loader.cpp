#include "module_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "module_key.h"

namespace zorb {

namespace {

// The module's place, relative to the directory of this executable (in
// bin/ or in the build tree; XScreenSaver's hack is a link to bin/zorb,
// which /proc/self/exe resolves). Only the executable's own place counts:
// nothing from the environment decides what code is loaded.
std::filesystem::path module_place(const char* file) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return (exe.parent_path() / ZORB_MODULE_FROM_BIN / file).lexically_normal();
}

}  // namespace

void* open_module(const ModuleName& name, std::string& path, std::string& error) {
  const std::filesystem::path p = module_place(name.file);
  if (p.empty()) {
    error = std::string("cannot find the ") + name.what + " " + name.file +
            ": the program's own place is unknown";
    return nullptr;
  }
  std::error_code ec;
  if (!std::filesystem::exists(p, ec)) {
    error = std::string("the ") + name.what + " " + name.file + " is not installed (looked for " +
            p.string() + ")";
    return nullptr;
  }
  // Never closed: what the module's libraries set up stays theirs.
  void* lib = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    error = std::string("cannot load the ") + name.what + " " + p.string() + ": " +
            (why ? why : "unknown error");
    return nullptr;
  }
  path = p.string();
  return lib;
}

std::string module_not_of_this_build(const ModuleName& name, const std::string& path) {
  return std::string("the ") + name.what + " " + path + " is not of this build of zorb";
}

void* open_module_entry(const ModuleName& name, const char* symbol, std::string& error) {
  std::string path;
  void* lib = open_module(name, path, error);
  if (!lib) return nullptr;
  using KeyFn = const char* (*)();
  auto key = reinterpret_cast<KeyFn>(dlsym(lib, "zorb_module_key"));
  void* entry = dlsym(lib, symbol);
  if (!key || !entry || std::strcmp(key(), ZORB_MODULE_KEY) != 0) {
    error = module_not_of_this_build(name, path);
    dlclose(lib);
    return nullptr;
  }
  return entry;
}

}  // namespace zorb
