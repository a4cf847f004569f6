// A build without display hosts opens no display.
#include "zorb/display_probe.h"

namespace zorb {

bool display_answers(const DisplayConfig&, std::string& why) {
  why = "this build has no display host";
  return false;
}

bool display_monitors(const DisplayConfig&, std::vector<Rect>&, std::string& why) {
  why = "this build has no display host";
  return false;
}

int window_monitor(const DisplayConfig&, unsigned long) { return -1; }

}  // namespace zorb
