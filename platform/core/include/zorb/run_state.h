// The run's state, which every layer asks: the host the platform runs on,
// the screen every window draws on and what changed on it, the clock and
// the ShowCursor counter. platform_start() sets it up, platform_stop() ends it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "zorb/gfx.h"
#include "zorb/host.h"

namespace zorb {

struct PlatformConfig {
  Host* host = nullptr;
  std::ostream* trace = nullptr;  // one JSON object a line, or none
  // The Windows directory: its DOS name and the host directory behind it.
  std::string windows_dir_name = "C:\\WINDOWS";
  std::string windows_dir_host;  // empty: no Windows directory can be opened
  // Files the Windows directory shows besides those on the disk, held in
  // memory and read-only: name and bytes. One hides a file of its name on
  // the disk (names match without regard to case).
  std::vector<std::pair<std::string, std::string>> memory_files;
};

bool platform_running();
Host& host();
const PlatformConfig& platform_config();

// The screen every window draws on. Drawing goes through its device
// (zorb/screen_device.h); while the host's side draws it the surface has
// the screen's size and no pixels, and the device's pixels() gives them.
Surface& screen();
bool is_screen(const Surface& s);

// The host's side, when it draws the screen (ServerScreen), else null.
// Every change to the screen then goes to it as it is drawn.
ServerScreen* screen_on_server();
// Makes the screen's pixels the platform's own from now on (its device
// OwnPixels), read back from the host when it drew them; nothing when
// they are already. The devices call it; nothing else does.
void screen_pixels_needed();
// A change drawn on the host's side, or a part the display lost: the
// screen no longer holds one colour there.
void note_drawn_on_server(const Rect& r);

// Gives the screen a new size, cleared to the desktop colour (the window
// manager then moves and repaints the windows).
void resize_screen(int width, int height);

// The ShowCursor counter (visible while >= 0).
int cursor_count();

// Presents what changed on the screen to the host now.
void present_now();
// Marks screen pixels as changed; the host is shown them at the next present.
void mark_dirty(const Region& r);
void mark_dirty(const Rect& r);
// Screen pixels the host already shows as they are now (drawn there on its
// own side, see ServerPictures): they need no present until drawn again.
void mark_shown(const Rect& r);

// Time since the run started, in ms (the host's clock).
uint64_t now_ms();

}  // namespace zorb
