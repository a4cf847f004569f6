#include "host_choice.h"

#ifdef ZORB_HAVE_X11_HOST
#include "zorb/x11_host.h"
#endif
#ifdef ZORB_HAVE_WAYLAND_HOST
#include "zorb/wayland_host.h"
#endif

namespace zorb {

std::unique_ptr<Host> open_display_host(const DisplayConfig& config, std::string& error) {
  // The display was chosen already (display_choice.h).
  if (config.driver == DisplayConfig::Driver::Wayland) {
#ifdef ZORB_HAVE_WAYLAND_HOST
    return make_wayland_host(config, error);
#else
    error = "this build has no Wayland display host";
    return nullptr;
#endif
  }
#ifdef ZORB_HAVE_X11_HOST
  return make_x11_host(config, error);
#else
  error = "this build has no X11 display host";
  return nullptr;
#endif
}

}  // namespace zorb
