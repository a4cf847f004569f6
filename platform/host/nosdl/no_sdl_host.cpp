// A build without SDL2 has no display host; the loader runs headless or says so.
#include "zorb/sdl_host.h"

namespace zorb {

std::unique_ptr<Host> make_sdl_host(const DisplayConfig&, std::string& error) {
  error = "this build has no display host";
  return nullptr;
}

}  // namespace zorb
