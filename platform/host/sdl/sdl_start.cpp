#include "sdl_start.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <SDL2/SDL.h>

namespace zorb::sdl {

bool start_video(bool x11, bool bypass_compositor, std::string& error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // On X11 each window's framebuffer is an XShm image, no GL; Wayland has
  // none of its own.
  if (x11) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_APP_NAME, "Zorb");
  // A TrueColor window as every other client's, not a DirectColor one with
  // a colormap of its own (which shows true colours only while installed).
  SDL_SetHint("SDL_VIDEO_X11_NODIRECTCOLOR", "1");
  ::setenv("SDL_VIDEO_X11_NODIRECTCOLOR", "1", 0);
  if (!bypass_compositor) SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The display the loader chose, whatever SDL_VIDEODRIVER says: never one
  // of SDL's offscreen drivers, and never another kind than asked for.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland", SDL_HINT_OVERRIDE);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open the display: ") + SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, x11 ? "x11" : "wayland") != 0) {
    error = std::string("SDL opened ") + (driver ? driver : "no") + " display driver";
    SDL_Quit();
    return false;
  }
  SDL_StopTextInput();
  SDL_EventState(SDL_TEXTINPUT, SDL_IGNORE);
  SDL_EventState(SDL_TEXTEDITING, SDL_IGNORE);
  SDL_EventState(SDL_DROPFILE, SDL_IGNORE);
  SDL_EventState(SDL_DROPTEXT, SDL_IGNORE);
  return true;
}

std::thread forward_signals(host::SignalPipe& signals, std::atomic<bool>& arrived,
                            unsigned event_type) {
  return std::thread([&signals, &arrived, event_type] {
    for (;;) {
      pollfd p{signals.read_fd(), POLLIN, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
      char buf[16];
      ssize_t n;
      bool stop = false, sig = false;
      while ((n = ::read(signals.read_fd(), buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i) (buf[i] ? sig : stop) = true;
      if (sig) {
        arrived = true;
        SDL_Event e{};
        e.type = event_type;
        SDL_PushEvent(&e);
      }
      if (stop) return;
    }
  });
}

}  // namespace zorb::sdl
