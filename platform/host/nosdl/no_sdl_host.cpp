// A build without SDL2 has no display host; the loader runs headless or says so.
#include "zorb/sdl_host.h"

namespace zorb {

bool display_answers(const DisplayConfig&, std::string& why) {
  why = "this build has no display host";
  return false;
}

std::unique_ptr<Host> make_sdl_host(const DisplayConfig&, std::string& error) {
  error = "this build has no display host";
  return nullptr;
}

}  // namespace zorb
