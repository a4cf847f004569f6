/*
 * Answers the screen-saver D-Bus calls and keeps the list of who holds the saver off. The static
 * handlers get the object back from their data pointer and add to or mark inhibitors_, the list
 * inhibited() reads. The owner polls between before_poll(), which shortens the wait to the next
 * entry due to go, and after_poll(), which lets the bus work and then expires entries. An entry
 * given back is first marked with gone_at and erased kLingerMs later; on_released tells the owner
 * when the last counting one has gone.
 */
#include "screensaver_service.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zorb {

namespace {

constexpr const char* kName = "org.freedesktop.ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
// Browsers call one path or the other.
constexpr const char* kPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
// More would only be a client gone wrong.
constexpr size_t kMaxInhibitors = 4096;
constexpr size_t kMaxText = 256;

}  // namespace

uint64_t steady_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}

// The track and the slots belong to the bus, so they are let go here, while bus_, a member
// destroyed after this body, still exists.
ScreenSaverService::~ScreenSaverService() {
  sd_bus_track_unref(track_);
  for (sd_bus_slot* s : objects_) sd_bus_slot_unref(s);
  if (bus_.get()) sd_bus_release_name(bus_.get(), kName);
}

// The name is asked for last, so whoever sees it owned finds the paths served and the track ready.
// After a failure, what was set up stays for the destructor to undo.
bool ScreenSaverService::open(std::string& why) {
  static const sd_bus_vtable vtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Inhibit", "ss", "u", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("UnInhibit", "u", "", uninhibit, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("SimulateUserActivity", "", "", simulate_activity, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("GetActive", "", "b", get_active, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("GetActiveTime", "", "u", get_active_time, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("GetSessionIdleTime", "", "u", get_idle_time, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_SIGNAL("ActiveChanged", "b", 0),
      SD_BUS_VTABLE_END};
  if (!bus_.open(why)) return false;
  if (bus_.has_owner(kName)) {
    why = "another program owns it";
    return false;
  }
  for (size_t i = 0; i < std::size(kPaths); ++i)
    if (sd_bus_add_object_vtable(bus_.get(), &objects_[i], kPaths[i], kInterface, vtable, this) < 0) {
      why = "cannot serve it";
      return false;
    }
  // A client's leaving the bus drops its inhibitors: the track follows
  // every name in it and calls back for each that goes.
  if (sd_bus_track_new(bus_.get(), &track_, nullptr, nullptr) < 0) {
    why = "cannot follow its clients";
    return false;
  }
  // Counts per Inhibit call: a client that holds two inhibitors and gives back one has a count of
  // one left and is still followed.
  sd_bus_track_set_recursive(track_, 1);
  // Without queueing: when someone else has it, it stays theirs.
  const int r = sd_bus_request_name(bus_.get(), kName, 0);
  if (r < 0) {
    why = r == -EEXIST ? "another program owns it" : std::string("cannot take it (") + std::strerror(-r) + ")";
    return false;
  }
  return true;
}

void ScreenSaverService::before_poll(pollfd& p, int& timeout_ms) {
  bus_.before_poll(p, timeout_ms);
  // The next given-back inhibitor to let go of.
  uint64_t next = UINT64_MAX;
  for (const Inhibitor& i : inhibitors_)
    if (i.gone_at) next = std::min(next, i.gone_at + kLingerMs);
  if (next == UINT64_MAX) return;
  const uint64_t now = steady_ms();
  // An overdue entry gives 0, so poll() returns at once and after_poll() drops it. A negative
  // timeout_ms means no limit yet and gives way to t.
  const int t = next > now ? int(next - now) : 0;
  if (timeout_ms < 0 || t < timeout_ms) timeout_ms = t;
}

bool ScreenSaverService::after_poll(std::string& error) {
  if (!bus_.after_poll(error)) return false;
  expire(steady_ms());
  return true;
}

bool ScreenSaverService::inhibited() const {
  return std::any_of(inhibitors_.begin(), inhibitors_.end(),
                     [](const Inhibitor& i) { return i.counts; });
}

void ScreenSaverService::set_active(bool active) {
  // Repeating the present state sends no signal and leaves active_since_ at the real start.
  if (active == active_) return;
  active_ = active;
  active_since_ = active ? steady_ms() : 0;
  for (const char* path : kPaths)
    sd_bus_emit_signal(bus_.get(), path, kInterface, "ActiveChanged", "b", int(active));
}

