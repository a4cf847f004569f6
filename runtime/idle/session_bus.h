// The session bus through sd-bus (libsystemd): one connection, one file
// descriptor for the watcher's poll(), no thread and no main loop of its own.
#pragma once

#include <poll.h>
#include <systemd/sd-bus.h>

#include <string>

namespace zorb {

class SessionBus {
 public:
  SessionBus() = default;
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  ~SessionBus();

  // Connects to the session bus of DBUS_SESSION_BUS_ADDRESS (or the user's).
  bool open(std::string& why);
  // Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the machine's).
  bool open_system(std::string& why);
  sd_bus* get() const { return bus_; }

  // Whether a name has an owner on the bus.
  bool has_owner(const char* name);

  // The poll() side: the descriptor, its events and the timeout of calls
  // under way (-1 when there are none).
  void before_poll(pollfd& p, int& timeout_ms);
  // Handles what came, at most a batch of messages at a time (the next
  // poll() then does not wait), so that a storm of signals never keeps the
  // watcher from its other descriptors; false when the connection has ended.
  bool after_poll(std::string& error);

 private:
  sd_bus* bus_ = nullptr;
  bool more_ = false;  // the last after_poll() left messages to handle
};

}  // namespace zorb
