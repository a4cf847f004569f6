// The entry points of libzorb-wayland.so.
#include "module_key.h"
#include "wayland_module.h"
#include "zorb/wayland_host.h"

namespace {

// Filled by position, so the order has to match the fields of WaylandModule.
const zorb::WaylandModule kModule = {
    zorb::wayland_display_answers,
    zorb::wayland_display_monitors,
    zorb::make_wayland_host,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* zorb_module_key() { return ZORB_MODULE_KEY; }

// The table is static: the pointer holds while the library stays loaded.
extern "C" __attribute__((visibility("default"))) const zorb::WaylandModule* zorb_wayland_module() {
  return &kModule;
}
