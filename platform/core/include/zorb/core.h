// What the core offers the layers above it besides the handle table and
// what run_state.h tells every layer: the run state's start and stop (for
// platform_start() and platform_stop()), the ShowCursor counter, and what
// the screen is known to hold.
#pragma once

#include "zorb/gfx.h"
#include "zorb/run_state.h"

namespace zorb::core {

// Starts the run's state: the host, the trace and a screen of the host's
// size filled with `desktop` (also the fill of a resized screen).
void start(const PlatformConfig& config, Pixel desktop);
void stop();

}  // namespace zorb::core

namespace zorb {
// The ShowCursor counter, kept with the run's state.
int& cursor_counter();

// What the screen is known to hold: `colour` everywhere outside `changed`,
// the box around every pixel marked since the screen was last filled whole.
// mark_dirty keeps it, as every writer of screen pixels marks what it
// changed; so a fill in that colour need not look outside the box.
struct ScreenSolid {
  Pixel colour = 0;
  Rect changed;
};
const ScreenSolid& screen_solid();
// The whole screen now holds `p` (call after marking the fill's changes).
void screen_filled(Pixel p);
}  // namespace zorb
