// Which host shows a run: the X11 host for every run on an X display, the
// SDL host for other SDL drivers and no X display; ZORB_DISPLAY_HOST forces
// either.
#include <gtest/gtest.h>

#include "host_choice.h"

using zorb::DisplayConfig;
using zorb::HostKind;

TEST(HostChoice, Table) {
  using M = DisplayConfig::Mode;
  struct {
    M mode;
    const char* display;
    const char* sdl_driver;
    const char* forced;
    HostKind want;
  } cases[] = {
      {M::FullScreen, ":0", nullptr, nullptr, HostKind::X11},
      {M::Embedded, ":0", nullptr, nullptr, HostKind::X11},
      {M::Embedded, ":0", "x11", nullptr, HostKind::X11},
      {M::Window, ":0", nullptr, nullptr, HostKind::X11},          // --desktop, --window
      {M::Native, ":0", nullptr, nullptr, HostKind::X11},          // the setup on the desktop
      {M::Native, ":0", "wayland", nullptr, HostKind::Sdl},
      {M::Window, ":0", nullptr, "sdl", HostKind::Sdl},
      {M::Native, nullptr, nullptr, nullptr, HostKind::Sdl},
      {M::FullScreen, nullptr, nullptr, nullptr, HostKind::Sdl},   // Wayland only
      {M::FullScreen, "", nullptr, nullptr, HostKind::Sdl},
      {M::FullScreen, ":0", "wayland", nullptr, HostKind::Sdl},    // another driver asked for
      {M::FullScreen, ":0", "", nullptr, HostKind::X11},
      {M::FullScreen, ":0", nullptr, "sdl", HostKind::Sdl},
      {M::Window, ":0", nullptr, "x11", HostKind::X11},
      {M::FullScreen, ":0", "wayland", "x11", HostKind::X11},
      {M::FullScreen, ":0", nullptr, "other", HostKind::X11},      // unknown: the usual choice
  };
  for (const auto& c : cases)
    EXPECT_EQ(zorb::choose_display_host(c.mode, c.display, c.sdl_driver, c.forced), c.want)
        << int(c.mode) << " DISPLAY=" << (c.display ? c.display : "(unset)")
        << " SDL_VIDEODRIVER=" << (c.sdl_driver ? c.sdl_driver : "(unset)")
        << " ZORB_DISPLAY_HOST=" << (c.forced ? c.forced : "(unset)");
}
