/*
 * Routes each question about a display (does it answer, which monitors has it, open a host on it)
 * by the config's driver. Wayland requests go through a table of functions fetched from a
 * separately loaded module, while every other driver value falls to the code linked in here. The
 * three public functions share that one module pointer, so a probe that succeeded leaves the
 * module ready for the host made after it.
 */
#include "host_choice.h"

#include "module_loader.h"
#include "wayland/wayland_module.h"
#include "zorb/display_probe.h"
#ifdef ZORB_HAVE_X11_HOST
#include "zorb/x11_host.h"
#endif

namespace zorb {

namespace {

// The Wayland host's module, loaded on first use and kept; null with the
// reason when this build or this installation has none.
const WaylandModule* wayland_module(std::string& error) {
#ifdef ZORB_HAVE_WAYLAND_HOST
  // Only a success is remembered: after a failed load this stays null, so the next call tries
  // again and fills in the reason afresh.
  static const WaylandModule* loaded = nullptr;
  if (!loaded) {
    auto entry = reinterpret_cast<ZorbWaylandModuleFn>(
        open_module_entry({"libzorb-wayland.so", "Wayland host module"}, "zorb_wayland_module", error));
    if (entry) loaded = entry();
  }
  return loaded;
#else
  error = "this build has no Wayland display host";
  return nullptr;
#endif
}

}  // namespace

bool display_host_answers(const DisplayConfig& config, std::string& why) {
  if (config.driver == DisplayConfig::Driver::Wayland) {
    const WaylandModule* m = wayland_module(why);
    return m && m->display_answers(config, why);
  }
  return display_answers(config, why);
}

bool display_host_monitors(const DisplayConfig& config, std::vector<Rect>& monitors, std::string& why) {
  // Emptied before anything can fail, so a failed query leaves no monitors from an earlier one.
  monitors.clear();
  if (config.driver == DisplayConfig::Driver::Wayland) {
    const WaylandModule* m = wayland_module(why);
    return m && m->display_monitors(config, monitors, why);
  }
  return display_monitors(config, monitors, why);
}

std::unique_ptr<Host> open_display_host(const DisplayConfig& config, std::string& error) {
  // The display was chosen already (display_choice.h).
  if (config.driver == DisplayConfig::Driver::Wayland) {
    const WaylandModule* m = wayland_module(error);
    return m ? m->make_host(config, error) : nullptr;
  }
#ifdef ZORB_HAVE_X11_HOST
  return make_x11_host(config, error);
#else
  error = "this build has no X11 display host";
  return nullptr;
#endif
}

}  // namespace zorb
