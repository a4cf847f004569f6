// Starting SDL's video for a host of ours, the same way for every one.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "signal_pipe.h"

namespace zorb::sdl {

// Sets SDL's hints (no signal handlers of its own, the screen saver allowed,
// no quitting on the last window, TrueColor windows, no GL framebuffer on
// X11 and, unless `bypass_compositor`, the compositor kept), starts its video
// on the display the loader chose (X11 or Wayland, whatever SDL_VIDEODRIVER
// says) and turns off the events we never use. False with a message, SDL
// left stopped, when it cannot.
bool start_video(bool x11, bool bypass_compositor, std::string& error);

// Where the event wait is SDL's own (Wayland), a thread watches the signal
// pipe: a signal sets `arrived` and pushes an SDL event of `event_type` to
// wake the wait; a wake-up without a signal (SignalPipe::wake) ends it.
std::thread forward_signals(host::SignalPipe& signals, std::atomic<bool>& arrived,
                            unsigned event_type);

}  // namespace zorb::sdl
