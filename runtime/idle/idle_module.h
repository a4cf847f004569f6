// The idle watcher's module (libzorb-idle.so): the desktop's idle sources
// (GNOME's idle monitor and the screen-saver service through sd-bus, the
// Wayland idle protocols through libwayland-client, XSync) and the wait on
// them, loaded only by zorb --idle, so that no other run maps libsystemd
// and what it pulls in, nor libwayland. Its one entry point,
// zorb_idle_watch, runs the watcher once the loader holds its lock; its
// zorb_module_key is checked first (module_loader.h).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zorb {

struct IdleWatch {
  uint64_t idle_ms = 0;
  std::string idle_text;                // the idle time as the log says it: "5 min"
  std::vector<std::string> saver_args;  // the saver's arguments (saver_arguments)
  std::ostream* err = nullptr;          // the log
  int* end_signal = nullptr;            // the signal that ended the watcher, when one did
  bool inhibit_all = false;             // --idle-inhibit all: audio-only inhibitors count too
  std::string status_socket;            // the abstract socket --idle-status asks (without its NUL)
};

}  // namespace zorb

extern "C" {
// True when the watcher ended as asked; false when it could not watch.
using ZorbIdleWatchFn = bool (*)(const zorb::IdleWatch* watch);
}
