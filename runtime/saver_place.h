// Where a saver run stands among the savers shown side by side, one a
// monitor: so that no two monitors show the same cat at the same moment,
// each run starts at its own place in the choice of cats.
#pragma once

#include <optional>

#include "saver_settings.h"

namespace zorb {

// The run's place: its monitor's number (--monitor, as the first run gives
// the others); for a saver in a window handed over, the index of its
// monitor that the locker's multiplexer (xsecurelock's) puts in
// XSCREENSAVER_SAVER_INDEX (`saver_index`, null when unset), else the
// monitor that holds the window (`window_monitor`, -1 when not known), as
// XScreenSaver gives each monitor's hack a window of its own. 0 for a run
// alone, and for an index that is no number from 0 to 999.
int saver_place(std::optional<int> monitor, bool embedded, const char* saver_index, int window_monitor = -1);

// The choice of cats as the run at `place` takes it: turned by that many
// places, so that with two cats the first run (and a run alone) shows them
// as chosen and the next the other way round. One cat stays as it is.
IniSettings at_place(IniSettings s, int place);

}  // namespace zorb
