/*
 * Wraps one sd-bus connection so that an outer poll() loop can drive it. A successful open comes
 * first; then before_poll fills in the descriptor, events and timeout, and after_poll processes
 * what arrived. The two share more_: a full batch makes the next poll return at once.
 */
#include "session_bus.h"

#include <time.h>

#include <cerrno>
#include <cstring>

namespace zorb {

SessionBus::~SessionBus() {
  if (bus_) sd_bus_flush_close_unref(bus_);
}

bool SessionBus::open(std::string& why) {
  const int r = sd_bus_open_user(&bus_);
  if (r < 0) {
    bus_ = nullptr;
    why = std::string("no session bus (") + std::strerror(-r) + ")";
    return false;
  }
  return true;
}

bool SessionBus::open_system(std::string& why) {
  const int r = sd_bus_open_system(&bus_);
  if (r < 0) {
    bus_ = nullptr;
    why = std::string("no system bus (") + std::strerror(-r) + ")";
    return false;
  }
  return true;
}

bool SessionBus::has_owner(const char* name) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int has = 0;
  // A failed call or an unreadable reply counts as no owner.
  if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s", name) >= 0)
    if (sd_bus_message_read(reply, "b", &has) < 0) has = 0;
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return has != 0;
}

void SessionBus::before_poll(pollfd& p, int& timeout_ms) {
  sd_bus_flush(bus_);
  p.fd = sd_bus_get_fd(bus_);
  const int events = sd_bus_get_events(bus_);
  p.events = short(events < 0 ? POLLIN : events);
  if (more_) timeout_ms = 0;
  uint64_t until = UINT64_MAX;
  if (sd_bus_get_timeout(bus_, &until) >= 0 && until != UINT64_MAX) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // sd-bus gives an absolute CLOCK_MONOTONIC time in microseconds. The wait is rounded up, so
    // 1500 us left becomes 2 ms and poll() does not wake too early.
    const uint64_t now_us = uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
    const uint64_t ms = until > now_us ? (until - now_us + 999) / 1000 : 0;
    const int t = ms > 60000 ? 60000 : int(ms);
    // Only ever shortens the caller's timeout; a negative one means no limit yet.
    if (timeout_ms < 0 || t < timeout_ms) timeout_ms = t;
  }
}

bool SessionBus::after_poll(std::string& error) {
  constexpr int kBatch = 256;
  more_ = false;
  for (int i = 0; i < kBatch; ++i) {
    const int r = sd_bus_process(bus_, nullptr);
    if (r < 0) {
      error = std::string("the session bus's connection ended (") + std::strerror(-r) + ")";
      return false;
    }
    if (r == 0) return true;
  }
  // Messages may already sit in sd-bus's own queue, where the descriptor would not wake poll().
  more_ = true;
  return true;
}

}  // namespace zorb