int ScreenSaverService::inhibit(sd_bus_message* m, void* data, sd_bus_error* error) {
  auto* self = static_cast<ScreenSaverService*>(data);
  const char *app = nullptr, *reason = nullptr;
  const int r = sd_bus_message_read(m, "ss", &app, &reason);
  if (r < 0) return r;
  const char* sender = sd_bus_message_get_sender(m);
  if (!sender) return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "no sender");
  if (self->inhibitors_.size() >= kMaxInhibitors)
    return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED, "too many inhibitors");
  // Also when the caller has left already: the track then calls back at once.
  if (sd_bus_track_add_sender(self->track_, m) < 0)
    return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, "cannot follow the caller");
  Inhibitor in;
  in.sender = sender;
  in.app = std::string(app).substr(0, kMaxText);
  in.reason = std::string(reason).substr(0, kMaxText);
  in.since = int64_t(time(nullptr));
  in.counts = self->count_all_ || !audio_only_reason(in.reason);
  // The same program taking it again moments after it gave it back: the
  // one given back is replaced, and it held throughout.
  std::erase_if(self->inhibitors_, [&](const Inhibitor& i) {
    // An entry of the same name that is still held stays, so two windows of one program keep a
    // cookie each. A replaced one hands on its start time, but the new reason decides whether it
    // counts.
    if (!i.gone_at || i.app != in.app) return false;
    in.since = i.since;
    return true;
  });
  in.cookie = self->next_cookie_++;
  // Passes over 0 and, should the counter come round, a cookie still in the list, lingering ones
  // included.
  while (in.cookie == 0 || std::any_of(self->inhibitors_.begin(), self->inhibitors_.end(),
                                       [&](const Inhibitor& i) { return i.cookie == in.cookie; }))
    in.cookie = self->next_cookie_++;
  const uint32_t cookie = in.cookie;
  self->inhibitors_.push_back(std::move(in));
  return sd_bus_reply_method_return(m, "u", cookie);
}

int ScreenSaverService::uninhibit(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* self = static_cast<ScreenSaverService*>(data);
  uint32_t cookie = 0;
  const int r = sd_bus_message_read(m, "u", &cookie);
  if (r < 0) return r;
  const char* sender = sd_bus_message_get_sender(m);
  // A cookie is given back only by the client that holds it; any other is
  // ignored, as an unknown one is.
  for (size_t i = 0; i < self->inhibitors_.size(); ++i) {
    const Inhibitor& in = self->inhibitors_[i];
    // Without the gone_at test, a second UnInhibit during the linger would restart it and take
    // another count off the track, perhaps that of an inhibitor still held.
    if (in.cookie == cookie && !in.gone_at && sender && in.sender == sender) {
      self->give_back(i, steady_ms());
      sd_bus_track_remove_sender(self->track_, m);
      break;
    }
  }
  return sd_bus_reply_method_return(m, "");
}

int ScreenSaverService::simulate_activity(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* self = static_cast<ScreenSaverService*>(data);
  if (self->on_activity) self->on_activity();
  return sd_bus_reply_method_return(m, "");
}

int ScreenSaverService::get_active(sd_bus_message* m, void* data, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "b", int(static_cast<ScreenSaverService*>(data)->active_));
}

int ScreenSaverService::get_active_time(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* self = static_cast<ScreenSaverService*>(data);
  const uint64_t s = self->active_ ? (steady_ms() - self->active_since_) / 1000 : 0;
  return sd_bus_reply_method_return(m, "u", uint32_t(std::min<uint64_t>(s, UINT32_MAX)));
}

int ScreenSaverService::get_idle_time(sd_bus_message* m, void* data, sd_bus_error* error) {
  auto* self = static_cast<ScreenSaverService*>(data);
  // With no callback, or a source that cannot tell, the caller gets an error, not a 0 that would
  // read as input just now.
  const std::optional<uint64_t> ms = self->idle_now ? self->idle_now() : std::nullopt;
  if (!ms)
    return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED,
                            "this desktop's idle source does not tell the idle time");
  return sd_bus_reply_method_return(m, "u", uint32_t(std::min<uint64_t>(*ms / 1000, UINT32_MAX)));
}

// Marks and does not erase: a gone_at of 0 means held, and a marked entry still counts in
// inhibited() until expire() removes it.
void ScreenSaverService::give_back(size_t i, uint64_t now) {
  inhibitors_[i].gone_at = now;
}

// Comparing inhibited() before and after makes on_released come when the last counting entry goes,
// not for audio-only ones that do not count. It passes the time since that entry was given back:
// marked at 10000 and erased at 10000 + kLingerMs, that is kLingerMs, so the listener can reckon
// from the giving back.
void ScreenSaverService::expire(uint64_t now) {
  const bool was = inhibited();
  // Clients that have left the bus give back all they held.
  for (Inhibitor& i : inhibitors_)
    if (!i.gone_at && sd_bus_track_count_name(track_, i.sender.c_str()) <= 0) i.gone_at = now;
  uint64_t last = 0;
  std::erase_if(inhibitors_, [&](const Inhibitor& i) {
    if (!i.gone_at || now < i.gone_at + kLingerMs) return false;
    if (i.counts) last = std::max(last, i.gone_at);
    return true;
  });
  if (was && !inhibited() && on_released) on_released(now - last);
}

}  // namespace zorb
