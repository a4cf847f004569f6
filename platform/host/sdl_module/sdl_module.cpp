// The SDL host as a module of its own, which the loader opens only for the
// runs that need it (the setup window, --window, Wayland): a saver run on
// X11 never loads SDL or the libraries it brings.
#include "zorb/host_module.h"
#include "zorb/sdl_host.h"

extern "C" __attribute__((visibility("default"))) int zorb_host_module_abi() {
  return zorb::kHostModuleAbi;
}

extern "C" __attribute__((visibility("default"))) zorb::Host* zorb_sdl_host_open(
    const zorb::DisplayConfig* config, std::string* error) {
  return zorb::make_sdl_host(*config, *error).release();
}
