// The platform's life: every layer started in order and stopped in reverse.
#include "zorb/platform.h"

#include <stdexcept>

#include "zorb/core.h"
#include "zorb/faults.h"
#include "zorb/gdi.h"
#include "zorb/handles.h"
#include "zorb/kernel.h"
#include "zorb/user.h"

namespace zorb {

void platform_start(const PlatformConfig& config) {
  // Checked before anything is torn down, so a config without a host throws and leaves a platform
  // that is already running as it was.
  if (!config.host) throw std::invalid_argument("platform_start: no host");
  if (platform_running()) platform_stop();
  // platform_stop returns at once when nothing runs, so this also drops handles that were made
  // outside a run.
  handles().clear();
  core::start(config, pixel_of(GetSysColor(COLOR_BACKGROUND)));
  gdi_make_stock_objects();
  user_start();
  register_system_classes();
}

void platform_stop() {
  if (!platform_running()) return;
  close_all_files();
  faults::clear_run_faults();
  user_stop();
  handles().clear();
  core::stop();
}

ObjectCounts object_counts() {
  ObjectCounts c;
  HandleTable& h = handles();
  c.windows = h.count(ObjKind::Window);
  c.dcs = h.count(ObjKind::DC);
  c.gdi_objects = gdi_object_count();
  c.global_blocks = h.count(ObjKind::Global);
  // A resource loaded twice shares one handle and counts once here; its load and lock counts play
  // no part.
  c.resources_locked = h.count(ObjKind::ResourceData);
  c.open_files = open_file_count();
  return c;
}

}  // namespace zorb
