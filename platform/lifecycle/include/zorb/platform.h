// Starting and stopping the platform, and what tests may ask of it.
#pragma once

#include "zorb/run_state.h"

namespace zorb {

void platform_start(const PlatformConfig& config);
void platform_stop();

// How many objects of each sort are alive: a test's leak check.
struct ObjectCounts {
  int windows = 0;
  int dcs = 0;
  int gdi_objects = 0;  // brushes, pens, fonts, palettes; stock objects excluded
  int global_blocks = 0;
  int resources_locked = 0;  // loaded resources not yet freed
  int open_files = 0;
};
ObjectCounts object_counts();

}  // namespace zorb
