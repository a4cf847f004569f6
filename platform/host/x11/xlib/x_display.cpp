#include "x_display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace zorb::x11 {

namespace {

// Why a display did not open: Xlib does not say, so a local display's
// socket is tried by hand.
std::string display_failure(const std::string& name) {
  std::string rest;
  if (!name.empty() && name[0] == ':')
    rest = name.substr(1);
  else if (name.rfind("unix:", 0) == 0)
    rest = name.substr(5);
  else
    return "no X server answers there or it refused the connection";
  const size_t dot = rest.find('.');
  const std::string number = rest.substr(0, dot);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
    return "not a display name";
  const std::string path = "/tmp/.X11-unix/X" + number;
  bool answered = false;
  for (int abstract = 1; abstract >= 0 && !answered; --abstract) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + abstract, path.c_str(), path.size());
    const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(abstract) + path.size());
    answered = ::connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0;
    ::close(fd);
  }
  return answered ? "the X server refused the connection" : "no X server answers";
}

}  // namespace

Display* open_display(const std::string& name, std::string& error) {
  if (name.empty()) {
    error = "no display was named";
    return nullptr;
  }
  Display* d = XOpenDisplay(name.c_str());
  // Right after another client of ours went away, a server now and then
  // turns a new connection down although it answers; a few more tries
  // within a tenth of a second get through.
  for (int tries = 0; !d && tries < 5; ++tries) {
    ::usleep(20'000);
    d = XOpenDisplay(name.c_str());
  }
  if (!d) error = display_failure(name);
  return d;
}

std::string display_name(Display* d) {
  std::string name = DisplayString(d);
  if (name.size() > 2 && name.compare(name.size() - 2, 2, ".0") == 0) name.resize(name.size() - 2);
  return name;
}

// The icon as _NET_WM_ICON: width, height, then ARGB pixels as CARDINALs,
// which Xlib takes as longs.
void set_class_and_icon(Display* d, ::Window w, const Surface* icon) {
  XClassHint hint{const_cast<char*>("zorb"), const_cast<char*>("Zorb")};
  XSetClassHint(d, w, &hint);
  if (!icon || icon->width <= 0 || icon->height <= 0) return;
  std::vector<long> data;
  data.reserve(2 + icon->pixels.size());
  data.push_back(icon->width);
  data.push_back(icon->height);
  for (Pixel p : icon->pixels)
    data.push_back(long(0xFF000000u | (uint32_t(pixel_r(p)) << 16) | (uint32_t(pixel_g(p)) << 8) |
                        uint32_t(pixel_b(p))));
  const Atom net_wm_icon = XInternAtom(d, "_NET_WM_ICON", False);
  XChangeProperty(d, w, net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
}

}  // namespace zorb::x11
