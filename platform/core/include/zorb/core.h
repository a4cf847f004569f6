// What the core offers the layers above it besides the handle table: the
// run's state, which platform_start() sets up and platform_stop() ends.
#pragma once

#include "zorb/gfx.h"
#include "zorb/platform.h"

namespace zorb::core {

// Starts the run's state: the host, the trace and a screen of the host's
// size filled with `desktop` (also the fill of a resized screen).
void start(const PlatformConfig& config, Pixel desktop);
void stop();

}  // namespace zorb::core

namespace zorb {
// The ShowCursor counter, kept with the run's state.
int& cursor_counter();
}  // namespace zorb
