// Whether a named X display answers: a connection of our own, opened
// and closed again, so that the loader can say which display it could not
// open and why before anything else is made. Wayland's displays are asked
// by the Wayland host's own probe (zorb/wayland_host.h), which lives in its
// module with libwayland-client.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "x_display.h"
#include "x_heads.h"
#include "zorb/display_probe.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

namespace zorb {

namespace {

// What a server that turned the connection down said, as one line.
std::string one_line(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    else if (u < 0x20 || u == 0x7f) c = '?';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.size() > 200) out = out.substr(0, 200) + "...";
  return out;
}

// The heads of the display that last answered, listed on the connection
// that asked (a server keeps memory of its own for every client that has
// come and gone, so the loader's questions share one connection), kept for
// the next display_monitors() of that display.
struct Answered {
  bool valid = false;
  std::string name;
  std::vector<Rect> heads;
} g_answered;

// Whether an X server answers and lets us in: through Xlib, whose
// connection then lists the heads; where it does not, asked again through
// XCB, which tells why. When the server refuses the connection, libxcb
// writes the server's reason on standard error itself (Xlib, which
// connects through it, too); that text is caught in a pipe for the length
// of the connect and becomes the reason. The reason is a few hundred bytes
// at most, well within a pipe.
bool x_server_answers(const char* name, std::string& why) {
  g_answered.valid = false;
  int fds[2] = {-1, -1};
  int saved = -1;
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    std::fflush(stderr);
    saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved < 0 || ::dup2(fds[1], STDERR_FILENO) < 0) {
      if (saved >= 0) ::close(saved);
      saved = -1;
    }
    ::close(fds[1]);
  }
  if (name) {
    if (Display* d = XOpenDisplay(name)) {
      g_answered.heads = x11::heads(d);
      g_answered.name = name;
      g_answered.valid = true;
      XCloseDisplay(d);
    } else if (fds[0] >= 0) {
      // What it said is said again to XCB, below.
      char buf[512];
      while (::read(fds[0], buf, sizeof buf) > 0) {
      }
    }
  }
  int error = 0;
  if (!g_answered.valid) {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(name, &screen);
    error = xcb_connection_has_error(c);
    xcb_disconnect(c);
  }
  std::string said;
  if (saved >= 0) {
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) said.append(buf, size_t(n));
  }
  if (fds[0] >= 0) ::close(fds[0]);
  if (!error) {
    // Whatever else was written meanwhile is not ours to swallow.
    if (!said.empty()) std::fwrite(said.data(), 1, said.size(), stderr);
    return true;
  }
  said = one_line(said);
  switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR:
      why = "not a display name";
      break;
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      why = "the X server has no such screen";
      break;
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      why = "out of memory";
      break;
    default:
      why = said.empty() ? "no X server answers" : "the X server refused the connection: " + said;
      break;
  }
  return false;
}

// The X11 hosts' own list of heads, in their order.
bool x11_monitors(const char* name, std::vector<Rect>& out, std::string& why) {
  if (g_answered.valid && name && g_answered.name == name) {
    g_answered.valid = false;
    out = std::move(g_answered.heads);
    return true;
  }
  Display* d = x11::open_display(name ? name : "", why);
  if (!d) return false;
  out = x11::heads(d);
  XCloseDisplay(d);
  return true;
}

}  // namespace

bool display_answers(const DisplayConfig& config, std::string& why) {
  if (config.driver != DisplayConfig::Driver::X11) {
    why = "not an X display";
    return false;
  }
  return x_server_answers(config.display.empty() ? nullptr : config.display.c_str(), why);
}

bool display_monitors(const DisplayConfig& config, std::vector<Rect>& monitors, std::string& why) {
  monitors.clear();
  if (config.driver != DisplayConfig::Driver::X11) {
    why = "not an X display";
    return false;
  }
  return x11_monitors(config.display.empty() ? nullptr : config.display.c_str(), monitors, why);
}

int window_monitor(const DisplayConfig& config, unsigned long xid) {
  if (config.driver != DisplayConfig::Driver::X11 || !xid) return -1;
  std::string why;
  Display* d = x11::open_display(config.display, why);
  if (!d) return -1;
  const std::vector<Rect> heads = x11::heads(d);
  // Asked through XCB, whose errors come back with the reply: a window
  // gone meanwhile is no message of Xlib's.
  xcb_connection_t* c = XGetXCBConnection(d);
  const auto w = xcb_window_t(xid);
  int place = -1;
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (g) {
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, g->root, 0, 0), nullptr);
    if (t) {
      const int mx = t->dst_x + g->width / 2, my = t->dst_y + g->height / 2;
      for (size_t i = 0; i < heads.size() && place < 0; ++i)
        if (mx >= heads[i].left && mx < heads[i].right && my >= heads[i].top && my < heads[i].bottom)
          place = int(i);
      free(t);
    }
    free(g);
  }
  XCloseDisplay(d);
  return place;
}

}  // namespace zorb
