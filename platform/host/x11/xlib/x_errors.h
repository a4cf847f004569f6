// X errors, and the loss of the connection. Xlib's default handlers end the
// process: on any protocol error (an embedded window can vanish under us at
// any time, as XScreenSaver destroys it), and when the connection breaks
// (the server died), after printing a message of Xlib's own. Both are
// recorded here instead: a protocol error as a flag, an error about the
// window we draw into as that window gone, and a lost connection as the
// display's state, which the host's wait turns into the run's end.
#pragma once

#include <signal.h>

#include <string>

#include <X11/Xlib.h>

namespace zorb::x11 {

// Installs the recording error handler for the life of the object.
class ErrorTrap {
 public:
  ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  ~ErrorTrap();

 private:
  XErrorHandler old_ = nullptr;
};

// Whether an X error came since the last clear_x_error().
void clear_x_error();
bool x_error_seen();

// The window whose errors (or DestroyNotify) mean the end of the run.
void watch_window(unsigned long id);
void mark_watched_window_gone();
bool watched_window_gone();

// Whether the window exists, asked on `d` and waited for; false with
// "no X window 0x..." when it does not.
bool check_window(Display* d, unsigned long id, std::string& error);

// Whether Xlib's output buffer has room for a request of `bytes`. On a
// connection that broke while Xlib was sending, what it could not send
// stays in the buffer, and a request that finds no room there crashes
// inside Xlib (it hands back no room and writes to it): a request that
// only lets go of our side is made then only when this says so.
bool request_room(Display* d, int bytes);

// Keeps a broken connection from ending the process: Xlib's I/O error
// handler records the loss and returns, and so does the connection's exit
// handler, after which every Xlib call on the display returns at once.
// Installed for the life of the object, for one connection at a time.
class ConnectionWatch {
 public:
  ConnectionWatch() = default;
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;
  ~ConnectionWatch();

  void watch(Display* d);
  bool lost() const { return lost_; }

 private:
  static void on_exit(Display* d, void* self);
  Display* display_ = nullptr;
  XIOErrorHandler old_ = nullptr;
  bool lost_ = false;
  struct sigaction old_pipe_ {};
  bool pipe_ignored_ = false;
};

}  // namespace zorb::x11
