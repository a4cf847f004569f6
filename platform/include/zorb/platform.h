// Starting and stopping the platform, and what tests and hosts may ask of it.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "win16.h"
#include "zorb/gfx.h"
#include "zorb/host.h"

namespace zorb {

// One resource of a module image, as the resource compiler laid it down.
struct ResourceData {
  uint16_t type;  // RT_BITMAP = 2, RT_NAMETABLE = 15, ...
  uint16_t id;    // integer id
  const uint8_t* data;
  uint32_t size;
};

// What an executable carries besides its code: the module definition text and
// the resources.
struct ModuleImage {
  const char* module_definition;
  const ResourceData* resources;
  size_t resource_count;
};

// The module image of the program itself (generated at build time).
const ModuleImage& program_module_image();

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

void platform_start(const PlatformConfig& config);
void platform_stop();
bool platform_running();
Host& host();
const PlatformConfig& platform_config();

// The screen every window draws on.
Surface& screen();

// Gives the screen a new size, cleared to the desktop colour (the window
// manager then moves and repaints the windows).
void resize_screen(int width, int height);

// Makes a module instance from an image; the handle is the HINSTANCE.
HINSTANCE load_module(const ModuleImage& image);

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

// The ShowCursor counter (visible while >= 0).
int cursor_count();

// Presents what changed on the screen to the host now.
void present_now();
// Marks screen pixels as changed; the host is shown them at the next present.
void mark_dirty(const Region& r);
void mark_dirty(const Rect& r);

// Time since the run started, in ms (the host's clock).
uint64_t now_ms();

}  // namespace zorb
