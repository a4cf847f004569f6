#include "host_choice.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "zorb/host_module.h"
#ifdef ZORB_HAVE_X11_HOST
#include "zorb/x11_host.h"
#endif
#ifdef ZORB_HAVE_WAYLAND_HOST
#include "zorb/wayland_host.h"
#endif

namespace zorb {

namespace {

bool set(const char* v) { return v && *v; }

#ifdef ZORB_HAVE_SDL_MODULE
// The SDL module's places, relative to the directory of this executable
// (installed in bin/ or XScreenSaver's hack directory, or in the build
// tree). Only the executable's own place counts: nothing from the
// environment decides what code is loaded.
std::vector<std::filesystem::path> sdl_module_places() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  const std::filesystem::path dir = exe.parent_path();
  std::vector<std::filesystem::path> out;
  for (const char* rel : {ZORB_MODULE_FROM_BIN, ZORB_MODULE_FROM_HACKDIR})
    out.push_back((dir / rel / "libzorb-sdl.so").lexically_normal());
  return out;
}

HostModuleOpenFn load_sdl_module(std::string& error) {
  static HostModuleOpenFn open = nullptr;
  if (open) return open;
  const std::vector<std::filesystem::path> places = sdl_module_places();
  std::string tried;
  for (const std::filesystem::path& p : places) {
    std::error_code ec;
    if (!std::filesystem::exists(p, ec)) {
      tried += (tried.empty() ? "" : ", ") + p.string();
      continue;
    }
    // Kept loaded for the life of the process: its hosts' code lives there.
    void* lib = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = dlerror();
      error = "cannot load the SDL display host " + p.string() + ": " + (why ? why : "unknown error");
      return nullptr;
    }
    auto abi = reinterpret_cast<HostModuleAbiFn>(dlsym(lib, "zorb_host_module_abi"));
    auto fn = reinterpret_cast<HostModuleOpenFn>(dlsym(lib, "zorb_sdl_host_open"));
    if (!abi || !fn || abi() != kHostModuleAbi) {
      error = "the SDL display host " + p.string() + " is not of this build of zorb";
      return nullptr;
    }
    open = fn;
    return open;
  }
  error = "the SDL display host is not installed (looked for " + tried + ")";
  return nullptr;
}
#endif

std::unique_ptr<Host> open_sdl_host(const DisplayConfig& config, std::string& error) {
#ifdef ZORB_HAVE_SDL_MODULE
  HostModuleOpenFn open = load_sdl_module(error);
  if (!open) return nullptr;
  return std::unique_ptr<Host>(open(&config, &error));
#else
  (void)config;
  error = "this build has no SDL display host";
  return nullptr;
#endif
}

}  // namespace

HostKind choose_display_host(DisplayConfig::Mode mode, const char* display, const char* sdl_driver,
                             const char* forced) {
  if (set(forced) && std::strcmp(forced, "sdl") == 0) return HostKind::Sdl;
  if (set(forced) && std::strcmp(forced, "x11") == 0) return HostKind::X11;
  // Every run on an X display, unless SDL was asked for another driver.
  (void)mode;
  const bool other_driver = set(sdl_driver) && std::strcmp(sdl_driver, "x11") != 0;
  if (set(display) && !other_driver) return HostKind::X11;
  return HostKind::Sdl;
}

std::unique_ptr<Host> open_display_host(const DisplayConfig& config, std::string& error) {
  // The display (and so SDL's driver) was chosen already (display_choice.h).
  const bool x11 = config.driver == DisplayConfig::Driver::X11;
  const char* forced = std::getenv("ZORB_DISPLAY_HOST");
#ifdef ZORB_HAVE_WAYLAND_HOST
  // Every run on Wayland is the Wayland host's (unless SDL is forced).
  if (!x11 && !(set(forced) && std::strcmp(forced, "sdl") == 0)) return make_wayland_host(config, error);
#endif
  const HostKind kind = choose_display_host(config.mode, x11 ? config.display.c_str() : nullptr,
                                            x11 ? "x11" : "wayland",
                                            forced);
  if (kind == HostKind::Sdl) return open_sdl_host(config, error);
#ifdef ZORB_HAVE_X11_HOST
  return make_x11_host(config, error);
#else
  error = "this build has no X11 display host";
  return nullptr;
#endif
}

}  // namespace zorb
