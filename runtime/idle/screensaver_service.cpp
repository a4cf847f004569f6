/*
 * Serves the freedesktop screen-saver interface on the session bus and keeps count of who is
 * holding the saver off. Each Inhibit call yields a cookie tied to the caller's bus name, and each
 * caller has one record with its cookie count and a match that reports its leaving the bus.
 * Cookies go either one by one through UnInhibit or all together when their client leaves; both
 * paths call on_released once nothing inhibits any longer. The two tables must change together,
 * since a client's record lives only as long as it holds cookies.
 */
#include "screensaver_service.h"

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

}  // namespace

ScreenSaverService::~ScreenSaverService() {
  // The slots carry a pointer to this object, so they are released before it goes and no callback
  // can reach it afterwards.
  for (auto& [name, c] : clients_) sd_bus_slot_unref(c.gone);
  for (sd_bus_slot* s : objects_) sd_bus_slot_unref(s);
  if (bus_.get()) sd_bus_release_name(bus_.get(), kName);
}

bool ScreenSaverService::open(std::string& why) {
  static const sd_bus_vtable vtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Inhibit", "ss", "u", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("UnInhibit", "u", "", uninhibit, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("GetActive", "", "b", get_active, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_SIGNAL("ActiveChanged", "b", 0),
      SD_BUS_VTABLE_END};
  if (!bus_.open(why)) return false;
  if (bus_.has_owner(kName)) {
    why = "another program owns it";
    return false;
  }
  // The objects are registered before the name is requested, so a client that sees the name appear
  // finds the methods already there.
  for (size_t i = 0; i < std::size(kPaths); ++i)
    if (sd_bus_add_object_vtable(bus_.get(), &objects_[i], kPaths[i], kInterface, vtable, this) < 0) {
      why = "cannot serve it";
      return false;
    }
  // Without queueing: when someone else has it, it stays theirs.
  const int r = sd_bus_request_name(bus_.get(), kName, 0);
  // The earlier owner check does not settle it: another program can take the name in between, and
  // this request then fails with -EEXIST.
  if (r < 0) {
    why = r == -EEXIST ? "another program owns it" : std::string("cannot take it (") + std::strerror(-r) + ")";
    return false;
  }
  return true;
}

void ScreenSaverService::set_active(bool active) {
  // ActiveChanged is sent only on a real change, and on both paths, as a client may listen on
  // either.
  if (active == active_) return;
  active_ = active;
  for (const char* path : kPaths)
    sd_bus_emit_signal(bus_.get(), path, kInterface, "ActiveChanged", "b", int(active));
}

int ScreenSaverService::inhibit(sd_bus_message* m, void* data, sd_bus_error* error) {
  auto* self = static_cast<ScreenSaverService*>(data);
  const char *app = nullptr, *reason = nullptr;
  const int r = sd_bus_message_read(m, "ss", &app, &reason);
  // A negative return from a handler makes sd-bus answer the caller with an error.
  if (r < 0) return r;
  const char* sender = sd_bus_message_get_sender(m);
  if (!sender) return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "no sender");
  if (self->cookies_.size() >= kMaxInhibitors)
    return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED, "too many inhibitors");
  // Creates the record on a client's first call; a null slot marks it as new, so later calls from
  // the same client reuse its match.
  Client& c = self->clients_[sender];
  if (!c.gone) {
    // The client's leaving the bus drops its inhibitors.
    const std::string rule =
        std::string("type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
        sender + "'";
    if (sd_bus_add_match(self->bus_.get(), &c.gone, rule.c_str(), client_gone, self) < 0) {
      self->clients_.erase(sender);
      return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, "cannot follow the caller");
    }
    // It may have left before the match was in place.
    if (!self->bus_.has_owner(sender)) {
      // The record is new and holds no cookies yet, so dropping it releases no inhibitor and needs
      // no on_released.
      self->drop_client(sender);
      return sd_bus_error_set(error, SD_BUS_ERROR_NAME_HAS_NO_OWNER, "the caller has left");
    }
  }
  // Zero is never handed out, and after the counter wraps, cookies still held are skipped. The
  // limit checked above leaves plenty free, so the search ends.
  uint32_t cookie = self->next_cookie_++;
  while (cookie == 0 || self->cookies_.count(cookie)) cookie = self->next_cookie_++;
  self->cookies_[cookie] = sender;
  ++c.count;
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
  const auto it = self->cookies_.find(cookie);
  if (it != self->cookies_.end() && sender && it->second == sender) self->drop(cookie);
  return sd_bus_reply_method_return(m, "");
}

int ScreenSaverService::get_active(sd_bus_message* m, void* data, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "b", int(static_cast<ScreenSaverService*>(data)->active_));
}

int ScreenSaverService::client_gone(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* self = static_cast<ScreenSaverService*>(data);
  const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0) return 0;
  // The signal also comes when a name gains an owner; only an empty new owner means the client has
  // left.
  if (new_owner && *new_owner) return 0;
  // Taken before the drop, so on_released runs only when this client's leaving is what ended the
  // inhibition, not while others still hold cookies.
  const bool was = self->inhibited();
  self->drop_client(name);
  if (was && !self->inhibited() && self->on_released) self->on_released();
  return 0;
}

void ScreenSaverService::drop(uint32_t cookie) {
  const auto it = cookies_.find(cookie);
  if (it == cookies_.end()) return;
  // Copied, because erasing the cookie destroys the string that the client lookup still needs.
  const std::string sender = it->second;
  cookies_.erase(it);
  const auto c = clients_.find(sender);
  if (c != clients_.end() && --c->second.count <= 0) {
    // The slot's callback may be the one running; unref defers its freeing.
    sd_bus_slot_unref(c->second.gone);
    clients_.erase(c);
  }
  if (!inhibited() && on_released) on_released();
}

// Removes every cookie of the client along with its record, but does not call on_released;
// client_gone does that after comparing the state before and after.
void ScreenSaverService::drop_client(const std::string& sender) {
  for (auto it = cookies_.begin(); it != cookies_.end();)
    it = it->second == sender ? cookies_.erase(it) : std::next(it);
  const auto c = clients_.find(sender);
  if (c != clients_.end()) {
    sd_bus_slot_unref(c->second.gone);
    clients_.erase(c);
  }
}

}  // namespace zorb
