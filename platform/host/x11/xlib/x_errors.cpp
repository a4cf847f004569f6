#include "x_errors.h"

#include <signal.h>

#include <X11/Xlibint.h>  // the output buffer's bounds, as extensions read them

#include <atomic>
#include <cstdio>

namespace zorb::x11 {

namespace {

std::atomic<unsigned long> g_watched_window{0};
std::atomic<bool> g_watched_window_gone{false};
std::atomic<bool> g_x_error{false};

int on_x_error(Display*, XErrorEvent* e) {
  g_x_error = true;
  if (e->resourceid != 0 && e->resourceid == g_watched_window) g_watched_window_gone = true;
  return 0;
}

// Says nothing: the host names the display in the line the run ends with.
int on_io_error(Display*) { return 0; }

}  // namespace

ErrorTrap::ErrorTrap() : old_(XSetErrorHandler(on_x_error)) {}
ErrorTrap::~ErrorTrap() { XSetErrorHandler(old_); }

void clear_x_error() { g_x_error = false; }
bool x_error_seen() { return g_x_error; }

void watch_window(unsigned long id) {
  g_watched_window = id;
  g_watched_window_gone = false;
}
void mark_watched_window_gone() { g_watched_window_gone = true; }
bool watched_window_gone() { return g_watched_window_gone; }

bool check_window(Display* d, unsigned long id, std::string& error) {
  clear_x_error();
  Status ok;
  {
    ErrorTrap trap;
    XWindowAttributes attr{};
    ok = XGetWindowAttributes(d, id, &attr);
    XSync(d, False);
  }
  if (!ok || x_error_seen()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "no X window 0x%lx", id);
    error = buf;
    return false;
  }
  return true;
}

void ConnectionWatch::watch(Display* d) {
  display_ = d;
  lost_ = false;
  old_ = XSetIOErrorHandler(on_io_error);
  XSetIOErrorExitHandler(d, on_exit, this);
  // XCB writes with writev and sendmsg, which raise SIGPIPE when the server
  // has gone: that would end the process before the lost connection ends
  // the run. Ignored while connected, the write fails instead.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  pipe_ignored_ = sigaction(SIGPIPE, &ignore, &old_pipe_) == 0;
}

ConnectionWatch::~ConnectionWatch() {
  if (display_) XSetIOErrorHandler(old_);
  if (pipe_ignored_) sigaction(SIGPIPE, &old_pipe_, nullptr);
}

void ConnectionWatch::on_exit(Display*, void* self) { static_cast<ConnectionWatch*>(self)->lost_ = true; }

bool request_room(Display* d, int bytes) { return d->bufptr + bytes <= d->bufmax; }

}  // namespace zorb::x11
