// USER's start and stop: every part of the window manager begins empty.
#include "user_core.h"

namespace zorb {

namespace {

void reset_all() {
  // Windows still alive when the program ends are simply dropped.
  window_tree_reset();
  focus_reset();
  classes_reset();
  menus_reset();
  timers_reset();
  queue_reset();
  input_reset();
  native_reset();
}

}  // namespace

void user_start() { reset_all(); }
void user_stop() { reset_all(); }

}  // namespace zorb
