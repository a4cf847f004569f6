// org.freedesktop.ScreenSaver on the session bus, offered on X11 when no
// other program owns the name: what browsers and video players call to keep
// the screen on. Inhibit hands out a cookie, UnInhibit takes it back (only
// from the client that got it), and a client that leaves the bus loses its
// inhibitors. GetActive tells whether the saver runs; ActiveChanged says
// when that changes.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "session_bus.h"

namespace zorb {

class ScreenSaverService {
 public:
  ScreenSaverService() = default;
  ~ScreenSaverService();

  // Takes the name; false with the reason when the bus cannot be reached
  // or another program owns it.
  bool open(std::string& why);

  void before_poll(pollfd& p, int& timeout_ms) { bus_.before_poll(p, timeout_ms); }
  bool after_poll(std::string& error) { return bus_.after_poll(error); }

  bool inhibited() const { return !cookies_.empty(); }
  void set_active(bool active);
  // Called when the last inhibitor is dropped.
  std::function<void()> on_released;

 private:
  struct Client {
    sd_bus_slot* gone = nullptr;  // its NameOwnerChanged match
    int count = 0;
  };
  static int inhibit(sd_bus_message* m, void* data, sd_bus_error* error);
  static int uninhibit(sd_bus_message* m, void* data, sd_bus_error* error);
  static int get_active(sd_bus_message* m, void* data, sd_bus_error* error);
  static int client_gone(sd_bus_message* m, void* data, sd_bus_error* error);
  void drop(uint32_t cookie);
  void drop_client(const std::string& sender);

  SessionBus bus_;
  sd_bus_slot* objects_[2] = {};
  std::map<uint32_t, std::string> cookies_;  // cookie -> the unique name that holds it
  std::map<std::string, Client> clients_;
  uint32_t next_cookie_ = 1;
  bool active_ = false;
};

}  // namespace zorb
