// Which inhibitors hold the saver off: programs that play sound alone (a
// browser's music tab) say so in their reason, and the screen may go dark
// for them, as XScreenSaver's D-Bus helper lets it.
#pragma once

#include <string>

namespace zorb {

// Whether an inhibitor's reason speaks of audio and of nothing else
// ("audio-playing", "Playing audio"); an empty reason does not, nor one
// that names video, a game, a call or the screen as well.
bool audio_only_reason(const std::string& reason);

}  // namespace zorb
