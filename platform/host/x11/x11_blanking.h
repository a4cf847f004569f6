// The X server's own blanking, as the X11 host sees it: while the server's
// screen saver is on (MIT-SCREEN-SAVER's notify event) or its monitor is
// off (DPMS's info notify, DPMS 1.2, where the server has it), nothing the
// saver draws can be seen. The host then sends the server nothing and
// waits without a deadline, for the event that shows the screen again;
// then the run goes on as before, its timers catching up at once.
//
// The state is kept here, apart from Xlib's events (saver_state and
// monitor_power), so that what a change means can be tried without a
// server that has it (Xvfb has no DPMS).
#pragma once

#include <X11/Xlib.h>

namespace zorb::x11 {

class ServerBlanking {
 public:
  enum class Change { Unchanged, Hidden, Shown };

  // Asks for both kinds of event on the root window, where the server has
  // them, and reads the state now. Never fails: a server without either
  // extension is never taken for hidden.
  void open(Display* d);
  // An event of either extension (any other: Unchanged), and what it changed.
  Change on_event(const XEvent& e);
  bool hidden() const { return saver_on_ || monitor_off_; }

  // What the server said: its screen saver on or off; the monitor off
  // (standby, suspend, off) or on.
  Change saver_state(bool on);
  Change monitor_power(bool off);

  bool has_saver_events() const { return saver_event_ >= 0; }
  bool has_power_events() const { return dpms_opcode_ >= 0; }

 private:
  Change changed(bool was_hidden) const;

  Display* display_ = nullptr;
  int saver_event_ = -1;  // MIT-SCREEN-SAVER's ScreenSaverNotify, once asked for
  int dpms_opcode_ = -1;  // DPMS's major opcode, once its events are asked for
  bool saver_on_ = false;
  bool monitor_off_ = false;
};

}  // namespace zorb::x11
